// The COM entry points the contacts object model is reached through. The
// platform keeps no class registry: the one program id it knows,
// "PocketOutlook.Application", is resolved here.
#include "platform/kernel.h"
#include "platform/poom.h"
#include "poom/objects.h"

const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IPOutlookApp = {
    0x05058F22, 0x20BE, 0x11D2, {0x8F, 0x18, 0x00, 0x00, 0xF8, 0x7A, 0x43, 0x35}};
// The ids below are this platform's own: the system names them only
// through these symbols.
const IID IID_IFolder = {
    0xFD6A8521, 0xF00D, 0x4217, {0xBF, 0xD0, 0xFC, 0xE0, 0xC1, 0x76, 0x04, 0x60}};
const IID IID_IPOutlookItemCollection = {
    0x1AB7DC8E, 0x48ED, 0x45F7, {0xA2, 0x45, 0x37, 0xF7, 0xA0, 0xB0, 0x16, 0xC2}};
const IID IID_IContact = {
    0xEB2026B2, 0xC15E, 0x42E5, {0xB0, 0x3E, 0x44, 0xA0, 0x1C, 0xED, 0x8F, 0xAE}};
const CLSID CLSID_Application = {
    0xB808AB8B, 0x737D, 0x48B9, {0x83, 0x21, 0x59, 0xAA, 0x98, 0xC1, 0x0A, 0x76}};

namespace {

// Kept per thread: initialising one thread does not let another create objects.
struct ThreadCom {
    int initialised = 0;
    DWORD mode = 0;
};
thread_local ThreadCom t_com;

} // namespace

HRESULT CoInitializeEx(LPVOID, DWORD coInit) {
    if (coInit != COINIT_MULTITHREADED && coInit != COINIT_APARTMENTTHREADED)
        return E_INVALIDARG;
    // The mode is fixed only while the count is above zero; once every successful call has been
    // undone, the thread may choose the other one.
    if (t_com.initialised > 0 && t_com.mode != coInit)
        return RPC_E_CHANGED_MODE;
    t_com.mode = coInit;
    // The first call gives S_OK and the second S_FALSE, yet both raise the count, so both need a
    // CoUninitialize. The refusals above leave it alone.
    return t_com.initialised++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
    // A surplus call is ignored; a negative count would make the next CoInitializeEx return
    // S_FALSE.
    if (t_com.initialised > 0)
        --t_com.initialised;
}

HRESULT CLSIDFromProgID(LPCOLESTR progId, LPCLSID clsid) {
    if (!progId || !clsid)
        return E_INVALIDARG;
    // The program id is compared without regard to case.
    if (_wcsicmp(progId, u"PocketOutlook.Application") != 0)
        return CO_E_CLASSSTRING;
    *clsid = CLSID_Application;
    return S_OK;
}

HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid,
                         LPVOID* object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // Checked after the result is cleared, so this and the later refusals leave the caller a null
    // pointer.
    if (t_com.initialised == 0)
        return CO_E_NOTINITIALIZED;
    // Other context bits may be set as well, as long as the in-process one is among them.
    if (!IsEqualGUID(clsid, CLSID_Application) || !(context & CLSCTX_INPROC_SERVER))
        return REGDB_E_CLASSNOTREG;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    IPOutlookApp* app = platform::NewApplication();
    const HRESULT result = app->QueryInterface(iid, object);
    // Drops the reference held since creation. After a successful QueryInterface the caller's own
    // reference keeps the object alive; after a failed one nothing is left behind.
    app->Release();
    return result;
}
