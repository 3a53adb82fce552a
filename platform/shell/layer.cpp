#include "shell/layer.h"

#include "shell/home.h"
#include "shell/menu_view.h"
#include "shell/message_boxes.h"
#include "shell/notifications.h"
#include "shell/taskbar.h"
#include "user/view.h"

namespace platform::shell {

void Start() {
    StartHome();
    StartTaskbar();
}

bool TakeStylus(const host::InputEvent& event) {
    return MessageBoxes::Instance().TakeStylus(event) || MenuTakeStylus(event) ||
           Notifications::Instance().TakeStylus(event) || TaskbarTakeStylus(event);
}

bool TakeKey(const host::InputEvent& event) {
    return MessageBoxes::Instance().TakeKey(event) || MenuTakeKey(event) ||
           Notifications::Instance().TakeKey(event) || TaskbarTakeKey(event);
}

namespace {

int OpenMessageBox(std::u16string caption, std::u16string text, UINT type, DWORD thread) {
    return MessageBoxes::Instance().Open(std::move(caption), std::move(text), type, thread);
}

bool MessageBoxClosed(int id) {
    return MessageBoxes::Instance().Closed(id);
}

void DismissMessageBox(int id) {
    MessageBoxes::Instance().Dismiss(id);
}

// The shell is the view above the windows from the moment the platform's
// library is loaded, before any window exists.
[[maybe_unused]] const bool kFilledIn =
    (user::SetView({Start, TakeStylus, TakeKey, OpenMenu, MenuClosed, CloseMenu, OpenMessageBox,
                    MessageBoxClosed, DismissMessageBox}),
     true);

} // namespace

} // namespace platform::shell
