/*
 * Gives the control tests a parent window, a way to create children in it, and readers for the log
 * and the screen. A test makes a control, sends input, pumps, and then asks Commands() what the
 * parent was told or the pixel functions what was drawn. The event log is shared by the whole run,
 * so SetUp() clears it once the parent has settled.
 */
#include "controls_fixture.h"

#include <cstdlib>

using namespace usertest;

namespace controlstest {

void Controls::SetUp() {
    INITCOMMONCONTROLSEX init{sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES};
    ASSERT_TRUE(InitCommonControlsEx(&init));
    parent = MakeWindow(WS_VISIBLE, 0, 0, 240, 320, nullptr, u"controls");
    ASSERT_TRUE(parent);
    Pump();
    Log::Instance().Clear();
}

void Controls::TearDown() {
    DestroyAll();
}

HWND Controls::Make(LPCWSTR className, LPCWSTR text, DWORD style, int x, int y, int width,
                    int height, int id, DWORD exStyle) {
    // For a child window the menu argument carries the control's id, which comes back in
    // WM_COMMAND.
    HWND hwnd = CreateWindowExW(
        exStyle, className, text, WS_CHILD | WS_VISIBLE | style, x, y, width, height, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    Pump();
    return hwnd;
}

// Log entries that are not the parent's WM_COMMAND are dropped here, not put back. A wParam of
// 0x00015002 splits into id 0x5002 and code 1.
std::vector<Command> Controls::Commands() {
    std::vector<Command> commands;
    for (const Received& received : Log::Instance().Take())
        if (received.hwnd == parent && received.message == WM_COMMAND)
            commands.push_back(Command{LOWORD(received.wParam), HIWORD(received.wParam),
                                       reinterpret_cast<HWND>(received.lParam)});
    return commands;
}

void Controls::Tap(int x, int y) {
    platform::test::Tap(x, y);
    Pump();
}

std::u16string Controls::Text(HWND hwnd) {
    // Holds 255 characters and the null; longer text is cut.
    WCHAR buffer[256] = {};
    int length = GetWindowTextW(hwnd, buffer, 256);
    return std::u16string(buffer, static_cast<size_t>(length));
}

COLORREF At(int x, int y) {
    return platform::test::ScreenPixel(x, y);
}

// Compares channel by channel and strictly: with the default tolerance a difference of 11 passes
// and 12 does not.
bool Near(COLORREF a, COLORREF b, int tolerance) {
    return std::abs(GetRValue(a) - GetRValue(b)) < tolerance &&
           std::abs(GetGValue(a) - GetGValue(b)) < tolerance &&
           std::abs(GetBValue(a) - GetBValue(b)) < tolerance;
}

int DarkPixels(const RECT& rect) {
    int count = 0;
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x) {
            COLORREF pixel = At(x, y);
            // Strong colours count as dark too: kPressed sums to 196 and pure red to 255.
            // Rectangles meant to measure text must therefore leave out pressed faces, selected
            // rows and pictures.
            if (GetRValue(pixel) + GetGValue(pixel) + GetBValue(pixel) < 300)
                ++count;
        }
    return count;
}

int PixelsNear(const RECT& rect, COLORREF colour) {
    int count = 0;
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x)
            count += Near(At(x, y), colour) ? 1 : 0;
    return count;
}

HICON SolidIcon(int width, int height, COLORREF colour) {
    // COLORREF keeps red in its low byte while the bitmap wants it above green and blue, so
    // RGB(255, 0, 0), or 0x000000FF, becomes 0xFFFF0000.
    std::vector<uint32_t> pixels(static_cast<size_t>(width * height),
                                 0xFF000000u | (GetRValue(colour) << 16) |
                                     (GetGValue(colour) << 8) | GetBValue(colour));
    HBITMAP bitmap = CreateBitmap(width, height, 1, 32, pixels.data());
    ICONINFO info{TRUE, 0, 0, nullptr, bitmap};
    HICON icon = CreateIconIndirect(&info);
    // The icon has its own copy of the bitmap. The caller owns the icon and frees it with
    // DestroyIcon.
    DeleteObject(bitmap);
    return icon;
}

} // namespace controlstest
