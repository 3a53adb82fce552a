// The controls' scene as a program: run it with VANTOR_HOST=sdl to type in
// the field, press the button, pick from the drop-down list and scroll the
// list with the mouse. Closing the window ends it.
#include "platform/gdi.h"
#include "scene.h"

namespace {

LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && LOWORD(wParam) == 2) { // "Refresh" adds a row at the top
        HWND list = GetDlgItem(hwnd, 5);
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_IMAGE;
        item.pszText = const_cast<LPWSTR>(u"now");
        item.iImage = 2;
        SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        return 0;
    }
    if (message == WM_DESTROY)
        PostQuitMessage(0);
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace

int main() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = Proc;
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = u"ControlsScene";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(0, u"ControlsScene", u"Controlli", WS_VISIBLE, 0, 0, 240, 320,
                                  nullptr, nullptr, nullptr, nullptr);
    controlsscene::Scene scene = controlsscene::Build(window);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    controlsscene::Release(scene);
    return static_cast<int>(msg.wParam);
}
