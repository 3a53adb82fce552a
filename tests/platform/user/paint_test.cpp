/*
 * Checks update areas, erasing, device contexts and the composition of windows by reading pixels
 * back from the screen. Coloured makes a window and keeps its colour in the user data, and
 * PaintInColour, installed as the log's handler, fills the client area with it on WM_PAINT. A
 * pixel's colour therefore tells which window is on top at that point. New user data shows only
 * after the window has been invalidated and painted again.
 */
#include <gtest/gtest.h>

#include "platform/gdi.h"
#include "platform/test/host.h"
#include "user_test_support.h"

using namespace usertest;

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kYellow = RGB(255, 255, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// Windows paint their whole update area in the colour kept in their user data
// (none: they paint nothing and leave the background to the erase).
bool PaintInColour(HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT& result) {
    // Other messages go on to DefWindowProcW, which is what erases with the class's white brush.
    if (message != WM_PAINT)
        return false;
    PAINTSTRUCT paint;
    // BeginPaint and EndPaint run even when there is no colour: they validate the update area, and
    // without them WM_PAINT would keep coming.
    BeginPaint(hwnd, &paint);
    // The colour is stored plus one so that zero can mean none and black stays usable: kRed is
    // 255, is kept as 256 and comes back as 255.
    if (LONG_PTR colour = GetWindowLongW(hwnd, GWL_USERDATA)) {
        HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(colour - 1));
        RECT client;
        GetClientRect(hwnd, &client);
        FillRect(paint.hdc, &client, brush);
        DeleteObject(brush);
    }
    EndPaint(hwnd, &paint);
    result = 0;
    return true;
}

HWND Coloured(COLORREF colour, DWORD style, int x, int y, int w, int h, HWND parent = nullptr) {
    // Made hidden even if WS_VISIBLE is asked for, so that the colour is in place before the
    // window is first shown and painted.
    HWND hwnd = MakeWindow(style & ~WS_VISIBLE, x, y, w, h, parent);
    SetWindowLongW(hwnd, GWL_USERDATA, static_cast<LONG_PTR>(colour) + 1);
    if (style & WS_VISIBLE)
        ShowWindow(hwnd, SW_SHOW);
    return hwnd;
}

class Painting : public ::testing::Test {
protected:
    // Set again for each test because DestroyAll drops the handler.
    void SetUp() override { Log::Instance().handler = PaintInColour; }
    void TearDown() override { DestroyAll(); }
    // Takes screen coordinates, not client ones.
    static COLORREF At(int x, int y) { return platform::test::ScreenPixel(x, y); }
};

TEST_F(Painting, UpdateRectanglesGrowAndClear) {
    HWND hwnd = Coloured(kRed, WS_VISIBLE, 0, 0, 240, 320);
    Pump();
    RECT update;
    EXPECT_FALSE(GetUpdateRect(hwnd, &update, FALSE));
    RECT a{10, 10, 20, 20}, b{50, 5, 60, 30};
    InvalidateRect(hwnd, &a, FALSE);
    InvalidateRect(hwnd, &b, FALSE);
    ASSERT_TRUE(GetUpdateRect(hwnd, &update, FALSE));
    // The update rectangle is the box around both areas: left 10 and top 5 are the smaller edges,
    // right 60 and bottom 30 the larger.
    EXPECT_EQ(update.left, 10);
    EXPECT_EQ(update.top, 5);
    EXPECT_EQ(update.right, 60);
    EXPECT_EQ(update.bottom, 30);
    RECT outside{300, 400, 310, 410};
    InvalidateRect(hwnd, &outside, FALSE); // clipped to the client area: nothing added
    GetUpdateRect(hwnd, &update, FALSE);
    EXPECT_EQ(update.right, 60);
    ValidateRect(hwnd, nullptr);
    EXPECT_FALSE(GetUpdateRect(hwnd, &update, FALSE));
    Pump();
    EXPECT_TRUE(Log::Instance().Messages(hwnd, {WM_PAINT}).size() >= 1); // the first paint only
}

TEST_F(Painting, EraseOnlyWhenAskedWithTheClassBrush) {
    HWND hwnd = Coloured(kRed, WS_VISIBLE, 0, 0, 240, 320);
    Pump();
    EXPECT_EQ(At(100, 100), kRed);
    Log::Instance().Clear();
    InvalidateRect(hwnd, nullptr, FALSE);
    UpdateWindow(hwnd);
    EXPECT_TRUE(Log::Instance().Messages(hwnd, {WM_ERASEBKGND}).empty());
    EXPECT_EQ(Log::Instance().Messages(hwnd, {WM_PAINT}).size(), 1u);

    SetWindowLongW(hwnd, GWL_USERDATA, 0); // paints nothing from now on
    // With neither an erase nor a fill, this paint changes no pixel, so the red of the earlier
    // paint has to survive.
    InvalidateRect(hwnd, nullptr, FALSE);
    UpdateWindow(hwnd);
    EXPECT_EQ(At(100, 100), kRed) << "no erase was asked for";
    // Now BeginPaint has the background erased in white, and the handler draws nothing over it.
    InvalidateRect(hwnd, nullptr, TRUE);
    UpdateWindow(hwnd);
    EXPECT_EQ(Log::Instance().Messages(hwnd, {WM_ERASEBKGND}).size(), 1u);
    EXPECT_EQ(At(100, 100), kWhite);
}

