// What the controls' tests share: a full-screen parent window that records
// its messages, the notifications it got, and looks at the screen.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/controls.h"
#include "platform/test/host.h"
#include "user_test_support.h"

namespace controlstest {

// A WM_COMMAND the parent received.
struct Command {
    WORD id;
    WORD code;
    HWND control;
};

class Controls : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A child control of the parent; destroyed with it.
    HWND Make(LPCWSTR className, LPCWSTR text, DWORD style, int x, int y, int width, int height,
              int id, DWORD exStyle = 0);
    // The parent's WM_COMMANDs since the last call.
    std::vector<Command> Commands();
    void Tap(int x, int y);
    std::u16string Text(HWND hwnd);

    HWND parent = nullptr;
};

COLORREF At(int x, int y);
bool Near(COLORREF a, COLORREF b, int tolerance = 12);
// Pixels of (screen) `rect` that are dark: text, icons, arrows.
int DarkPixels(const RECT& rect);
// Pixels of `rect` near `colour`.
int PixelsNear(const RECT& rect, COLORREF colour);

// The controls' own colours, as tests expect them on the screen.
constexpr COLORREF kPressed = RGB(0, 60, 136);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kHeader = RGB(226, 230, 236);

// A width x height icon of one opaque colour.
HICON SolidIcon(int width, int height, COLORREF colour);

} // namespace controlstest
