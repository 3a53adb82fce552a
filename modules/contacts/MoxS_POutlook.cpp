#include "MoxS_POutlook.h"

#include <cstring>
#include <string>

#include <platform/intl.h>
#include <platform/kernel.h>
#include <platform/poom.h>
#include <platform/wstr.h>

#include "Mox_Module.h"

namespace {

constexpr DWORD kControlStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP;
constexpr size_t kRestrictionLength = 1024;

HINSTANCE g_hLibrary = nullptr;
MoxS_POutlook* g_pPOutlook = nullptr;

template <typename T> void ReleaseAndClear(T*& object) {
    if (object)
        object->Release();
    object = nullptr;
}

// One logon to Pocket Outlook on the calling thread, from COM up to the
// contact collection; everything obtained is given back on destruction.
class ContactSession {
public:
    ContactSession() {
        m_bCom = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        m_bOpen = m_bCom && Open();
    }
    ~ContactSession() {
        ReleaseAndClear(m_pItems);
        ReleaseAndClear(m_pFolder);
        if (m_bLoggedOn)
            m_pApp->Logoff();
        ReleaseAndClear(m_pApp);
        if (m_bCom)
            CoUninitialize();
    }
    ContactSession(const ContactSession&) = delete;
    ContactSession& operator=(const ContactSession&) = delete;

    bool IsOpen() const { return m_bOpen; }
    IPOutlookItemCollection* Items() const { return m_pItems; }

private:
    bool Open() {
        CLSID application{};
        if (FAILED(CLSIDFromProgID(u"PocketOutlook.Application", &application)))
            return false;
        void* app = nullptr;
        if (FAILED(CoCreateInstance(application, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp,
                                    &app)) ||
            !app)
            return false;
        m_pApp = static_cast<IPOutlookApp*>(app);
        if (FAILED(m_pApp->Logon(0)))
            return false;
        m_bLoggedOn = true;
        if (FAILED(m_pApp->GetDefaultFolder(olFolderContacts, &m_pFolder)) || !m_pFolder)
            return false;
        return SUCCEEDED(m_pFolder->get_Items(&m_pItems)) && m_pItems;
    }

    bool m_bCom = false;
    bool m_bOpen = false;
    bool m_bLoggedOn = false;
    IPOutlookApp* m_pApp = nullptr;
    IFolder* m_pFolder = nullptr;
    IPOutlookItemCollection* m_pItems = nullptr;
};

// `text` into the `size`-character field `field`, terminated: whole when it
// fits, else cut after the last whole character that leaves room for "…". A
// name from someone's address book may be of any length.
void CopyShown(WCHAR* field, size_t size, const std::u16string& text) {
    if (text.size() < size) {
        std::memcpy(field, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
        return;
    }
    const WCHAR* start = text.c_str();
    const WCHAR* end = start;
    for (const WCHAR* next = CharNextW(end); next != end && size_t(next - start) <= size - 2;
         next = CharNextW(next))
        end = next;
    std::memcpy(field, start, size_t(end - start) * sizeof(WCHAR));
    field[end - start] = u'\u2026';
    field[end - start + 1] = 0;
}

std::u16string TextOf(BSTR text) {
    return text ? std::u16string(text) : std::u16string();
}

// "<first> <last>" of the item, into `name`; false when it cannot be read.
bool ReadName(IDispatch* item, WCHAR* name, size_t size) {
    void* object = nullptr;
    if (FAILED(item->QueryInterface(IID_IContact, &object)) || !object)
        return false;
    auto* contact = static_cast<IContact*>(object);
    BSTR first = nullptr;
    BSTR last = nullptr;
    bool read =
        SUCCEEDED(contact->get_FirstName(&first)) && SUCCEEDED(contact->get_LastName(&last));
    if (read)
        CopyShown(name, size, TextOf(first) + u" " + TextOf(last));
    SysFreeString(first);
    SysFreeString(last);
    contact->Release();
    return read;
}

// Makes the application object once, so that the platform starts reading
// the address book now and the first call finds it read.
void OpenAddressBook() {
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)))
        return;
    CLSID application{};
    void* app = nullptr;
    if (SUCCEEDED(CLSIDFromProgID(u"PocketOutlook.Application", &application)) &&
        SUCCEEDED(
            CoCreateInstance(application, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp, &app)) &&
        app)
        static_cast<IPOutlookApp*>(app)->Release();
    CoUninitialize();
}

} // namespace

