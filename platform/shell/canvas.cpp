#include "shell/canvas.h"

#include <cmath>
#include <map>
#include <mutex>

#include "gdi/objects.h"

namespace platform::shell {
namespace {

// How far row `y` (0 at the top of the corner) of a rounded corner lies inside.
int CornerInset(int y, int radius) {
    double dy = radius - y - 0.5;
    return radius -
           static_cast<int>(std::lround(std::sqrt(std::max(0.0, radius * radius - dy * dy))));
}

// Calls row(y, left, right) for every row of the rounded rectangle.
template <typename Row>
void RoundedRows(const RECT& rect, int radius, bool top, bool bottom, Row&& row) {
    int height = rect.bottom - rect.top;
    radius = std::max(0, std::min({radius, height / 2, (int(rect.right - rect.left)) / 2}));
    for (int y = 0; y < height; ++y) {
        int inset = 0;
        if (top && y < radius)
            inset = CornerInset(y, radius);
        else if (bottom && y >= height - radius)
            inset = CornerInset(height - 1 - y, radius);
        row(rect.top + y, rect.left + inset, rect.right - inset);
    }
}

} // namespace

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

void Canvas::RoundedFill(const RECT& rect, int radius, COLORREF colour, bool top, bool bottom) {
    RoundedRows(rect, radius, top, bottom, [&](int y, int left, int right) {
        Fill(RECT{left, y, right, y + 1}, colour);
    });
}

void Canvas::Icon(HICON icon, int left, int top, int size) {
    if (icon)
        DrawIconEx(dc_, left, top, icon, size, size, 0, nullptr, DI_NORMAL);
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

namespace platform::shell {

int TextWidth(std::u16string_view text, int height, bool bold) {
    static std::mutex lock;
    static auto* measure = new Canvas(1, 1);
    std::lock_guard guard(lock);
    SelectObject(measure->Dc(), ShellFont(height, bold));
    SIZE size{};
    GetTextExtentPoint32W(measure->Dc(), text.data(), static_cast<int>(text.size()), &size);
    return size.cx;
}

std::vector<RECT> RoundedShape(const RECT& rect, int radius) {
    std::vector<RECT> rows;
    RoundedRows(rect, radius, true, true, [&](int y, int left, int right) {
        if (!rows.empty() && rows.back().left == left && rows.back().right == right &&
            rows.back().bottom == y)
            rows.back().bottom = y + 1;
        else
            rows.push_back(RECT{left, y, right, y + 1});
    });
    return rows;
}

std::shared_ptr<void> CopyOfIcon(HICON icon) {
    auto source = gdi::Lookup<gdi::Icon>(icon, gdi::ObjectKind::Icon);
    if (!source)
        return nullptr;
    HICON copy = gdi::CreateIconFromArgb(source->width, source->height, source->argb.data());
    if (!copy)
        return nullptr;
    return std::shared_ptr<void>(copy,
                                 [](void* handle) { DestroyIcon(static_cast<HICON>(handle)); });
}

} // namespace platform::shell
