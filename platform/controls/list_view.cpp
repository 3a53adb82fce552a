// "SysListView32" in report view: a header with the columns and below it
// one row per item, with a picture from the small image list in the first
// column and the sub-item texts in the others. A column of width 0 is
// hidden. A drag scrolls rows that do not fit; a tap selects the row under
// it. An owner-data list keeps no items: it shows as many rows as its item
// count says, and asks its parent for the texts and pictures of the rows it
// shows (LVN_GETDISPINFOW), so a list of any length costs one screenful.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "controls/classes.h"
#include "controls/look.h"

namespace platform::controls {
namespace {

constexpr int kHeaderHeight = 20;
constexpr int kRowHeight = 18;
constexpr int kPadding = 4;
constexpr int kDragStart = 4;
// Room for one cell's text that the parent copies in.
constexpr int kCellText = 260;

struct Column {
    std::u16string text;
    int width = 0;
    int format = LVCFMT_LEFT;
};

struct Row {
    std::vector<std::u16string> texts; // [0] is the item's own text
    int image = -1;
    LPARAM param = 0;
};

struct ListView {
    std::vector<Column> columns;
    std::vector<Row> rows;
    int ownerCount = 0; // LVS_OWNERDATA: the item count set
    HIMAGELIST images[3] = {};
    int selected = -1;
    int scroll = 0; // pixels of rows scrolled off the top
    bool down = false;
    bool dragging = false;
    int downY = 0;
    int downScroll = 0;
    HFONT font = nullptr;
};

WindowStates<ListView>& States() {
    static auto* states = new WindowStates<ListView>;
    return *states;
}

LONG Style(HWND hwnd) {
    return static_cast<LONG>(GetWindowLongW(hwnd, GWL_STYLE));
}

bool OwnerData(HWND hwnd) {
    return (Style(hwnd) & LVS_OWNERDATA) != 0;
}

int Count(HWND hwnd, const ListView& list) {
    return OwnerData(hwnd) ? list.ownerCount : static_cast<int>(list.rows.size());
}

int HeaderHeight(HWND hwnd) {
    return (Style(hwnd) & LVS_NOCOLUMNHEADER) ? 0 : kHeaderHeight;
}

RECT Client(HWND hwnd) {
    RECT client{};
    GetClientRect(hwnd, &client);
    return client;
}

int RowsHeight(HWND hwnd) {
    return std::max(0, static_cast<int>(Client(hwnd).bottom) - HeaderHeight(hwnd));
}

int MaxScroll(HWND hwnd, const ListView& list) {
    return std::max(0, Count(hwnd, list) * kRowHeight - RowsHeight(hwnd));
}

void ClampScroll(HWND hwnd, ListView& list) {
    list.scroll = std::clamp(list.scroll, 0, MaxScroll(hwnd, list));
}

void Changed(HWND hwnd, ListView& list) {
    ClampScroll(hwnd, list);
    InvalidateRect(hwnd, nullptr, FALSE);
}

UINT Alignment(int format) {
    switch (format & LVCFMT_JUSTIFYMASK) {
    case LVCFMT_RIGHT:
        return DT_RIGHT;
    case LVCFMT_CENTER:
        return DT_CENTER;
    }
    return DT_LEFT;
}

const std::u16string& TextOf(const Row* row, size_t column) {
    static const std::u16string empty;
    return row && column < row->texts.size() ? row->texts[column] : empty;
}

// ------------------------------------------------------------ owner data

// Cell `column` of owner-data row `index`, as the parent gives it; the
// picture too for column 0 when `image` is not null.
std::u16string AskCell(HWND hwnd, int index, int column, int* image) {
    WCHAR buffer[kCellText] = {};
    NMLVDISPINFOW info{};
    info.hdr.hwndFrom = hwnd;
    info.hdr.idFrom = static_cast<UINT_PTR>(GetWindowLongW(hwnd, GWL_ID));
    info.hdr.code = LVN_GETDISPINFOW;
    info.item.mask = LVIF_TEXT | (image ? LVIF_IMAGE : 0);
    info.item.iItem = index;
    info.item.iSubItem = column;
    info.item.pszText = buffer;
    info.item.cchTextMax = kCellText;
    info.item.iImage = -1;
    SendMessageW(GetParent(hwnd), WM_NOTIFY, info.hdr.idFrom, reinterpret_cast<LPARAM>(&info));
    if (image)
        *image = info.item.iImage;
    LPCWSTR text = info.item.pszText;
    if (!text || text == LPSTR_TEXTCALLBACKW)
        return {};
    if (text == buffer) {
        buffer[kCellText - 1] = 0; // a parent that filled it to the end
        return std::u16string(buffer);
    }
    return std::u16string(text);
}

Row AskRow(HWND hwnd, const ListView& list, int index) {
    Row row;
    row.texts.resize(list.columns.size());
    for (size_t c = 0; c < list.columns.size(); ++c) {
        if (list.columns[c].width > 0)
            row.texts[c] = AskCell(hwnd, index, static_cast<int>(c), c == 0 ? &row.image : nullptr);
    }
    return row;
}

// ------------------------------------------------------------ painting

void PaintHeader(HDC dc, const ListView& list, const RECT& client) {
    RECT header{client.left, client.top, client.right, client.top + kHeaderHeight};
    Fill(dc, header, colour::kHeader);
    Fill(dc, RECT{header.left, header.bottom - 1, header.right, header.bottom},
         colour::kHeaderLine);
    int x = 0;
    for (const Column& column : list.columns) {
        if (column.width <= 0)
            continue;
        RECT box{x + kPadding, header.top, x + column.width - kPadding, header.bottom - 1};
        Text(dc, column.text, box, Alignment(column.format), colour::kText);
        x += column.width;
        Fill(dc, RECT{x - 1, header.top + 4, x, header.bottom - 4}, colour::kHeaderLine);
    }
}

int IconWidth(const ListView& list) {
    int width = 0, height = 0;
    return ImageList_GetIconSize(list.images[LVSIL_SMALL], &width, &height) ? width : 0;
}

void PaintRow(HDC dc, const ListView& list, const Row* row, int top, bool selected,
              const RECT& client) {
    RECT area{client.left, top, client.right, top + kRowHeight};
    Fill(dc, area, selected ? colour::kPressed : colour::kField);
    if (!selected)
        Fill(dc, RECT{area.left, area.bottom - 1, area.right, area.bottom}, colour::kGrid);
    COLORREF ink = selected ? colour::kPressedText : colour::kText;
    int x = 0;
    for (size_t c = 0; c < list.columns.size(); ++c) {
        const Column& column = list.columns[c];
        if (column.width <= 0)
            continue;
        int left = x + kPadding;
        if (c == 0 && list.images[LVSIL_SMALL]) {
            int width = 0, height = 0;
            ImageList_GetIconSize(list.images[LVSIL_SMALL], &width, &height);
            if (row && row->image >= 0 && width <= column.width - 2)
                ImageList_Draw(list.images[LVSIL_SMALL], row->image, dc, x + 2,
                               top + (kRowHeight - height) / 2, ILD_TRANSPARENT);
            left = x + 2 + IconWidth(list) + 3;
        }
        Text(dc, TextOf(row, c), RECT{left, top, x + column.width - kPadding, top + kRowHeight},
             Alignment(column.format), ink);
        x += column.width;
    }
}

void PaintScrollThumb(HDC dc, HWND hwnd, const ListView& list, const RECT& client) {
    int most = MaxScroll(hwnd, list);
    if (!most)
        return;
    int height = RowsHeight(hwnd);
    int thumb = std::max(12, height * height / (height + most));
    // In 64 bits: a list of a million rows scrolls by millions of pixels.
    int top = HeaderHeight(hwnd) + static_cast<int>(int64_t(height - thumb) * list.scroll / most);
    Fill(dc, RECT{client.right - 4, top + 1, client.right - 1, top + thumb - 1}, colour::kThumb);
}

void Paint(HWND hwnd, const ListView& list) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(hwnd, &paint);
    if (!dc)
        return;
    RECT client = Client(hwnd);
    Fill(dc, client, colour::kField);
    SelectObject(dc, FontOr(list.font));
    int header = HeaderHeight(hwnd);
    int count = Count(hwnd, list);
    int first = list.scroll / kRowHeight;
    for (int i = first; i < count; ++i) {
        int top = header + i * kRowHeight - list.scroll;
        if (top >= client.bottom)
            break;
        if (OwnerData(hwnd)) {
            const Row asked = AskRow(hwnd, list, i);
            PaintRow(dc, list, &asked, top, i == list.selected, client);
        } else {
            PaintRow(dc, list, &list.rows[i], top, i == list.selected, client);
        }
    }
    if (header)
        PaintHeader(dc, list, client);
    PaintScrollThumb(dc, hwnd, list, client);
    EndPaint(hwnd, &paint);
}

// ------------------------------------------------------------ columns and items

LRESULT InsertColumn(HWND hwnd, ListView& list, WPARAM at, const LVCOLUMNW* given) {
    if (!given)
        return -1;
    Column column;
    if ((given->mask & LVCF_TEXT) && given->pszText && given->pszText != LPSTR_TEXTCALLBACKW)
        column.text = given->pszText;
    if (given->mask & LVCF_WIDTH)
        column.width = std::max(0, given->cx);
    if (given->mask & LVCF_FMT)
        column.format = given->fmt;
    size_t index = std::min<size_t>(at, list.columns.size());
    list.columns.insert(list.columns.begin() + static_cast<long>(index), column);
    Changed(hwnd, list);
    return static_cast<LRESULT>(index);
}

std::u16string ItemText(LPCWSTR text) {
    return text && text != LPSTR_TEXTCALLBACKW ? std::u16string(text) : std::u16string();
}

LRESULT InsertItem(HWND hwnd, ListView& list, const LVITEMW* item) {
    if (!item || item->iItem < 0 || item->iSubItem != 0 || OwnerData(hwnd))
        return -1;
    int index = std::min(item->iItem, static_cast<int>(list.rows.size()));
    Row row;
    row.texts.push_back((item->mask & LVIF_TEXT) ? ItemText(item->pszText) : std::u16string());
    if (item->mask & LVIF_IMAGE)
        row.image = item->iImage;
    if (item->mask & LVIF_PARAM)
        row.param = item->lParam;
    list.rows.insert(list.rows.begin() + index, std::move(row));
    if (list.selected >= index)
        ++list.selected;
    if ((item->mask & LVIF_STATE) && (item->stateMask & item->state & LVIS_SELECTED))
        list.selected = index;
    Changed(hwnd, list);
    return index;
}

BOOL SetItemText(HWND hwnd, ListView& list, WPARAM index, const LVITEMW* item) {
    if (!item || index >= list.rows.size() || item->iSubItem < 0 || OwnerData(hwnd))
        return FALSE;
    auto& texts = list.rows[index].texts;
    size_t column = static_cast<size_t>(item->iSubItem);
    if (texts.size() <= column)
        texts.resize(column + 1);
    texts[column] = ItemText(item->pszText);
    InvalidateRect(hwnd, nullptr, FALSE);
    return TRUE;
}

LRESULT GetItemText(HWND hwnd, const ListView& list, WPARAM index, LVITEMW* item) {
    if (!item || !item->pszText || item->cchTextMax <= 0)
        return 0;
    item->pszText[0] = 0;
    if (item->iSubItem < 0 || index >= static_cast<size_t>(Count(hwnd, list)))
        return 0;
    const std::u16string asked =
        OwnerData(hwnd) ? AskCell(hwnd, static_cast<int>(index), item->iSubItem, nullptr)
                        : std::u16string();
    const std::u16string& text =
        OwnerData(hwnd) ? asked : TextOf(&list.rows[index], static_cast<size_t>(item->iSubItem));
    size_t count = std::min(text.size(), static_cast<size_t>(item->cchTextMax - 1));
    std::copy_n(text.begin(), count, item->pszText);
    item->pszText[count] = 0;
    return static_cast<LRESULT>(count);
}

BOOL DeleteItem(HWND hwnd, ListView& list, WPARAM index) {
    int count = Count(hwnd, list);
    if (index >= static_cast<size_t>(count))
        return FALSE;
    int at = static_cast<int>(index);
    if (OwnerData(hwnd))
        --list.ownerCount;
    else
        list.rows.erase(list.rows.begin() + at);
    if (list.selected == at)
        list.selected = -1;
    else if (list.selected > at)
        --list.selected;
    Changed(hwnd, list);
    return TRUE;
}

void DeleteAll(HWND hwnd, ListView& list) {
    list.rows.clear();
    list.ownerCount = 0;
    list.selected = -1;
    list.scroll = 0;
    Changed(hwnd, list);
}

LRESULT SetImageList(HWND hwnd, ListView& list, WPARAM which, HIMAGELIST images) {
    if (which > LVSIL_STATE)
        return 0;
    HIMAGELIST previous = std::exchange(list.images[which], images);
    InvalidateRect(hwnd, nullptr, FALSE);
    return reinterpret_cast<LRESULT>(previous);
}

LRESULT NextItem(HWND hwnd, const ListView& list, int start, UINT flags) {
    int count = Count(hwnd, list);
    if (flags & (LVNI_SELECTED | LVNI_FOCUSED))
        return list.selected > start ? list.selected : -1;
    return start + 1 < count ? start + 1 : -1;
}

void SetItemState(HWND hwnd, ListView& list, WPARAM index, const LVITEMW* item) {
    if (!item || !(item->stateMask & LVIS_SELECTED))
        return;
    int at = static_cast<int>(index);
    bool select = (item->state & LVIS_SELECTED) != 0;
    if (select && at >= 0 && at < Count(hwnd, list))
        list.selected = at;
    else if (!select && (at == -1 || at == list.selected))
        list.selected = -1;
    InvalidateRect(hwnd, nullptr, FALSE);
}

void EnsureVisible(HWND hwnd, ListView& list, int index) {
    if (index < 0 || index >= Count(hwnd, list))
        return;
    int top = index * kRowHeight, room = RowsHeight(hwnd);
    if (top < list.scroll)
        list.scroll = top;
    else if (top + kRowHeight > list.scroll + room)
        list.scroll = top + kRowHeight - room;
    Changed(hwnd, list);
}

// ------------------------------------------------------------ input

int RowAt(HWND hwnd, const ListView& list, int y) {
    int header = HeaderHeight(hwnd);
    if (y < header)
        return -1;
    int row = (y - header + list.scroll) / kRowHeight;
    return row < Count(hwnd, list) ? row : -1;
}

void Press(HWND hwnd, ListView& list, int y) {
    SetFocus(hwnd);
    list.down = true;
    list.dragging = false;
    list.downY = y;
    list.downScroll = list.scroll;
}

void Drag(HWND hwnd, ListView& list, int y) {
    if (!list.down)
        return;
    if (!list.dragging && MaxScroll(hwnd, list) && std::abs(y - list.downY) > kDragStart)
        list.dragging = true;
    if (!list.dragging)
        return;
    list.scroll = list.downScroll - (y - list.downY);
    Changed(hwnd, list);
    UpdateWindow(hwnd);
}

void Release(HWND hwnd, ListView& list, int y) {
    if (!list.down)
        return;
    list.down = false;
    if (list.dragging || y < HeaderHeight(hwnd))
        return;
    list.selected = RowAt(hwnd, list, y);
    InvalidateRect(hwnd, nullptr, FALSE);
}

void Step(HWND hwnd, ListView& list, int direction) {
    int count = Count(hwnd, list);
    if (!count)
        return;
    list.selected = std::clamp(list.selected < 0 ? 0 : list.selected + direction, 0, count - 1);
    EnsureVisible(hwnd, list, list.selected);
}

LRESULT Handle(HWND hwnd, ListView& list, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* item = reinterpret_cast<LVITEMW*>(lParam);
    int y = static_cast<SHORT>(HIWORD(lParam));
    switch (message) {
    case WM_PAINT:
        Paint(hwnd, list);
        return 0;
    case WM_SIZE:
        Changed(hwnd, list);
        return 0;
    case WM_SETFONT:
        list.font = reinterpret_cast<HFONT>(wParam);
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(list.font);
    case WM_LBUTTONDOWN:
        Press(hwnd, list, y);
        return 0;
    case WM_MOUSEMOVE:
        Drag(hwnd, list, y);
        return 0;
    case WM_LBUTTONUP:
        Release(hwnd, list, y);
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_DOWN || wParam == VK_UP)
            Step(hwnd, list, wParam == VK_DOWN ? 1 : -1);
        return 0;
    case LVM_INSERTCOLUMNW:
        return InsertColumn(hwnd, list, wParam, reinterpret_cast<const LVCOLUMNW*>(lParam));
    case LVM_GETCOLUMNWIDTH:
        return wParam < list.columns.size() ? list.columns[wParam].width : 0;
    case LVM_SETCOLUMNWIDTH:
        if (wParam >= list.columns.size())
            return FALSE;
        list.columns[wParam].width = std::max(0, static_cast<int>(lParam));
        Changed(hwnd, list);
        return TRUE;
    case LVM_INSERTITEMW:
        return InsertItem(hwnd, list, item);
    case LVM_SETITEMTEXTW:
        return SetItemText(hwnd, list, wParam, item);
    case LVM_GETITEMTEXTW:
        return GetItemText(hwnd, list, wParam, item);
    case LVM_GETITEMCOUNT:
        return Count(hwnd, list);
    case LVM_SETITEMCOUNT:
        if (OwnerData(hwnd)) {
            list.ownerCount = static_cast<int>(std::min<WPARAM>(wParam, 100000000));
            if (list.selected >= list.ownerCount)
                list.selected = -1;
            Changed(hwnd, list);
        }
        return TRUE;
    case LVM_DELETEITEM:
        return DeleteItem(hwnd, list, wParam);
    case LVM_DELETEALLITEMS:
        DeleteAll(hwnd, list);
        return TRUE;
    case LVM_SETIMAGELIST:
        return SetImageList(hwnd, list, wParam, reinterpret_cast<HIMAGELIST>(lParam));
    case LVM_GETIMAGELIST:
        return wParam <= LVSIL_STATE ? reinterpret_cast<LRESULT>(list.images[wParam]) : 0;
    case LVM_GETNEXTITEM:
        return NextItem(hwnd, list, static_cast<int>(wParam), static_cast<UINT>(lParam));
    case LVM_GETITEMSTATE:
        return static_cast<int>(wParam) == list.selected && list.selected >= 0
                   ? (LVIS_SELECTED | LVIS_FOCUSED) & static_cast<UINT>(lParam)
                   : 0;
    case LVM_SETITEMSTATE:
        SetItemState(hwnd, list, wParam, item);
        return TRUE;
    case LVM_GETSELECTEDCOUNT:
        return list.selected >= 0 ? 1 : 0;
    case LVM_ENSUREVISIBLE:
        EnsureVisible(hwnd, list, static_cast<int>(wParam));
        return TRUE;
    case LVM_GETTOPINDEX:
        return list.scroll / kRowHeight;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace

LRESULT CALLBACK ListViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        States().Make(hwnd);
        return 0;
    case WM_DESTROY:
        States().Drop(hwnd);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    }
    ListView* list = States().Find(hwnd);
    return list ? Handle(hwnd, *list, message, wParam, lParam)
                : DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace platform::controls
