#include "kernel/internal.h"
#include "platform/user.h"
#include "user/modal_wait.h"
#include "user/state.h"
#include "user/view.h"

namespace {

// Takes the box away however the wait ends, a stop request included.
class OpenBox {
public:
    OpenBox(LPCWSTR text, LPCWSTR caption, UINT type)
        : id_(platform::user::TheView().openMessageBox(
              caption ? caption : u"Error", text ? text : u"", type, GetCurrentThreadId())) {}
    ~OpenBox() { platform::user::TheView().dismissMessageBox(id_); }
    OpenBox(const OpenBox&) = delete;
    OpenBox& operator=(const OpenBox&) = delete;

    bool Closed() const { return platform::user::TheView().messageBoxClosed(id_); }

private:
    const int id_;
};

} // namespace

int MessageBoxW(HWND, LPCWSTR text, LPCWSTR caption, UINT type) {
    platform::InterruptionPoint();
    platform::user::EnsureStarted();
    OpenBox box(text, caption, type);
    if (platform::user::HasQueue()) {
        // A thread with windows keeps them alive: its messages run while the box shows.
        while (!box.Closed())
            if (!platform::user::RunModalStep())
                break;
    } else {
        platform::user::WaitServingSent([&box] { return box.Closed(); });
    }
    return IDOK;
}
