#include "Mox_Phonebook.h"

#include <platform/controls.h>
#include <platform/intl.h>
#include <platform/kernel.h>
#include <platform/resources.h>

#include "CNbDial.h"
#include "CNbListView.h"
#include "Mox_Module.h"
#include "PhonebookCards.h"

namespace {

constexpr DWORD kListStyle =
    WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_AUTOARRANGE | LVS_OWNERDATA;
constexpr int kIconResource = 101;
// Info holds a whole international number; the names share what is left.
constexpr CNbListView::Column kColumns[] = {{u"Nome", 60}, {u"Cognome", 68}, {u"Info", 108}};
constexpr int kRowImage = 0;
// The menu of a card's numbers: its items are the numbers' places plus one.
constexpr UINT kNumberMenuFlags = TPM_RETURNCMD | TPM_NONOTIFY;
constexpr int kNumberMenuX = 30;
constexpr int kNumberMenuY = 60;

HINSTANCE g_hLibrary = nullptr;

} // namespace

// The library's one phonebook, also what the window procedure forwards to.
extern "C" Mox_Phonebook* PhoneBook;
Mox_Phonebook* PhoneBook = nullptr;

Mox_Phonebook::Mox_Phonebook(Mox_Base* parent)
    : Mox_Application(parent), m_hList(nullptr), m_pCards(std::make_unique<PhonebookCards>()) {
    SetIdentity("Phonebook", "4.0.3.6-0", MOX_KIND_APPLICATION);
    cmd(MOX_TK_SET_TITLE, const_cast<char*>(GetName()));
    Mox_Application::ThemeSwitch(nullptr);
    BuildMenu();
}

Mox_Phonebook::~Mox_Phonebook() = default;

void Mox_Phonebook::BuildMenu() {
    m_hMenu = CreatePopupMenu();
    if (!m_hMenu)
        return;
    AppendMenuW(m_hMenu, MF_STRING, MOX_PHONEBOOK_CALL, TranslateTextW(u"Chiama"));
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

// The book is read again each time the list comes to the front, so it
// shows the cards as they are then.
long Mox_Phonebook::cmd(long code, void* data) {
    if (code == MOX_TK_SHOW)
        ShowCards();
    return Mox_Application::cmd(code, data);
}

void Mox_Phonebook::ShowCards() {
    if (!m_hList)
        return;
    if (!m_pCards->Refresh())
        OutputDebugStringW(u"vantor: the phonebook cannot read the address book\n");
    SendMessageW(m_hList, LVM_SETITEMCOUNT, WPARAM(m_pCards->Count()), 0);
    InvalidateRect(m_hList, nullptr, FALSE);
}

LRESULT Mox_Phonebook::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NOTIFY && lParam &&
        reinterpret_cast<const NMHDR*>(lParam)->code == LVN_GETDISPINFOW)
        return GiveCell(lParam);
    return Mox_Application::WndProc(hwnd, msg, wParam, lParam);
}

LRESULT Mox_Phonebook::GiveCell(LPARAM info) {
    LVITEMW& item = reinterpret_cast<NMLVDISPINFOW*>(info)->item;
    if (item.mask & LVIF_IMAGE)
        item.iImage = kRowImage;
    if (!(item.mask & LVIF_TEXT) || !item.pszText || item.cchTextMax <= 0)
        return 0;
    const std::u16string text = m_pCards->Cell(item.iItem, item.iSubItem);
    const size_t room = size_t(item.cchTextMax) - 1;
    const size_t length = text.size() < room ? text.size() : room;
    text.copy(item.pszText, length);
    item.pszText[length] = 0;
    return 0;
}

// "Chiama" is offered only while a card is selected.
void Mox_Phonebook::TapMenu(long x, long y) {
    if (m_hMenu)
        EnableMenuItem(m_hMenu, MOX_PHONEBOOK_CALL,
                       MF_BYCOMMAND | (SelectedRow() >= 0 ? MF_ENABLED : MF_GRAYED));
    Mox_Application::TapMenu(x, y);
}

// "Chiudi applicazione" and "Exit Vantor" are left to the top bar and the
// tray menu, which own closing a screen and ending the program.
void Mox_Phonebook::TapButton(long id, long) {
    if (id == MOX_PHONEBOOK_ADD_CONTACT)
        OpenEditor();
    else if (id == MOX_PHONEBOOK_CALL)
        CallSelected();
}

int Mox_Phonebook::SelectedRow() const {
    if (!m_hList)
        return -1;
    return int(SendMessageW(m_hList, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
}

void Mox_Phonebook::CallSelected() {
    const int row = SelectedRow();
    if (row < 0)
        return;
    const std::vector<std::u16string> numbers = m_pCards->Numbers(row);
    if (numbers.empty()) {
        MessageBoxW(m_hWnd, TranslateTextW(u"Il contatto non ha numeri di telefono"), u"Vantor",
                    MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    const std::u16string number = numbers.size() == 1 ? numbers.front() : ChooseNumber(numbers);
    if (!number.empty())
        CNbDial::Call(m_pParent, m_hWnd, number.c_str());
}

// A pop-up menu of the card's numbers; the one picked, or empty.
std::u16string Mox_Phonebook::ChooseNumber(const std::vector<std::u16string>& numbers) {
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return {};
    for (size_t i = 0; i < numbers.size(); ++i)
        AppendMenuW(menu, MF_STRING, UINT_PTR(i + 1), numbers[i].c_str());
    const int picked =
        TrackPopupMenuEx(menu, kNumberMenuFlags, kNumberMenuX, kNumberMenuY, m_hWnd, nullptr);
    DestroyMenu(menu);
    if (picked < 1 || size_t(picked) > numbers.size())
        return {};
    return numbers[size_t(picked) - 1];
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
