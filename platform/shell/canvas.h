// Drawing for the shell's own pictures: a surface with a DC on it, and the
// shell's fonts and shapes.
#pragma once

#include <memory>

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
    // Text in `rect` with DrawTextW's `format`, in the shell font of `height` pixels.
    int Text(const std::u16string& text, RECT rect, UINT format, COLORREF colour, int height,
             bool bold);

private:
    std::shared_ptr<gdi::Surface> surface_;
    HDC dc_ = nullptr;
};

// The shell's font of `height` pixels; fonts live as long as the process.
HFONT ShellFont(int height, bool bold);

} // namespace platform::shell
