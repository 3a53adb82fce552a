#include "CNbListView.h"

#include <platform/intl.h>
#include <platform/resources.h>

namespace {

constexpr int kScreenWidth = 240;
constexpr int kIconSize = 16;

} // namespace

HWND CNbListView::Create(HWND parent, int id, HINSTANCE module, int height, DWORD style) {
    INITCOMMONCONTROLSEX init{sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&init);
    return CreateWindowExW(WS_EX_CLIENTEDGE, u"SysListView32", u"", style, 0, 0, kScreenWidth,
                           height, parent, reinterpret_cast<HMENU>(UINT_PTR(id)), module, nullptr);
}

HIMAGELIST CNbListView::SetIcons(HWND list, HINSTANCE module, std::span<const int> icons,
                                 int capacity) {
    HIMAGELIST images =
        ImageList_Create(kIconSize, kIconSize, ILC_COLORDDB | ILC_MASK, capacity, 0);
    if (!images)
        return nullptr;
    for (int icon : icons) {
        auto picture = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(icon), IMAGE_ICON,
                                                     kIconSize, kIconSize, LR_DEFAULTCOLOR));
        ImageList_AddIcon(images, picture);
        DestroyIcon(picture);
    }
    SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images));
    return images;
}

void CNbListView::AddColumns(HWND list, std::span<const Column> columns) {
    for (size_t i = 0; i < columns.size(); ++i) {
        LVCOLUMNW entry{};
        entry.mask = LVCF_TEXT | LVCF_WIDTH;
        entry.cx = columns[i].width;
        entry.pszText = const_cast<WCHAR*>(TranslateTextW(columns[i].text));
        SendMessageW(list, LVM_INSERTCOLUMNW, WPARAM(i), reinterpret_cast<LPARAM>(&entry));
    }
}
