// "EDIT": a single-line text field. The text is the window's text; the
// field keeps where the caret is and how far the text is scrolled so that
// the caret stays in view.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "controls/classes.h"
#include "controls/look.h"

namespace platform::controls {
namespace {

constexpr int kPadding = 3;

struct Edit {
    size_t caret = 0; // in UTF-16 units, never inside a surrogate pair
    int scroll = 0;   // pixels of text scrolled off the left
    bool focused = false;
    HFONT font = nullptr;
};

WindowStates<Edit>& States() {
    static auto* states = new WindowStates<Edit>;
    return *states;
}

std::u16string WindowText(HWND hwnd) {
    std::u16string text(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, u'\0');
    text.resize(static_cast<size_t>(
        DefWindowProcW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
    return text;
}

LONG Style(HWND hwnd) {
    return static_cast<LONG>(GetWindowLongW(hwnd, GWL_STYLE));
}

bool HighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool LowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

size_t Previous(const std::u16string& text, size_t at) {
    if (at == 0)
        return 0;
    --at;
    return at > 0 && LowSurrogate(text[at]) && HighSurrogate(text[at - 1]) ? at - 1 : at;
}

size_t Next(const std::u16string& text, size_t at) {
    if (at >= text.size())
        return text.size();
    ++at;
    return at < text.size() && LowSurrogate(text[at]) && HighSurrogate(text[at - 1]) ? at + 1 : at;
}

// What the field shows for `text`: the text, or stars for a password.
std::u16string Shown(HWND hwnd, const std::u16string& text) {
    return (Style(hwnd) & ES_PASSWORD) ? std::u16string(text.size(), u'*') : text;
}

// Where the text starts in the field (before scrolling), after its alignment.
int TextOrigin(HWND hwnd, int textWidth, int room) {
    if (textWidth >= room)
        return kPadding;
    LONG style = Style(hwnd);
    if (style & ES_CENTER)
        return kPadding + (room - textWidth) / 2;
    if (style & ES_RIGHT)
        return kPadding + room - textWidth;
    return kPadding;
}

void KeepCaretInView(Edit& edit, int caretX, int textWidth, int room) {
    if (caretX - edit.scroll > room)
        edit.scroll = caretX - room;
    if (caretX - edit.scroll < 0)
        edit.scroll = caretX;
    edit.scroll = std::clamp(edit.scroll, 0, std::max(0, textWidth - room));
}

void Paint(HWND hwnd, Edit& edit) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(hwnd, &paint);
    if (!dc)
        return;
    RECT client{};
    GetClientRect(hwnd, &client);
    Fill(dc, client, colour::kField);
    SelectObject(dc, FontOr(edit.font));
    std::u16string shown = Shown(hwnd, WindowText(hwnd));
    edit.caret = std::min(edit.caret, shown.size());
    int room = std::max(1, static_cast<int>(client.right) - 2 * kPadding);
    int textWidth = TextWidth(dc, shown, shown.size());
    int caretX = TextWidth(dc, shown, edit.caret);
    KeepCaretInView(edit, caretX, textWidth, room);
    int origin = TextOrigin(hwnd, textWidth, room) - edit.scroll;
    COLORREF ink = IsWindowEnabled(hwnd) ? colour::kText : colour::kGreyText;
    if (!shown.empty()) {
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, ink);
        RECT box{origin, client.top, client.right - kPadding + 1, client.bottom};
        DrawTextW(dc, shown.c_str(), static_cast<int>(shown.size()), &box,
                  DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        Fill(dc, RECT{0, client.top, kPadding, client.bottom}, colour::kField); // scrolled-off text
    }
    if (edit.focused && !(Style(hwnd) & ES_READONLY)) {
        int x = origin + caretX;
        int middle = client.bottom / 2;
        int half = std::min<int>(kFontHeight / 2 + 2, client.bottom / 2 - 1);
        Fill(dc, RECT{x, middle - half, x + 1, middle + half + 1}, colour::kText);
    }
    EndPaint(hwnd, &paint);
}

// Tells the parent, and shows the change.
void Changed(HWND hwnd) {
    InvalidateRect(hwnd, nullptr, FALSE);
    NotifyParent(hwnd, EN_CHANGE);
}

void SetText(HWND hwnd, Edit& edit, const std::u16string& text, size_t caret) {
    DefWindowProcW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    edit.caret = caret;
}

bool Accepts(HWND hwnd, WCHAR ch) {
    if (ch < 0x20 || ch == 0x7F)
        return false;
    return !(Style(hwnd) & ES_NUMBER) || (ch >= u'0' && ch <= u'9');
}

void Type(HWND hwnd, Edit& edit, WCHAR ch) {
    if (Style(hwnd) & ES_READONLY)
        return;
    std::u16string text = WindowText(hwnd);
    size_t caret = std::min(edit.caret, text.size());
    if (ch == VK_BACK) {
        if (caret == 0)
            return;
        size_t from = Previous(text, caret);
        text.erase(from, caret - from);
        SetText(hwnd, edit, text, from);
    } else if (Accepts(hwnd, ch)) {
        text.insert(caret, 1, ch);
        SetText(hwnd, edit, text, caret + 1);
    } else {
        return;
    }
    Changed(hwnd);
}

void Key(HWND hwnd, Edit& edit, WPARAM vk) {
    std::u16string text = WindowText(hwnd);
    size_t caret = std::min(edit.caret, text.size());
    switch (vk) {
    case VK_LEFT:
        edit.caret = Previous(text, caret);
        break;
    case VK_RIGHT:
        edit.caret = Next(text, caret);
        break;
    case VK_HOME:
        edit.caret = 0;
        break;
    case VK_END:
        edit.caret = text.size();
        break;
    case VK_DELETE:
        if (caret == text.size() || (Style(hwnd) & ES_READONLY))
            return;
        text.erase(caret, Next(text, caret) - caret);
        SetText(hwnd, edit, text, caret);
        Changed(hwnd);
        return;
    default:
        return;
    }
    InvalidateRect(hwnd, nullptr, FALSE);
}

// The caret position nearest to `x` (client coordinates).
size_t CaretAt(HWND hwnd, Edit& edit, int x) {
    std::u16string shown = Shown(hwnd, WindowText(hwnd));
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, FontOr(edit.font));
    RECT client{};
    GetClientRect(hwnd, &client);
    int room = std::max(1, static_cast<int>(client.right) - 2 * kPadding);
    int origin = TextOrigin(hwnd, TextWidth(dc, shown, shown.size()), room) - edit.scroll;
    size_t best = 0;
    int bestDistance = std::abs(x - origin);
    for (size_t at = 0; at < shown.size();) {
        at = Next(shown, at);
        int distance = std::abs(x - origin - TextWidth(dc, shown, at));
        if (distance < bestDistance) {
            best = at;
            bestDistance = distance;
        }
    }
    DeleteDC(dc);
    return best;
}

void Focus(HWND hwnd, Edit& edit, bool focused) {
    edit.focused = focused;
    InvalidateRect(hwnd, nullptr, FALSE);
    NotifyParent(hwnd, focused ? EN_SETFOCUS : EN_KILLFOCUS);
}

} // namespace

LRESULT CALLBACK EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Edit* edit = States().Find(hwnd);
    if (!edit && message != WM_CREATE)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_CREATE:
        States().Make(hwnd).caret = static_cast<size_t>(GetWindowTextLengthW(hwnd));
        return 0;
    case WM_DESTROY:
        States().Drop(hwnd);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        Paint(hwnd, *edit);
        return 0;
    case WM_SETTEXT: {
        LRESULT done = DefWindowProcW(hwnd, message, wParam, lParam);
        edit->caret = static_cast<size_t>(GetWindowTextLengthW(hwnd));
        Changed(hwnd);
        return done;
    }
    case WM_SETFONT:
        edit->font = reinterpret_cast<HFONT>(wParam);
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(edit->font);
    case WM_LBUTTONDOWN:
        SetFocus(hwnd);
        edit->caret = CaretAt(hwnd, *edit, static_cast<SHORT>(LOWORD(lParam)));
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_SETFOCUS:
        Focus(hwnd, *edit, true);
        return 0;
    case WM_KILLFOCUS:
        Focus(hwnd, *edit, false);
        return 0;
    case WM_CHAR:
        Type(hwnd, *edit, static_cast<WCHAR>(wParam));
        return 0;
    case WM_KEYDOWN:
        Key(hwnd, *edit, wParam);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace platform::controls
