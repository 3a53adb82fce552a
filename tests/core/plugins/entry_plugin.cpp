// A window component whose library entry is the one line every module writes.
#include "Mox_Application.h"
#include "Mox_Module.h"

namespace {

class EntryComponent : public Mox_Application {
public:
    // Answered by the component itself: the sum of its two words.
    static constexpr UINT kProbe = WM_USER + 7;

    explicit EntryComponent(Mox_Base* parent) : Mox_Application(parent) {
        SetIdentity("EntryComponent", "1.0.0.1-0", MOX_KIND_APPLICATION);
    }

    LRESULT WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == kProbe)
            return LRESULT(wParam) + lParam;
        return Mox_Application::WndProc(hwnd, msg, wParam, lParam);
    }
};

} // namespace

// What the test looks at: the library-wide pointer, the kept module handle
// and the library window procedure.
extern "C" {
EntryComponent* EntryInstance = nullptr;
HINSTANCE EntryHandle = nullptr;

WNDPROC EntryProcedure() {
    return Mox_Module<EntryComponent, EntryInstance>::WndProc;
}
}

MOX_PLUGIN_WITH_HANDLE(EntryComponent, EntryInstance, EntryHandle)
