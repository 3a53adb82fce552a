// A small scene of the kind the system builds: a full-screen window with a
// top strip, and a child window in the middle that marks taps and opens a
// pop-up menu on tap-and-hold; the menu's "Messaggio" shows a message box.
// The tests drive it with injected input; the user_scene program shows it
// on the sdl host for a person to try with the mouse.
#pragma once

#include <atomic>
#include <vector>

#include "platform/user.h"

namespace scene {

constexpr UINT kShowMessage = 100;
constexpr UINT kClose = 101;

struct Scene {
    HWND wall = nullptr;
    HWND area = nullptr;
    HMENU menu = nullptr;
    std::vector<POINT> marks; // taps in the area, client coordinates
    int holds = 0;
    int releases = 0; // WM_LBUTTONUP in the area
    std::atomic<int> boxesClosed{0};
};

Scene& Current();
// Creates and shows the scene on the calling thread.
void Create();
void Destroy();

} // namespace scene
