#include "MoxA_Plugins.h"

#include <cstring>

#include <platform/controls.h>
#include <platform/kernel.h>
#include <platform/resources.h>
#include <platform/wstr.h>

#include "CNbListView.h"
#include "Mox_Module.h"

namespace {

constexpr DWORD kListStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT;
// Picture index in the image list -> icon of the library; room for more.
constexpr int kPictureCapacity = 6;
constexpr int kPictureIcons[] = {105, 107, 108};

constexpr CNbListView::Column kColumns[] = {
    {u"Idx", 40}, {u"Nome", 100}, {u"Ver.", 60}, {u"S", 10}};

HINSTANCE g_hLibrary = nullptr;
MoxA_Plugins* g_pPlugins = nullptr;

} // namespace

MoxA_Plugins::MoxA_Plugins(Mox_Base* parent)
    : Mox_Application(parent), m_hList(nullptr), m_hImageList(nullptr) {
    SetIdentity("PluginList", "4.0.1.1-0", MOX_KIND_APPLICATION);
    cmd(MOX_TK_SET_TITLE, const_cast<char*>(GetName()));
}

// The list ignores every event, theme changes included.
void MoxA_Plugins::Event(long, void*, Mox_Base*) {
}

void MoxA_Plugins::WndCreate(HWND hwnd) {
    m_hWnd = hwnd;
    if (!hwnd)
        return;
    if (CreateList())
        FindTheButton(0, 0, 0);
}

bool MoxA_Plugins::CreateList() {
    m_hList = CNbListView::Create(m_hWnd, kListId, g_hLibrary, 240, kListStyle);
    if (!m_hList)
        return false;
    m_hImageList = CNbListView::SetIcons(m_hList, g_hLibrary, kPictureIcons, kPictureCapacity);
    CNbListView::AddColumns(m_hList, kColumns);
    return true;
}

void MoxA_Plugins::FindTheButton(long, long, long) {
    if (!m_hList || !m_pParent)
        return;
    SendMessageW(m_hList, LVM_DELETEALLITEMS, 0, 0);
    long count = m_pParent->cmd(MOX_CMD_OBJECT_COUNT, nullptr);
    auto** objects = reinterpret_cast<Mox_Base**>(m_pParent->cmd(MOX_CMD_OBJECT_TABLE, nullptr));
    if (!objects)
        return;
    for (long i = 0; i < count; ++i)
        AddRow(int(i), objects[i]);
}

void MoxA_Plugins::AddRow(int index, Mox_Base* object) {
    if (!object)
        return;
    WCHAR number[kTextLength] = {};
    swprintf(number, kTextLength, u"%d", index);
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM | LVIF_STATE;
    item.iItem = index;
    item.pszText = number;
    item.cchTextMax = kTextLength;
    item.iImage = PictureOf(reinterpret_cast<long>(object->Features(8, nullptr)));
    LRESULT row = SendMessageW(m_hList, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    if (row < 0)
        return;
    SetSubItem(int(row), 1, object->GetName());
    SetSubItem(int(row), 2, object->GetVersion());
}

// At most 50 characters of the text.
void MoxA_Plugins::SetSubItem(int row, int column, const char* text) {
    char cut[kTextLength] = {};
    if (text)
        std::strncpy(cut, text, kTextLength - 1);
    WCHAR wide[kTextLength] = {};
    CharToTChar(wide, cut, int(sizeof wide));
    LVITEMW sub{};
    sub.iSubItem = column;
    sub.pszText = wide;
    SendMessageW(m_hList, LVM_SETITEMTEXTW, WPARAM(row), reinterpret_cast<LPARAM>(&sub));
}

int MoxA_Plugins::PictureOf(long kind) {
    switch (kind) {
    case MOX_KIND_APPLICATION:
        return 1;
    case MOX_KIND_ARCHIVE:
        return 2;
    default:
        return 0;
    }
}

MOX_PLUGIN_WITH_HANDLE(MoxA_Plugins, g_pPlugins, g_hLibrary)
