// The drop-down list of a combo box: a window above all others that holds
// the stylus while it is open. A tap on an entry picks it; a press outside
// closes the list; a drag scrolls entries that do not fit.
#include <algorithm>
#include <cstdlib>

#include "controls/classes.h"
#include "controls/combo.h"
#include "controls/look.h"

namespace platform::controls {
namespace {

constexpr int kPadding = 5;
constexpr int kDragStart = 4;
constexpr COLORREF kSelected = RGB(214, 228, 247);

struct ComboList {
    ComboListSetup setup;
    int scroll = 0; // pixels scrolled off the top
    int hot = -1;   // the entry under the stylus
    bool down = false;
    bool dragging = false;
    int downY = 0;
    int downScroll = 0;
};

WindowStates<ComboList>& States() {
    static auto* states = new WindowStates<ComboList>;
    return *states;
}

int ClientHeight(HWND hwnd) {
    RECT client{};
    GetClientRect(hwnd, &client);
    return client.bottom;
}

int MaxScroll(HWND hwnd, const ComboList& list) {
    int content = static_cast<int>(list.setup.items.size()) * kComboRowHeight;
    return std::max(0, content - ClientHeight(hwnd));
}

POINT PointOf(LPARAM lParam) {
    return POINT{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
}

bool Inside(HWND hwnd, POINT point) {
    RECT client{};
    GetClientRect(hwnd, &client);
    return point.x >= 0 && point.y >= 0 && point.x < client.right && point.y < client.bottom;
}

int RowAt(const ComboList& list, int y) {
    int row = (y + list.scroll) / kComboRowHeight;
    return y >= 0 && row < static_cast<int>(list.setup.items.size()) ? row : -1;
}

void Paint(HWND hwnd, const ComboList& list) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(hwnd, &paint);
    if (!dc)
        return;
    RECT client{};
    GetClientRect(hwnd, &client);
    Fill(dc, client, colour::kField);
    SelectObject(dc, FontOr(list.setup.font));
    for (size_t i = 0; i < list.setup.items.size(); ++i) {
        int top = static_cast<int>(i) * kComboRowHeight - list.scroll;
        if (top >= client.bottom || top + kComboRowHeight <= 0)
            continue;
        RECT row{0, top, client.right, top + kComboRowHeight};
        bool hot = static_cast<int>(i) == list.hot;
        bool selected = static_cast<int>(i) == list.setup.selection;
        if (hot || selected)
            Fill(dc, row, hot ? colour::kPressed : kSelected);
        Text(dc, list.setup.items[i], RECT{kPadding, row.top, row.right - kPadding, row.bottom},
             DT_LEFT, hot ? colour::kPressedText : colour::kText);
    }
    if (int most = MaxScroll(hwnd, list)) {
        int height = client.bottom;
        int thumb = std::max(10, height * height / (height + most));
        int top = (height - thumb) * list.scroll / most;
        Fill(dc, RECT{client.right - 3, top, client.right - 1, top + thumb}, colour::kThumb);
    }
    EndPaint(hwnd, &paint);
}

void Show(HWND hwnd) {
    InvalidateRect(hwnd, nullptr, FALSE);
    UpdateWindow(hwnd);
}

void Press(HWND hwnd, ComboList& list, POINT point) {
    if (!Inside(hwnd, point)) {
        ComboDismissed(list.setup.combo); // destroys this window
        return;
    }
    list.down = true;
    list.dragging = false;
    list.downY = point.y;
    list.downScroll = list.scroll;
    list.hot = RowAt(list, point.y);
    Show(hwnd);
}

void Move(HWND hwnd, ComboList& list, POINT point) {
    if (!list.down)
        return;
    if (!list.dragging && MaxScroll(hwnd, list) && std::abs(point.y - list.downY) > kDragStart)
        list.dragging = true;
    if (list.dragging) {
        list.scroll =
            std::clamp(list.downScroll - (point.y - list.downY), 0, MaxScroll(hwnd, list));
        list.hot = -1;
    } else {
        list.hot = Inside(hwnd, point) ? RowAt(list, point.y) : -1;
    }
    Show(hwnd);
}

void Release(HWND hwnd, ComboList& list, POINT point) {
    if (!list.down)
        return;
    list.down = false;
    if (!list.dragging && Inside(hwnd, point)) {
        int row = RowAt(list, point.y);
        HWND combo = list.setup.combo;
        if (row >= 0)
            ComboPicked(combo, row); // destroys this window
        else
            ComboDismissed(combo);
        return;
    }
    list.hot = -1;
    SetCapture(hwnd); // the lift ended the hold; keep catching presses outside
    Show(hwnd);
}

} // namespace

LRESULT CALLBACK ComboListProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ComboList* list = States().Find(hwnd);
    if (!list && message != WM_CREATE)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_CREATE: {
        auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        auto* setup = static_cast<const ComboListSetup*>(create->lpCreateParams);
        if (!setup)
            return -1;
        ComboList& made = States().Make(hwnd);
        made.setup = *setup;
        int rows = std::max(1, (create->cy - 2) / kComboRowHeight);
        if (made.setup.selection >= rows)
            made.scroll = (made.setup.selection - rows + 1) * kComboRowHeight;
        return 0;
    }
    case WM_DESTROY:
        States().Drop(hwnd);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        Paint(hwnd, *list);
        return 0;
    case WM_LBUTTONDOWN:
        Press(hwnd, *list, PointOf(lParam));
        return 0;
    case WM_MOUSEMOVE:
        Move(hwnd, *list, PointOf(lParam));
        return 0;
    case WM_LBUTTONUP:
        Release(hwnd, *list, PointOf(lParam));
        return 0;
    case WM_ACTIVATE: // the focus stays with the combo box
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace platform::controls
