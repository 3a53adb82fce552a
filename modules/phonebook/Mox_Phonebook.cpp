#include "Mox_Phonebook.h"

#include <platform/controls.h>
#include <platform/intl.h>
#include <platform/kernel.h>
#include <platform/resources.h>

#include "CNbListView.h"
#include "Mox_Module.h"

namespace {

constexpr DWORD kListStyle =
    WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_AUTOARRANGE | LVS_OWNERDATA;
constexpr int kIconResource = 101;
constexpr CNbListView::Column kColumns[] = {{u"Nome", 75}, {u"Cognome", 80}, {u"Info", 60}};

HINSTANCE g_hLibrary = nullptr;

} // namespace

// The library's one phonebook, also what the window procedure forwards to.
extern "C" Mox_Phonebook* PhoneBook;
Mox_Phonebook* PhoneBook = nullptr;

Mox_Phonebook::Mox_Phonebook(Mox_Base* parent) : Mox_Application(parent), m_hList(nullptr) {
    SetIdentity("Phonebook", "4.0.3.6-0", MOX_KIND_APPLICATION);
    cmd(MOX_TK_SET_TITLE, const_cast<char*>(GetName()));
    Mox_Application::ThemeSwitch(nullptr);
    BuildMenu();
}

void Mox_Phonebook::BuildMenu() {
    m_hMenu = CreatePopupMenu();
    if (!m_hMenu)
        return;
    AppendMenuW(m_hMenu, MF_STRING, MOX_PHONEBOOK_ADD_CONTACT,
                TranslateTextW(u"Aggiungi contatto"));
    AppendMenuW(m_hMenu, MF_STRING, MOX_PHONEBOOK_CLOSE, TranslateTextW(u"Chiudi applicazione"));
    AppendMenuW(m_hMenu, MF_STRING, MOX_PHONEBOOK_EXIT, TranslateTextW(u"Exit Vantor"));
}

void Mox_Phonebook::WndCreate(HWND hwnd) {
    m_hWnd = hwnd;
    if (hwnd)
        CreateList();
}

bool Mox_Phonebook::CreateList() {
    if (m_hList)
        return true;
    m_hList = CNbListView::Create(m_hWnd, kListId, g_hLibrary, 220, kListStyle);
    if (!m_hList)
        return false;
    HIMAGELIST images = ImageList_Create(16, 16, ILC_COLORDDB | ILC_MASK, 3, 0);
    if (images) {
        HICON icon = LoadIconW(g_hLibrary, MAKEINTRESOURCEW(kIconResource));
        if (icon)
            ImageList_AddIcon(images, icon);
        SendMessageW(m_hList, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images));
    }
    CNbListView::AddColumns(m_hList, kColumns);
    return true;
}

// "Chiudi applicazione" and "Exit Vantor" are left to the top bar and the
// tray menu, which own closing a screen and ending the program.
void Mox_Phonebook::TapButton(long id, long) {
    if (id == MOX_PHONEBOOK_ADD_CONTACT)
        OpenEditor();
}

void Mox_Phonebook::OpenEditor() {
    if (!m_pParent)
        return;
    auto* editor = reinterpret_cast<Mox_Base*>(
        m_pParent->cmd(MOX_CMD_FIND_OBJECT, const_cast<char*>("PhonebookView")));
    if (!editor)
        return;
    Hide();
    editor->cmd(MOX_TK_SHOW, nullptr);
}

MOX_PLUGIN_WITH_HANDLE(Mox_Phonebook, PhoneBook, g_hLibrary)
