// The scene of the window manager's tests as a program: run it with
// VANTOR_HOST=sdl to try taps, tap-and-hold, the menu and the message box
// with the mouse. "Chiudi" in the menu ends it.
#include "scene.h"

int main() {
    scene::Create();
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}
