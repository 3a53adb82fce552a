// Every control in one screen, as the system's screens use them: a field
// with a border, a button, a drop-down list and a plain combo box, and an
// event-log list with pictures. The scene test takes its screenshots; the
// controls_scene program shows it on the sdl host for a person to try.
#pragma once

#include "platform/controls.h"

namespace controlsscene {

struct Scene {
    HWND name = nullptr;
    HWND refresh = nullptr;
    HWND theme = nullptr; // drop-down list, "blu" selected
    HWND type = nullptr;  // plain combo box, no entries
    HWND list = nullptr;  // five rows
    HIMAGELIST pictures = nullptr;
};

// The controls, children of `parent` (a 240 x 320 window).
Scene Build(HWND parent);
// The image list; the controls go with their parent.
void Release(Scene& scene);

// Where a row of the scene's list shows on the screen (its middle).
int ListRowY(int row);

} // namespace controlsscene