TEST_F(Painting, GetDCDrawsOnTheWindowAndShowsAtRelease) {
    HWND hwnd = Coloured(kRed, WS_VISIBLE, 0, 0, 240, 320);
    Pump();
    HDC dc = GetDC(hwnd);
    ASSERT_TRUE(dc);
    RECT band{0, 30, 240, 53}; // below the taskbar
    HBRUSH green = CreateSolidBrush(kGreen);
    FillRect(dc, &band, green);
    DeleteObject(green);
    EXPECT_EQ(ReleaseDC(hwnd, dc), 1);
    EXPECT_EQ(At(5, 35), kGreen);
    EXPECT_EQ(At(5, 60), kRed);
    // The context was already given back, so a second release reports 0.
    EXPECT_EQ(ReleaseDC(hwnd, dc), 0);
}

TEST_F(Painting, ScreenComposesWindowsInOrderWithChildrenClipped) {
    HWND back = Coloured(kRed, WS_VISIBLE, 0, 0, 240, 320);
    HWND front = Coloured(kBlue, WS_VISIBLE, 20, 20, 120, 120);
    // The parent covers 20 to 140 on the screen and the child starts at 20 + 100 = 120, so it
    // would reach 200 but is cut at 140. That makes 130 green and 150 red.
    HWND child = Coloured(kGreen, WS_CHILD | WS_VISIBLE, 100, 100, 80, 80, front);
    HWND hidden = Coloured(kYellow, 0, 0, 200, 240, 120);
    Pump();
    platform::test::SaveScreenshot("user_paint_composition.png");
    EXPECT_EQ(At(10, 30), kRed); // below the taskbar
    EXPECT_EQ(At(30, 30), kBlue);
    EXPECT_EQ(At(130, 130), kGreen); // the child inside its parent
    EXPECT_EQ(At(150, 150), kRed);   // the child's part outside its parent is cut off
    EXPECT_EQ(At(10, 250), kRed);    // the hidden window is not drawn
    EXPECT_FALSE(IsWindowVisible(hidden));
    EXPECT_TRUE(IsWindowVisible(child));
    ShowWindow(front, SW_HIDE);
    EXPECT_FALSE(IsWindowVisible(child)); // a hidden parent hides its children
    // Read without a Pump in between, so hiding alone has to bring the window behind back to the
    // screen.
    EXPECT_EQ(At(130, 130), kRed);
    ShowWindow(front, SW_SHOW);
    Pump();
    EXPECT_EQ(At(130, 130), kGreen);

    // The zeros are ignored because of SWP_NOMOVE and SWP_NOSIZE; only the order changes. The
    // child goes down with its parent.
    SetWindowPos(front, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(At(30, 30), kRed);
    EXPECT_EQ(At(130, 130), kRed);
    SetWindowPos(back, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_HIDEWINDOW);
    EXPECT_EQ(At(30, 30), kBlue);
    EXPECT_FALSE(IsWindowVisible(back));
    (void)child;
}

TEST_F(Painting, MovingAWindowShowsWhatWasUnderIt) {
    HWND back = Coloured(kRed, WS_VISIBLE, 0, 0, 240, 320);
    HWND front = Coloured(kBlue, WS_VISIBLE, 0, 0, 100, 100);
    Pump();
    EXPECT_EQ(At(50, 50), kBlue);
    MoveWindow(front, 120, 200, 100, 100, TRUE);
    Pump();
    EXPECT_EQ(At(50, 50), kRed);
    EXPECT_EQ(At(150, 250), kBlue);
    RECT rect;
    GetWindowRect(front, &rect);
    EXPECT_EQ(rect.left, 120);
    EXPECT_EQ(rect.bottom, 300);
    (void)back;
}

TEST_F(Painting, TopmostWindowsStayAboveTheOthers) {
    HWND topmost = Coloured(kYellow, 0, 0, 0, 60, 60);
    SetWindowPos(topmost, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    // Made later, larger, and brought to the foreground below, yet it has to stay under the
    // topmost window.
    HWND later = Coloured(kBlue, WS_VISIBLE, 0, 0, 240, 320);
    Pump();
    SetForegroundWindow(later);
    Pump();
    EXPECT_EQ(At(30, 30), kYellow);
    EXPECT_EQ(At(100, 100), kBlue);
    SetWindowPos(topmost, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Losing the topmost state still leaves a window above the ordinary ones, so the other has to
    // be raised explicitly to cover it.
    SetWindowPos(later, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(At(30, 30), kBlue);
}

TEST_F(Painting, OnlyTheChangedAreaIsComposedAgain) {
    HWND back = Coloured(kRed, WS_VISIBLE, 0, 0, 240, 320);
    HWND small = Coloured(kBlue, WS_VISIBLE, 10, 40, 20, 20); // below the taskbar
    Pump();
    // Drawn straight on the screen: it stays until something composes that area.
    HDC screen = GetDC(nullptr);
    // Lies inside the back window but well away from the small one, which covers 10 to 30 across
    // and 40 to 60 down.
    RECT corner{200, 280, 240, 320};
    HBRUSH green = CreateSolidBrush(kGreen);
    FillRect(screen, &corner, green);
    DeleteObject(green);
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(At(220, 300), kGreen);
    SetWindowLongW(small, GWL_USERDATA, static_cast<LONG_PTR>(kYellow) + 1);
    InvalidateRect(small, nullptr, FALSE);
    UpdateWindow(small);
    EXPECT_EQ(At(15, 45), kYellow);
    EXPECT_EQ(At(220, 300), kGreen) << "the far corner was composed again";
    // Composing the back window again removes the green, which shows that it was only on the
    // screen and never part of the window's own picture.
    InvalidateRect(back, nullptr, FALSE);
    UpdateWindow(back);
    EXPECT_EQ(At(220, 300), kRed);
}

} // namespace
