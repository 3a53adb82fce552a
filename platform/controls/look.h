// How the controls look: one font, one palette, and the few shapes they draw.
#pragma once

#include <string>

#include "platform/controls.h"

namespace platform::controls {

namespace colour {
constexpr COLORREF kText = RGB(20, 24, 30);
constexpr COLORREF kGreyText = RGB(140, 144, 150);
constexpr COLORREF kField = RGB(255, 255, 255);
constexpr COLORREF kFrame = RGB(92, 100, 112);
constexpr COLORREF kFace = RGB(232, 236, 242);
constexpr COLORREF kFaceEdge = RGB(250, 251, 253);
constexpr COLORREF kPressed = RGB(0, 60, 136);
constexpr COLORREF kPressedText = RGB(255, 255, 255);
constexpr COLORREF kHeader = RGB(226, 230, 236);
constexpr COLORREF kHeaderLine = RGB(168, 174, 184);
constexpr COLORREF kGrid = RGB(236, 238, 242);
constexpr COLORREF kThumb = RGB(150, 156, 166);
} // namespace colour

constexpr int kFontHeight = 12;

// The controls' font (shared, never deleted), or the one WM_SETFONT gave.
HFONT ControlFont();
HFONT FontOr(HFONT chosen);

void Fill(HDC dc, const RECT& rect, COLORREF colour);
// A one-pixel outline just inside `rect`.
void Outline(HDC dc, const RECT& rect, COLORREF colour);
// A small triangle pointing down, centred in `box`.
void DownArrow(HDC dc, const RECT& box, COLORREF colour);
// One line of text in `box`: DT_LEFT, DT_CENTER or DT_RIGHT, centred
// vertically, cut with an ellipsis when too long.
void Text(HDC dc, const std::u16string& text, RECT box, UINT align, COLORREF colour);
// The width of the first `count` characters of `text` in the DC's font.
int TextWidth(HDC dc, const std::u16string& text, size_t count);

} // namespace platform::controls
