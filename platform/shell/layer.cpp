#include "shell/layer.h"

#include "shell/home.h"
#include "shell/menu_view.h"
#include "shell/message_boxes.h"
#include "shell/notifications.h"
#include "shell/taskbar.h"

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

} // namespace platform::shell
