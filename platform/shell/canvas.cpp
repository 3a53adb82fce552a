#include "shell/canvas.h"

#include <map>
#include <mutex>

namespace platform::shell {

Canvas::Canvas(int width, int height) : surface_(gdi::CreateSurface(width, height, 16)) {
    if (surface_)
        dc_ = gdi::CreateSurfaceDC(surface_, POINT{0, 0}, RECT{0, 0, width, height});
}

Canvas::~Canvas() {
    if (dc_)
        DeleteDC(dc_);
}

void Canvas::Fill(const RECT& rect, COLORREF colour) {
    gdi::FillSurface(*surface_, rect, colour);
}

void Canvas::Frame(const RECT& rect, COLORREF colour) {
    Fill(RECT{rect.left, rect.top, rect.right, rect.top + 1}, colour);
    Fill(RECT{rect.left, rect.bottom - 1, rect.right, rect.bottom}, colour);
    Fill(RECT{rect.left, rect.top, rect.left + 1, rect.bottom}, colour);
    Fill(RECT{rect.right - 1, rect.top, rect.right, rect.bottom}, colour);
}

void Canvas::Disc(int cx, int cy, int radius, COLORREF colour) {
    for (int dy = -radius; dy <= radius; ++dy) {
        int half = 0;
        while ((half + 1) * (half + 1) + dy * dy <= radius * radius)
            ++half;
        Fill(RECT{cx - half, cy + dy, cx + half + 1, cy + dy + 1}, colour);
    }
}

void Canvas::Triangle(int cx, int top, int size, COLORREF colour) {
    for (int row = 0; row < size; ++row) {
        int half = row / 2 + 1;
        Fill(RECT{cx - half, top + row, cx + half, top + row + 1}, colour);
    }
}

int Canvas::Text(const std::u16string& text, RECT rect, UINT format, COLORREF colour, int height,
                 bool bold) {
    SetBkMode(dc_, TRANSPARENT);
    SetTextColor(dc_, colour);
    SelectObject(dc_, ShellFont(height, bold));
    return DrawTextW(dc_, text.c_str(), static_cast<int>(text.size()), &rect, format | DT_NOPREFIX);
}

HFONT ShellFont(int height, bool bold) {
    static std::mutex lock;
    static auto* fonts = new std::map<std::pair<int, bool>, HFONT>;
    std::lock_guard guard(lock);
    HFONT& font = (*fonts)[{height, bold}];
    if (!font) {
        LOGFONTW description{};
        description.lfHeight = -height;
        description.lfWeight = bold ? FW_BOLD : FW_NORMAL;
        const char16_t face[] = u"DejaVu Sans";
        std::copy(std::begin(face), std::end(face), description.lfFaceName);
        font = CreateFontIndirectW(&description);
    }
    return font;
}

} // namespace platform::shell
