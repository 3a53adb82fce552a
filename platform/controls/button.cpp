// "BUTTON": a push button. It shows pressed while the stylus holds it and
// is over it, and tells its parent BN_CLICKED when the stylus lifts over it.
#include <string>

#include "controls/classes.h"
#include "controls/look.h"

namespace platform::controls {
namespace {

struct Button {
    bool held = false;   // the stylus went down on the button and has not lifted
    bool inside = false; // ... and is over it now
    HFONT font = nullptr;
};

WindowStates<Button>& States() {
    static auto* states = new WindowStates<Button>;
    return *states;
}

bool Inside(HWND hwnd, LPARAM point) {
    RECT client{};
    GetClientRect(hwnd, &client);
    int x = static_cast<SHORT>(LOWORD(point)), y = static_cast<SHORT>(HIWORD(point));
    return x >= 0 && y >= 0 && x < client.right && y < client.bottom;
}

std::u16string WindowText(HWND hwnd) {
    std::u16string text(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, u'\0');
    text.resize(
        static_cast<size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
    return text;
}

void Paint(HWND hwnd, const Button& button) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(hwnd, &paint);
    if (!dc)
        return;
    RECT client{};
    GetClientRect(hwnd, &client);
    bool pressed = button.held && button.inside;
    bool enabled = IsWindowEnabled(hwnd);
    LONG style = static_cast<LONG>(GetWindowLongW(hwnd, GWL_STYLE));
    Fill(dc, client, pressed ? colour::kPressed : colour::kFace);
    if (!pressed)
        Fill(dc, RECT{client.left, client.top, client.right, client.top + client.bottom / 2},
             colour::kFaceEdge);
    if (!(style & WS_BORDER)) // the window's own border already frames it
        Outline(dc, client, pressed ? colour::kPressed : colour::kFrame);
    SelectObject(dc, FontOr(button.font));
    COLORREF text = !enabled ? colour::kGreyText : pressed ? colour::kPressedText : colour::kText;
    Text(dc, WindowText(hwnd), RECT{client.left + 3, client.top, client.right - 3, client.bottom},
         DT_CENTER, text);
    EndPaint(hwnd, &paint);
}

void SetLook(HWND hwnd, Button& button, bool held, bool inside) {
    if (button.held == held && button.inside == inside)
        return;
    button.held = held;
    button.inside = inside;
    InvalidateRect(hwnd, nullptr, FALSE);
    UpdateWindow(hwnd);
}

} // namespace

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Button* button = States().Find(hwnd);
    switch (message) {
    case WM_CREATE:
        States().Make(hwnd);
        return 0;
    case WM_DESTROY:
        States().Drop(hwnd);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        if (button)
            Paint(hwnd, *button);
        else
            return DefWindowProcW(hwnd, message, wParam, lParam);
        return 0;
    case WM_SETFONT:
        if (button)
            button->font = reinterpret_cast<HFONT>(wParam);
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(button ? button->font : nullptr);
    case WM_SETTEXT: {
        LRESULT done = DefWindowProcW(hwnd, message, wParam, lParam);
        InvalidateRect(hwnd, nullptr, FALSE);
        return done;
    }
    case WM_LBUTTONDOWN:
        if (!button)
            return 0;
        SetFocus(hwnd);
        SetLook(hwnd, *button, true, true);
        return 0;
    case WM_MOUSEMOVE:
        if (button && button->held)
            SetLook(hwnd, *button, true, Inside(hwnd, lParam));
        return 0;
    case WM_LBUTTONUP: {
        if (!button || !button->held)
            return 0;
        bool click = Inside(hwnd, lParam);
        SetLook(hwnd, *button, false, false);
        if (click)
            NotifyParent(hwnd, BN_CLICKED);
        return 0;
    }
    case WM_KEYUP:
        if (wParam == VK_SPACE || wParam == VK_RETURN)
            NotifyParent(hwnd, BN_CLICKED);
        return 0;
    case BM_CLICK:
        NotifyParent(hwnd, BN_CLICKED);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace platform::controls