MoxS_POutlook::MoxS_POutlook(Mox_Base* parent)
    : Mox_Application(parent), m_hStatus(nullptr), m_hRefresh(nullptr) {
    SetIdentity("POutlookImport", "4.0.2.4-1", MOX_KIND_APPLICATION);
    cmd(MOX_TK_SET_TITLE, const_cast<char*>(GetName()));
    Mox_Application::ThemeSwitch(nullptr);
    OpenAddressBook();
}

long MoxS_POutlook::cmd(long code, void* data) {
    if (code == MOX_CONTACTS_FIND_NAME) {
        // Calls, messages and screens ask on threads of their own: each
        // thread's answer lies in a buffer of its own, valid until that
        // thread's next lookup, so that one lookup never rewrites a name
        // another thread is reading.
        thread_local WCHAR name[kNameLength + 1];
        return reinterpret_cast<long>(PocketO_Find(static_cast<const WCHAR*>(data), name));
    }
    return Mox_Application::cmd(code, data);
}

// The number goes inside the quoted value of the restriction, so a number
// holding a quote, which could end that value early, is never looked up.
const WCHAR* MoxS_POutlook::PocketO_Find(const WCHAR* number, WCHAR* result) {
    if (!number || !result || wcschr(number, u'"'))
        return nullptr;
    ContactSession session;
    if (!session.IsOpen())
        return nullptr;
    WCHAR restriction[kRestrictionLength] = {};
    int length =
        swprintf(restriction, kRestrictionLength, u"[MobileTelephoneNumber] = \"%s\"", number);
    if (length < 0 || size_t(length) >= kRestrictionLength - 1)
        return nullptr; // cut short, it would no longer be the number asked for
    IDispatch* item = nullptr;
    if (FAILED(session.Items()->Find(restriction, &item)) || !item)
        return nullptr;
    WCHAR name[kNameLength + 1] = {};
    bool found = ReadName(item, name, kNameLength + 1);
    item->Release();
    if (!found)
        return nullptr;
    std::memcpy(result, name, sizeof name);
    return result;
}

long MoxS_POutlook::PocketO_Inport() {
    ContactSession session;
    if (!session.IsOpen())
        return 0;
    int count = 0;
    if (FAILED(session.Items()->get_Count(&count)))
        return 0;
    for (int i = 1; i <= count; ++i) {
        IDispatch* item = nullptr;
        if (FAILED(session.Items()->Item(i, &item)) || !item)
            return 0;
        item->Release();
    }
    WCHAR status[64] = {};
    swprintf(status, 64, TranslateTextW(u"%d Contatti inportati"), count);
    if (m_hStatus)
        SetWindowTextW(m_hStatus, status);
    return 1;
}

void MoxS_POutlook::TapButton(long id, long) {
    if (id == kRefreshId)
        PocketO_Inport();
}

void MoxS_POutlook::WndCreate(HWND hwnd) {
    m_hWnd = hwnd;
    if (!hwnd)
        return;
    m_hStatus = CreateWindowExW(0, u"EDIT", TranslateTextW(u"Modulo non attivato"), kControlStyle,
                                50, 20, 150, 20, hwnd, reinterpret_cast<HMENU>(long(kStatusId)),
                                g_hLibrary, nullptr);
    m_hRefresh =
        CreateWindowExW(0, u"BUTTON", TranslateTextW(u"Refresh"), kControlStyle, 100, 50, 100, 20,
                        hwnd, reinterpret_cast<HMENU>(long(kRefreshId)), g_hLibrary, nullptr);
}

MOX_PLUGIN_WITH_HANDLE(MoxS_POutlook, g_pPOutlook, g_hLibrary)
