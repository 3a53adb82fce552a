/*
 * Draws the plain shapes and single-line text of the controls through GDI. Every shape comes down
 * to Fill, which makes and deletes its own brush, so nothing stays selected in the DC. Text and
 * TextWidth work with the font already selected there; the caller selects FontOr's result first,
 * and the same one for both, or measured widths will not match the drawing.
 */
#include "controls/look.h"

#include <algorithm>
#include <iterator>
#include <mutex>

namespace platform::controls {

HFONT ControlFont() {
    static std::once_flag once;
    static HFONT font = nullptr;
    // Callers on several threads get one font. A null from a failed creation is kept too, as the
    // lambda never runs again.
    std::call_once(once, [] {
        LOGFONTW description{};
        description.lfHeight = -kFontHeight;
        description.lfWeight = FW_NORMAL;
        const char16_t face[] = u"DejaVu Sans";
        std::copy(std::begin(face), std::end(face), description.lfFaceName);
        font = CreateFontIndirectW(&description);
    });
    return font;
}

HFONT FontOr(HFONT chosen) {
    return chosen ? chosen : ControlFont();
}

void Fill(HDC dc, const RECT& rect, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

void Outline(HDC dc, const RECT& rect, COLORREF colour) {
    Fill(dc, RECT{rect.left, rect.top, rect.right, rect.top + 1}, colour);
    Fill(dc, RECT{rect.left, rect.bottom - 1, rect.right, rect.bottom}, colour);
    Fill(dc, RECT{rect.left, rect.top, rect.left + 1, rect.bottom}, colour);
    Fill(dc, RECT{rect.right - 1, rect.top, rect.right, rect.bottom}, colour);
}

void DownArrow(HDC dc, const RECT& box, COLORREF colour) {
    int middle = (box.left + box.right) / 2;
    int top = (box.top + box.bottom) / 2 - 2;
    // Rows narrow by two pixels: 8, 6, 4, 2. In a 20 by 20 box at the origin they cover y 8 to 11,
    // the first from x 6 up to 14.
    for (int row = 0; row < 4; ++row)
        Fill(dc, RECT{middle - 4 + row, top + row, middle + 4 - row, top + row + 1}, colour);
}

void Text(HDC dc, const std::u16string& text, RECT box, UINT align, COLORREF colour) {
    if (text.empty() || box.right <= box.left)
        return;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box,
              align | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
}

int TextWidth(HDC dc, const std::u16string& text, size_t count) {
    if (count == 0)
        return 0;
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(std::min(count, text.size())), &size);
    return size.cx;
}

} // namespace platform::controls
