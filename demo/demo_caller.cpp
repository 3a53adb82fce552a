#include "demo_caller.h"

#include <thread>

#include <platform/kernel.h>

namespace demo {
namespace {

constexpr DWORD kFirstCallAfterMs = 10000;
constexpr DWORD kNextCallAfterMs = 30000;
constexpr DWORD kTalkMs = 15000;
constexpr DWORD kStepMs = 250;
constexpr int kRings = 5;

// Waits on the platform clock until `done` holds.
template <typename Done> void WaitUntil(Done done) {
    while (!done())
        Sleep(kStepMs);
}

void OneCall(simphone::Phone& phone) {
    phone.Ring(kDemoCaller, kRings);
    WaitUntil([&] { return phone.Call() != simphone::CallState::Ringing; });
    if (phone.Call() != simphone::CallState::Active)
        return;
    Sleep(kTalkMs);
    phone.Hangup();
}

// Runs for the life of the process, as the simulated phones do.
void CallForEver(simphone::Phone* phone) {
    WaitUntil([&] { return phone->Links() > 0; });
    Sleep(kFirstCallAfterMs);
    for (;;) {
        WaitUntil([&] { return phone->Linked(); });
        OneCall(*phone);
        Sleep(kNextCallAfterMs);
    }
}

} // namespace

void StartDemoCaller(simphone::Phone& phone) {
    std::thread(CallForEver, &phone).detach();
}

} // namespace demo
