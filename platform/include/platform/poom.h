// The contacts object model of the handheld ("PocketOutlook.Application"):
// the COM entry points that reach it and the interfaces of the application,
// its contacts folder, the item collection and the contact item. Read only.
//
// On Linux the contacts come from vCard files (2.1, 3.0 and 4.0): the files
// and folders of .vcf files (sub-folders included, as vdirsyncer and khard
// keep them) named by VANTOR_CONTACTS, separated by ':', by default
// $XDG_DATA_HOME/vantor/contacts.vcf (~/.local/share/vantor/contacts.vcf).
// They are read into an index on a thread of their own when the application
// object is first made, and again whenever they change; lookups probe it.
// The platform keeps no class registry, so the program id is resolved here.
#pragma once

#include "platform/types.h"

// ---------------------------------------------------------------- class and interface ids

typedef const OLECHAR* LPCOLESTR;

#ifndef VARIANT_TRUE
typedef short VARIANT_BOOL;
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)
#endif

extern const IID IID_IUnknown;
extern const IID IID_IDispatch;
extern const IID IID_IPOutlookApp; // {05058F22-20BE-11D2-8F18-0000F87A4335}
extern const IID IID_IFolder;
extern const IID IID_IPOutlookItemCollection;
extern const IID IID_IContact;
// The class that "PocketOutlook.Application" names.
extern const CLSID CLSID_Application;

// ---------------------------------------------------------------- results
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110L)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154L)
#define CO_E_NOTINITIALIZED ((HRESULT)0x800401F0L)
#define CO_E_CLASSSTRING ((HRESULT)0x800401F3L)
#define RPC_E_CHANGED_MODE ((HRESULT)0x80010106L)
#ifndef HRESULT_FROM_WIN32
#define HRESULT_FROM_WIN32(x)                                                                      \
    ((HRESULT)(x) <= 0 ? (HRESULT)(x) : (HRESULT)(((x)&0x0000FFFF) | (7 << 16) | 0x80000000))
#endif

// ---------------------------------------------------------------- COM entry points
#define COINIT_MULTITHREADED 0x0
#define COINIT_APARTMENTTHREADED 0x2
#define CLSCTX_INPROC_SERVER 0x1

struct IUnknown;
typedef IUnknown* LPUNKNOWN;

// S_OK for the first call on a thread; S_FALSE (a success) for every later
// call in the same mode; RPC_E_CHANGED_MODE when the thread asked for the
// other mode before. Each success is balanced by one CoUninitialize.
HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit);
void CoUninitialize();
// "PocketOutlook.Application" (letter case ignored) gives CLSID_Application;
// any other id CO_E_CLASSSTRING. Needs no CoInitializeEx.
HRESULT CLSIDFromProgID(LPCOLESTR progId, LPCLSID clsid);
// The calling thread must have called CoInitializeEx. `object` is null
// after a failure.
HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid,
                         LPVOID* object);

// ---------------------------------------------------------------- interfaces
// Every object starts with one reference, held by whoever received it; the
// last Release frees it. Objects handed out by an object stay valid after
// the one that made them is released.
struct IUnknown {
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

// The automation base of the items a collection hands out; ask it for the
// item's own interface (IID_IContact) with QueryInterface.
struct IDispatch : IUnknown {
protected:
    ~IDispatch() = default;
};

// Texts come back as BSTRs allocated for the caller, who frees them with
// SysFreeString. An empty property is an empty text, never null. Names come
// without control characters and bidirectional overrides.
struct IContact : IDispatch {
    virtual HRESULT get_FirstName(BSTR* text) = 0;
    virtual HRESULT get_LastName(BSTR* text) = 0;
    virtual HRESULT get_MobileTelephoneNumber(BSTR* text) = 0;
    // Every telephone number of the contact, mobiles and others, in the order
    // its card gives them, as written.
    virtual HRESULT get_TelephoneNumberCount(int* count) = 0;
    // Counts from 1; E_INVALIDARG outside 1..count.
    virtual HRESULT TelephoneNumber(int index, BSTR* text) = 0;

protected:
    ~IContact() = default;
};

// The contacts in source order (a folder's files by name, the cards of a
// file as written). A collection shows the contacts as they were when it
// was obtained; a later get_Items sees the source as it is then.
struct IPOutlookItemCollection : IDispatch {
    virtual HRESULT get_Count(int* count) = 0;
    // Counts from 1; E_INVALIDARG outside 1..count.
    virtual HRESULT Item(int index, IDispatch** item) = 0;
    // `restriction` is `[MobileTelephoneNumber] = "<number>"`, a BSTR or any
    // NUL-terminated text. The number is looked up among every number of
    // every contact: the first contact that has it as a mobile, else the
    // first that has it otherwise. Numbers compare as numbers (punctuation
    // left out; national and international forms alike in the home region,
    // VANTOR_REGION or the locale's), or character for character when
    // VANTOR_MATCH is "exact"; a number of fewer than six digits matches
    // nothing. No match: S_OK and a null item. A restriction of any other
    // form: E_INVALIDARG and a null item.
    virtual HRESULT Find(BSTR restriction, IDispatch** item) = 0;
    // Puts the collection in the order of `property`, "[LastName]" (ties by
    // first name) or "[FirstName]" (ties by last name), then source order;
    // letter case and accents aside. Item counts in that order from then on.
    // Any other property: E_INVALIDARG and the order stays. The order of an
    // address book is worked out once, at the first Sort of its reading.
    virtual HRESULT Sort(BSTR property, VARIANT_BOOL descending) = 0;

protected:
    ~IPOutlookItemCollection() = default;
};

struct IFolder : IDispatch {
    virtual HRESULT get_Items(IPOutlookItemCollection** items) = 0;

protected:
    ~IFolder() = default;
};

#define olFolderContacts 10

struct IPOutlookApp : IDispatch {
    // Opens the contacts as last read; fails when no address book can be
    // read, or when the first reading of a newly configured one takes more
    // than three seconds. `ownerWindow` is not used.
    virtual HRESULT Logon(long ownerWindow) = 0;
    virtual HRESULT Logoff() = 0;
    // Only olFolderContacts, and only while logged on.
    virtual HRESULT GetDefaultFolder(int folderId, IFolder** folder) = 0;

protected:
    ~IPOutlookApp() = default;
};
