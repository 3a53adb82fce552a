// "COMBOBOX": a field that shows the selected entry and, on a tap, opens
// the list of entries in a window of its own above everything else. A
// pick tells the parent CBN_SELCHANGE. The drop-down list style shows
// nothing until something is selected; the other styles show the window
// text until then.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "controls/classes.h"
#include "controls/combo.h"
#include "controls/look.h"

namespace platform::controls {
namespace {

constexpr int kFieldHeight = 20;
constexpr int kArrowWidth = 16;
constexpr int kPadding = 4;
constexpr int kScreenHeight = 320;

struct ComboBox {
    std::vector<std::u16string> items;
    int selection = -1;
    HWND list = nullptr; // the open drop-down list
    int listHeight = 0;  // what the window was made higher than its field
    HFONT font = nullptr;
};

WindowStates<ComboBox>& States() {
    static auto* states = new WindowStates<ComboBox>;
    return *states;
}

LONG Style(HWND hwnd) {
    return static_cast<LONG>(GetWindowLongW(hwnd, GWL_STYLE));
}

bool DropDownList(HWND hwnd) {
    return (Style(hwnd) & 0x3) == CBS_DROPDOWNLIST;
}

std::u16string WindowText(HWND hwnd) {
    std::u16string text(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, u'\0');
    text.resize(
        static_cast<size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::u16string Shown(HWND hwnd, const ComboBox& combo) {
    if (combo.selection >= 0)
        return combo.items[combo.selection];
    return DropDownList(hwnd) ? std::u16string() : WindowText(hwnd);
}

void Paint(HWND hwnd, const ComboBox& combo) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(hwnd, &paint);
    if (!dc)
        return;
    RECT client{};
    GetClientRect(hwnd, &client);
    bool open = combo.list != nullptr;
    RECT arrow{std::max<LONG>(client.left, client.right - kArrowWidth), client.top, client.right,
               client.bottom};
    Fill(dc, client, colour::kField);
    Fill(dc, arrow, open ? colour::kPressed : colour::kFace);
    Fill(dc, RECT{arrow.left, arrow.top, arrow.left + 1, arrow.bottom}, colour::kFrame);
    DownArrow(dc, arrow, open ? colour::kPressedText : colour::kText);
    if (!(Style(hwnd) & WS_BORDER))
        Outline(dc, client, colour::kFrame);
    SelectObject(dc, FontOr(combo.font));
    COLORREF ink = IsWindowEnabled(hwnd) ? colour::kText : colour::kGreyText;
    Text(dc, Shown(hwnd, combo),
         RECT{client.left + kPadding, client.top, arrow.left - 2, client.bottom}, DT_LEFT, ink);
    EndPaint(hwnd, &paint);
}

void Select(HWND hwnd, ComboBox& combo, int index) {
    combo.selection = index;
    if (index >= 0)
        DefWindowProcW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(combo.items[index].c_str()));
    InvalidateRect(hwnd, nullptr, FALSE);
}

int VisibleRows(const ComboBox& combo, int wanted) {
    int count = static_cast<int>(combo.items.size());
    return std::clamp(count, 1, std::max(4, wanted / kComboRowHeight));
}

void Close(HWND hwnd, ComboBox& combo) {
    HWND list = std::exchange(combo.list, nullptr);
    if (!list)
        return;
    if (GetCapture() == list)
        ReleaseCapture();
    DestroyWindow(list);
    InvalidateRect(hwnd, nullptr, FALSE);
}

// The list opens below the field, or above it when it would leave the screen.
void Open(HWND hwnd, ComboBox& combo, int listHeight) {
    if (combo.list)
        return;
    RECT field{};
    GetWindowRect(hwnd, &field);
    int height = VisibleRows(combo, listHeight) * kComboRowHeight + 2;
    int top = field.bottom;
    if (top + height > kScreenHeight && field.top - height >= 0)
        top = field.top - height;
    top = std::clamp(top, 0, std::max(0, kScreenHeight - height));
    ComboListSetup setup{hwnd, combo.items, combo.selection, combo.font};
    combo.list =
        CreateWindowExW(WS_EX_TOPMOST, kComboListClass, u"", WS_POPUP | WS_BORDER, field.left, top,
                        field.right - field.left, height, nullptr, nullptr, nullptr, &setup);
    if (!combo.list)
        return;
    ShowWindow(combo.list, SW_SHOWNA);
    // Every press goes to the list while it is open, so that one outside closes it.
    SetCapture(combo.list);
    InvalidateRect(hwnd, nullptr, FALSE);
}

LRESULT Insert(HWND hwnd, ComboBox& combo, int at, LPCWSTR text) {
    if (!text)
        return CB_ERR;
    int count = static_cast<int>(combo.items.size());
    if (at < 0 || at > count)
        at = count;
    if ((Style(hwnd) & CBS_SORT) && at == count)
        at = static_cast<int>(
            std::upper_bound(combo.items.begin(), combo.items.end(), std::u16string(text)) -
            combo.items.begin());
    combo.items.insert(combo.items.begin() + at, text);
    if (combo.selection >= at)
        ++combo.selection;
    InvalidateRect(hwnd, nullptr, FALSE);
    return at;
}

LRESULT Delete(HWND hwnd, ComboBox& combo, WPARAM index) {
    if (index >= combo.items.size())
        return CB_ERR;
    combo.items.erase(combo.items.begin() + static_cast<long>(index));
    if (combo.selection == static_cast<int>(index))
        combo.selection = -1;
    else if (combo.selection > static_cast<int>(index))
        --combo.selection;
    InvalidateRect(hwnd, nullptr, FALSE);
    return static_cast<LRESULT>(combo.items.size());
}

LRESULT ItemText(const ComboBox& combo, WPARAM index, LPWSTR buffer) {
    if (index >= combo.items.size() || !buffer)
        return CB_ERR;
    const std::u16string& text = combo.items[index];
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    return static_cast<LRESULT>(text.size());
}

LRESULT SetSelection(HWND hwnd, ComboBox& combo, WPARAM index) {
    bool valid = index < combo.items.size();
    Select(hwnd, combo, valid ? static_cast<int>(index) : -1);
    return valid ? static_cast<LRESULT>(index) : CB_ERR;
}

// Up and down step through the entries as a pick does.
void Step(HWND hwnd, ComboBox& combo, int direction) {
    int count = static_cast<int>(combo.items.size());
    if (count == 0)
        return;
    int next = std::clamp(combo.selection < 0 ? 0 : combo.selection + direction, 0, count - 1);
    if (next == combo.selection)
        return;
    Select(hwnd, combo, next);
    NotifyParent(hwnd, CBN_SELCHANGE);
}

} // namespace

void ComboPicked(HWND hwnd, int index) {
    ComboBox* combo = States().Find(hwnd);
    if (!combo)
        return;
    Close(hwnd, *combo);
    if (index < 0 || index >= static_cast<int>(combo->items.size()))
        return;
    Select(hwnd, *combo, index);
    NotifyParent(hwnd, CBN_SELCHANGE);
}

void ComboDismissed(HWND hwnd) {
    if (ComboBox* combo = States().Find(hwnd))
        Close(hwnd, *combo);
}

LRESULT CALLBACK ComboBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ComboBox* combo = States().Find(hwnd);
    if (!combo && message != WM_CREATE)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_CREATE: {
        ComboBox& made = States().Make(hwnd);
        auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        made.listHeight = std::max(0, create->cy - kFieldHeight);
        if (create->cy > kFieldHeight)
            SetWindowPos(hwnd, nullptr, 0, 0, create->cx, kFieldHeight,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_DESTROY:
        Close(hwnd, *combo);
        States().Drop(hwnd);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        Paint(hwnd, *combo);
        return 0;
    case WM_SETTEXT: {
        LRESULT done = DefWindowProcW(hwnd, message, wParam, lParam);
        InvalidateRect(hwnd, nullptr, FALSE);
        return done;
    }
    case WM_SETFONT:
        combo->font = reinterpret_cast<HFONT>(wParam);
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(combo->font);
    case WM_LBUTTONDOWN:
        SetFocus(hwnd);
        return 0;
    case WM_LBUTTONUP: {
        // Opened at the release, so that the release does not end the list's hold on the stylus.
        RECT client{};
        GetClientRect(hwnd, &client);
        POINT at{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
        if (at.x >= 0 && at.y >= 0 && at.x < client.right && at.y < client.bottom)
            Open(hwnd, *combo, combo->listHeight);
        return 0;
    }
    case WM_KILLFOCUS:
    case WM_CANCELMODE:
        Close(hwnd, *combo);
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_DOWN || wParam == VK_UP)
            Step(hwnd, *combo, wParam == VK_DOWN ? 1 : -1);
        return 0;
    case CB_ADDSTRING:
        return Insert(hwnd, *combo, -1, reinterpret_cast<LPCWSTR>(lParam));
    case CB_INSERTSTRING:
        return Insert(hwnd, *combo, static_cast<int>(wParam), reinterpret_cast<LPCWSTR>(lParam));
    case CB_DELETESTRING:
        return Delete(hwnd, *combo, wParam);
    case CB_RESETCONTENT:
        combo->items.clear();
        combo->selection = -1;
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case CB_GETCOUNT:
        return static_cast<LRESULT>(combo->items.size());
    case CB_GETCURSEL:
        return combo->selection;
    case CB_SETCURSEL:
        return SetSelection(hwnd, *combo, wParam);
    case CB_GETLBTEXT:
        return ItemText(*combo, wParam, reinterpret_cast<LPWSTR>(lParam));
    case CB_GETLBTEXTLEN:
        return wParam < combo->items.size() ? static_cast<LRESULT>(combo->items[wParam].size())
                                            : CB_ERR;
    case CB_SHOWDROPDOWN:
        if (wParam)
            Open(hwnd, *combo, combo->listHeight);
        else
            Close(hwnd, *combo);
        return TRUE;
    case CB_GETDROPPEDSTATE:
        return combo->list ? TRUE : FALSE;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace platform::controls
