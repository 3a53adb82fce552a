#include "PhonebookCards.h"

#include <platform/kernel.h>
#include <platform/poom.h>

namespace {

template <typename T> void ReleaseAndClear(T*& object) {
    if (object)
        object->Release();
    object = nullptr;
}

std::u16string Take(BSTR text) {
    std::u16string out = text ? std::u16string(text, SysStringLen(text)) : std::u16string();
    SysFreeString(text);
    return out;
}

} // namespace

PhonebookCards::PhonebookCards() = default;

PhonebookCards::~PhonebookCards() {
    Close();
    if (m_pApp) {
        m_pApp->Logoff();
        ReleaseAndClear(m_pApp);
    }
    if (m_bCom)
        CoUninitialize();
}

bool PhonebookCards::Open() {
    if (m_pApp)
        return true;
    if (!m_bCom)
        m_bCom = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    if (!m_bCom)
        return false;
    CLSID application{};
    void* app = nullptr;
    if (FAILED(CLSIDFromProgID(u"PocketOutlook.Application", &application)) ||
        FAILED(
            CoCreateInstance(application, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp, &app)) ||
        !app)
        return false;
    m_pApp = static_cast<IPOutlookApp*>(app);
    return true;
}

void PhonebookCards::Close() {
    ReleaseAndClear(m_pCached);
    m_cachedRow = -1;
    ReleaseAndClear(m_pItems);
    m_count = 0;
}

// Each logon sees the book as last read, so a changed book shows at the
// next refresh.
bool PhonebookCards::Refresh() {
    Close();
    if (!Open() || FAILED(m_pApp->Logon(0)))
        return false;
    IFolder* folder = nullptr;
    if (FAILED(m_pApp->GetDefaultFolder(olFolderContacts, &folder)) || !folder)
        return false;
    HRESULT got = folder->get_Items(&m_pItems);
    folder->Release();
    int count = 0;
    if (FAILED(got) || !m_pItems || FAILED(m_pItems->get_Count(&count)) ||
        FAILED(m_pItems->Sort(const_cast<BSTR>(u"[LastName]"), VARIANT_FALSE))) {
        ReleaseAndClear(m_pItems);
        return false;
    }
    m_count = count;
    return true;
}

IContact* PhonebookCards::ContactAt(int row) {
    if (row == m_cachedRow)
        return m_pCached;
    if (!m_pItems || row < 0 || row >= m_count)
        return nullptr;
    IDispatch* item = nullptr;
    if (FAILED(m_pItems->Item(row + 1, &item)) || !item)
        return nullptr;
    void* contact = nullptr;
    HRESULT asked = item->QueryInterface(IID_IContact, &contact);
    item->Release();
    if (FAILED(asked) || !contact)
        return nullptr;
    ReleaseAndClear(m_pCached);
    m_pCached = static_cast<IContact*>(contact);
    m_cachedRow = row;
    return m_pCached;
}

std::u16string PhonebookCards::Cell(int row, int column) {
    IContact* contact = ContactAt(row);
    if (!contact)
        return {};
    BSTR text = nullptr;
    HRESULT read = E_INVALIDARG;
    switch (column) {
    case kFirstName:
        read = contact->get_FirstName(&text);
        break;
    case kLastName:
        read = contact->get_LastName(&text);
        break;
    case kMobile:
        read = contact->get_MobileTelephoneNumber(&text);
        break;
    }
    return SUCCEEDED(read) ? Take(text) : std::u16string();
}

std::vector<std::u16string> PhonebookCards::Numbers(int row) {
    std::vector<std::u16string> numbers;
    IContact* contact = ContactAt(row);
    int count = 0;
    if (!contact || FAILED(contact->get_TelephoneNumberCount(&count)))
        return numbers;
    for (int i = 1; i <= count; ++i) {
        BSTR number = nullptr;
        if (SUCCEEDED(contact->TelephoneNumber(i, &number)))
            numbers.push_back(Take(number));
    }
    return numbers;
}
