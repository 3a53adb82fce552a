// The application, its contacts folder, the item collection and the
// contact items. Each object keeps what it needs alive itself (a collection
// and its items share one immutable index), so objects may be released in
// any order and used from any thread.
#include "poom/objects.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

#include "platform/kernel.h"
#include "poom/restriction.h"
#include "poom/source.h"

namespace platform {
namespace {

// How long a lookup waits for the first reading of an address book that was
// just configured: it begins when the application object is made, so only
// a call that comes at once waits at all.
constexpr std::chrono::milliseconds kFirstReading{3000};

// Reference counting shared by every object; `Interface` names the
// object's own interface, which QueryInterface also answers for IUnknown
// and IDispatch.
template <typename Interface> class Object : public Interface {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IDispatch) ||
            IsEqualGUID(iid, OwnId())) {
            AddRef();
            *object = static_cast<Interface*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_references; }
    ULONG Release() override {
        const ULONG left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    virtual ~Object() = default;
    virtual const IID& OwnId() const = 0;

private:
    std::atomic<ULONG> m_references{1};
};

HRESULT CopyText(const std::u16string& text, BSTR* out) {
    if (!out)
        return E_POINTER;
    *out = SysAllocStringLen(text.data(), UINT(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

class ContactItem final : public Object<IContact> {
public:
    ContactItem(std::shared_ptr<const ContactIndex> index, size_t card)
        : m_index(std::move(index)), m_card(card) {}

    HRESULT get_FirstName(BSTR* text) override {
        return CopyText(m_index->FirstName(m_card), text);
    }
    HRESULT get_LastName(BSTR* text) override { return CopyText(m_index->LastName(m_card), text); }
    HRESULT get_MobileTelephoneNumber(BSTR* text) override {
        return CopyText(m_index->Mobile(m_card), text);
    }
    HRESULT get_TelephoneNumberCount(int* count) override {
        if (!count)
            return E_POINTER;
        *count = int(m_index->NumberCount(m_card));
        return S_OK;
    }
    HRESULT TelephoneNumber(int index, BSTR* text) override {
        if (!text)
            return E_POINTER;
        *text = nullptr;
        if (index < 1 || size_t(index) > m_index->NumberCount(m_card))
            return E_INVALIDARG;
        return CopyText(m_index->Number(m_card, size_t(index) - 1), text);
    }

private:
    const IID& OwnId() const override { return IID_IContact; }

    std::shared_ptr<const ContactIndex> m_index;
    size_t m_card;
};

class ItemCollection final : public Object<IPOutlookItemCollection> {
public:
    explicit ItemCollection(std::shared_ptr<const ContactIndex> index)
        : m_index(std::move(index)) {}

    HRESULT get_Count(int* count) override;
    HRESULT Item(int index, IDispatch** item) override;
    HRESULT Find(BSTR restriction, IDispatch** item) override;
    HRESULT Sort(BSTR property, VARIANT_BOOL descending) override;

private:
    const IID& OwnId() const override { return IID_IPOutlookItemCollection; }
    IDispatch* NewItem(size_t card) const { return new ContactItem(m_index, card); }
    size_t CardAt(size_t position) const;

    std::shared_ptr<const ContactIndex> m_index;
    // The sorted order, which the index keeps; null for source order. Sort
    // may run on one thread while Item runs on another.
    std::atomic<const std::vector<uint32_t>*> m_order{nullptr};
    std::atomic<bool> m_descending{false};
};

HRESULT ItemCollection::Sort(BSTR property, VARIANT_BOOL descending) {
    const std::u16string_view name = property ? std::u16string_view(property) : u"";
    ContactIndex::Order order;
    if (name == u"[LastName]")
        order = ContactIndex::Order::ByLastName;
    else if (name == u"[FirstName]")
        order = ContactIndex::Order::ByFirstName;
    else
        return E_INVALIDARG;
    m_descending = descending != VARIANT_FALSE;
    m_order = &m_index->Sorted(order);
    return S_OK;
}

size_t ItemCollection::CardAt(size_t position) const {
    const std::vector<uint32_t>* order = m_order;
    if (!order)
        return position;
    return (*order)[m_descending ? order->size() - 1 - position : position];
}

HRESULT ItemCollection::get_Count(int* count) {
    if (!count)
        return E_POINTER;
    *count = int(m_index->Count());
    return S_OK;
}

HRESULT ItemCollection::Item(int index, IDispatch** item) {
    if (!item)
        return E_POINTER;
    *item = nullptr;
    if (index < 1 || size_t(index) > m_index->Count())
        return E_INVALIDARG;
    *item = NewItem(CardAt(size_t(index) - 1));
    return S_OK;
}

HRESULT ItemCollection::Find(BSTR restriction, IDispatch** item) {
    if (!item)
        return E_POINTER;
    *item = nullptr;
    // Read up to the terminator, not by the BSTR's length: callers build the
    // restriction in a plain buffer and pass that.
    std::optional<std::u16string> number =
        MobileNumberOf(restriction ? std::u16string_view(restriction) : std::u16string_view());
    if (!number)
        return E_INVALIDARG;
    if (std::optional<size_t> card = m_index->Find(*number))
        *item = NewItem(*card);
    return S_OK;
}

class ContactsFolder final : public Object<IFolder> {
public:
    // The collection holds the source as it is at this call.
    HRESULT get_Items(IPOutlookItemCollection** items) override {
        if (!items)
            return E_POINTER;
        *items = nullptr;
        HRESULT error = S_OK;
        std::shared_ptr<const ContactIndex> index = CurrentContacts(error, kFirstReading);
        if (!index)
            return error;
        *items = new ItemCollection(std::move(index));
        return S_OK;
    }

private:
    const IID& OwnId() const override { return IID_IFolder; }
};

class Application final : public Object<IPOutlookApp> {
public:
    HRESULT Logon(long) override {
        HRESULT error = S_OK;
        const bool readable = CurrentContacts(error, kFirstReading) != nullptr;
        m_loggedOn = readable;
        return readable ? S_OK : error;
    }
    HRESULT Logoff() override {
        m_loggedOn = false;
        return S_OK;
    }
    HRESULT GetDefaultFolder(int folderId, IFolder** folder) override {
        if (!folder)
            return E_POINTER;
        *folder = nullptr;
        if (folderId != olFolderContacts)
            return E_INVALIDARG;
        if (!m_loggedOn)
            return E_FAIL;
        *folder = new ContactsFolder;
        return S_OK;
    }

private:
    const IID& OwnId() const override { return IID_IPOutlookApp; }

    std::atomic<bool> m_loggedOn{false};
};

} // namespace

IPOutlookApp* NewApplication() {
    OpenContacts();
    return new Application;
}

} // namespace platform
