// The time from a caller's number (event 13) to the call bubble being on
// the screen, with the contact's name from a stand-in for the contacts
// service that answers at once. Goal: under 5 ms.
#include <benchmark/benchmark.h>

#include <cstring>

#include "Mox_Toolkit.h"
#include "platform/shell.h"
#include "platform/test/shell.h"
#include "platform/user.h"
#include "shell_system.h"

namespace {

// Bench stand-in for the contacts service: one contact, found at once.
class ContactsStandIn : public Mox_Base {
public:
    ContactsStandIn() : Mox_Base(nullptr) {
        SetIdentity("POutlookImport", "bench", MOX_KIND_APPLICATION);
    }
    long cmd(long code, void* data) override {
        if (code != MOX_CONTACTS_FIND_NAME || !data)
            return Mox_Base::cmd(code, data);
        static const WCHAR number[] = u"0123456";
        return std::memcmp(data, number, sizeof number) == 0 ? reinterpret_cast<long>(m_name) : 0;
    }

private:
    WCHAR m_name[16] = u"Mario Rossi";
};

bool BubbleShowing() {
    for (auto& bubble : platform::test::Bubbles())
        if (bubble.showing)
            return true;
    return false;
}

void BM_CallToBubble(benchmark::State& state) {
    ShellSystem& shell = ShellSystem::Get(
        {"libTivDisplay", "libMoxD_Default", "libMoxD_Menu", "libMoxS_Notify", "VT_Theme"});
    static ContactsStandIn contacts;
    static bool registered = shell.land.cmd(MOX_CMD_REGISTER, &contacts) == 1;
    Mox_Base* notify = shell.Find("eNotify");
    if (!registered || !notify || !shell.failed.empty()) {
        state.SkipWithError("the shell did not start");
        return;
    }
    HWND sink = reinterpret_cast<HWND>(notify->Setup(MOX_TK_SETUP_GET_WINDOW, nullptr));
    shell.ShowDesktop();
    ShellSystem::Pump();
    for (auto _ : state) {
        shell.land.Event(MOX_EVENT_CALLER, const_cast<char*>("0123456"), nullptr);
        ShellSystem::PumpUntil(BubbleShowing);
        state.PauseTiming();
        PostMessageW(sink, WM_COMMAND, 10, 0); // "Nascondi"
        ShellSystem::PumpUntil([] { return !BubbleShowing(); });
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CallToBubble)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
