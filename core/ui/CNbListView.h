// Report lists as the application screens make them: a list view across the
// screen, small pictures from a module's icons, and columns of fixed widths.
#pragma once

#include <span>

#include <platform/controls.h>

class CNbListView {
public:
    struct Column {
        const WCHAR* text;
        int width;
    };

    // A report list view of the screen's width, `height` tall, as child `id`
    // of `parent`; null when it cannot be made.
    static HWND Create(HWND parent, int id, HINSTANCE module, int height, DWORD style);
    // Gives `list` an image list made for `capacity` pictures, holding the
    // 16 x 16 icons `icons` of `module` in that order; the image list, or null
    // when it cannot be made.
    static HIMAGELIST SetIcons(HWND list, HINSTANCE module, std::span<const int> icons,
                               int capacity);
    static void AddColumns(HWND list, std::span<const Column> columns);
};
