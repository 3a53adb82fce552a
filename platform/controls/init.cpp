// Registration of the controls' classes.
#include <mutex>

#include "controls/classes.h"
#include "platform/kernel.h"
#include "user/system_classes.h"

namespace platform::controls {
namespace {

void Register(LPCWSTR name, WNDPROC proc) {
    WNDCLASSW windowClass{};
    windowClass.style = CS_GLOBALCLASS;
    windowClass.lpfnWndProc = proc;
    windowClass.lpszClassName = name;
    RegisterClassW(&windowClass);
}

} // namespace

void RegisterSystemClasses() {
    Register(u"EDIT", EditProc);
    Register(u"BUTTON", ButtonProc);
    Register(u"COMBOBOX", ComboBoxProc);
    Register(kComboListClass, ComboListProc);
}

namespace {

// The window manager registers them when it starts.
[[maybe_unused]] const bool kGiven = (user::SetSystemClasses(RegisterSystemClasses), true);

} // namespace

void RegisterListView() {
    Register(WC_LISTVIEWW, ListViewProc);
}

void NotifyParent(HWND control, WORD code) {
    HWND parent = GetParent(control);
    if (!parent)
        return;
    WORD id = static_cast<WORD>(GetWindowLongW(control, GWL_ID));
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(control));
}

} // namespace platform::controls

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
    if (!init || init->dwSize != sizeof(INITCOMMONCONTROLSEX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (init->dwICC & ICC_LISTVIEW_CLASSES)
        platform::controls::RegisterListView();
    return TRUE;
}
