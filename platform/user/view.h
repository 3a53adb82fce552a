// What the window manager asks of the view that lies above the windows: the
// input it takes first, the pop-up menus and message boxes it draws. The
// window manager includes nothing of that layer; the layer (the shell) fills
// this table in when the platform starts, as a backend fills a toolkit's
// device table, and the window manager calls through it.
#pragma once

#include <string>
#include <vector>

#include "host/host.h"
#include "user/menu_model.h"

namespace platform::user {

struct View {
    // Once, when the window manager starts: the view puts up its own screens.
    void (*start)();
    // A look at input before the windows get it; true when the view took it.
    bool (*takeStylus)(const host::InputEvent& event);
    bool (*takeKey)(const host::InputEvent& event);

    // Shows a pop-up menu of `items` at (x, y) as TPM_* `flags` place it,
    // for thread `thread`; false when one already shows or nothing would.
    bool (*openMenu)(const std::vector<MenuItem>& items, int x, int y, UINT flags, DWORD thread);
    // True once the menu is closed; `choice` is the picked item's id or 0.
    bool (*menuClosed)(UINT_PTR* choice);
    void (*closeMenu)();

    // Shows a message box for thread `thread`; returns its id.
    int (*openMessageBox)(std::u16string caption, std::u16string text, UINT type, DWORD thread);
    // True once box `id` is no longer showing.
    bool (*messageBoxClosed)(int id);
    void (*dismissMessageBox)(int id);
};

// Called by the view's layer when the platform starts, before any window.
void SetView(const View& view);
// The view the layer filled in. Without one (a fault of the platform's
// start: fatal in debug builds) every call of it answers as if nothing
// showed and nothing was taken.
const View& TheView();

} // namespace platform::user
