// Drawing for the shell's own pictures: a surface with a DC on it, and the
// shell's fonts and shapes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gdi/internal.h"
#include "platform/gdi.h"

namespace platform::shell {

class Canvas {
public:
    Canvas(int width, int height);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    bool Valid() const { return surface_ && dc_; }
    HDC Dc() const { return dc_; }
    const std::shared_ptr<gdi::Surface>& Surface() const { return surface_; }

    void Fill(const RECT& rect, COLORREF colour);
    void Frame(const RECT& rect, COLORREF colour);
    void Disc(int cx, int cy, int radius, COLORREF colour);
    void Triangle(int cx, int top, int size, COLORREF colour); // pointing up
    // `rect` with its corners rounded off; `top`/`bottom`: which corners.
    void RoundedFill(const RECT& rect, int radius, COLORREF colour, bool top = true,
                     bool bottom = true);
    void Icon(HICON icon, int left, int top, int size);
    // Text in `rect` with DrawTextW's `format`, in the shell font of `height` pixels.
    int Text(const std::u16string& text, RECT rect, UINT format, COLORREF colour, int height,
             bool bold);

private:
    std::shared_ptr<gdi::Surface> surface_;
    HDC dc_ = nullptr;
};

// The shell's font of `height` pixels; fonts live as long as the process.
HFONT ShellFont(int height, bool bold);
// The width of `text` in that font.
int TextWidth(std::u16string_view text, int height, bool bold);

// The rows that make up `rect` with rounded corners, for overlays that are
// not rectangles.
std::vector<RECT> RoundedShape(const RECT& rect, int radius);

// An icon of the shell's own, copied from `icon`, for pictures that outlive
// the caller's handle; null when `icon` is not a live icon.
std::shared_ptr<void> CopyOfIcon(HICON icon);

} // namespace platform::shell
