// A text message reaching the phone while Vantor is connected: from the
// phone's "+CMTI" to event 30, the message read (AT+CMGR), decoded and its
// file written and synced, at the phone's normal speed (the real clock).
// The figure: the median of the iterations (goal: below 100 ms); 25 of
// them, within the 30 places of the phone's memory.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <platform/test/irda.h>
#include <platform/test/kernel.h>
#include <simphone/Phone.h>
#include <simphone/TcpServer.h>

#include "Mox_Engine.h"
#include "Mox_Land.h"
#include "Mox_Loader.h"

namespace {

class ReceivedListener : public Mox_Base {
public:
    ReceivedListener() : Mox_Base(nullptr) {}
    void Event(long code, void*, Mox_Base*) override {
        if (code == MOX_EVENT_SMS_RECEIVED || code == MOX_EVENT_STILL_CONNECTED) {
            std::lock_guard guard(lock);
            ++(code == MOX_EVENT_SMS_RECEIVED ? received : polls);
            changed.notify_all();
        }
    }
    bool WaitFor(const int& counter, int count) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(30), [&] { return counter >= count; });
    }
    std::mutex lock;
    std::condition_variable changed;
    int received = 0;
    int polls = 0;
};

Mox_Base* Load(Mox_Loader& loader, const char* library) {
    std::string path;
    for (char c : std::string(VANTOR_APP_DIR) + "/" + library)
        path += c == '/' ? '\\' : c;
    return loader.LoadModule(path.c_str(), nullptr, Mox_Loader::ModeCreateAndRegister);
}

void BM_AnnouncedMessageToEvent(benchmark::State& state) {
    std::string folder =
        (std::filesystem::temp_directory_path() / "vantor-cmti-bench-XXXXXX").string();
    if (!mkdtemp(folder.data()))
        return state.SkipWithError("no temporary folder");
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    simphone::Phone phone(platform::test::PlatformClock());
    simphone::TcpServer server(phone);
    std::string error;
    if (!server.Listen("127.0.0.1", 0, &error) ||
        !platform::test::SetPhones("nokia=tcp:127.0.0.1:" + std::to_string(server.Port()), &error))
        return state.SkipWithError(error.c_str());

    static Mox_Land land;
    static Mox_Loader loader(&land);
    static ReceivedListener listener;
    land.cmd(MOX_CMD_REGISTER, &listener);
    Mox_Base* transport = Load(loader, "libMoxE_Irda");
    Mox_Base* driver = Load(loader, "libMoxP_Nokia");
    Mox_Base* engine = Load(loader, "libMoxEngine");
    if (!transport || !driver || !engine)
        return state.SkipWithError("the link's modules did not load");
    engine->Setup(MOX_SETUP_TRANSPORT, transport);
    engine->Setup(MOX_SETUP_PHONE, driver);
    transport->cmd(1, nullptr);
    land.cmd(MOX_CMD_START, nullptr);
    if (!listener.WaitFor(listener.polls, 1))
        return state.SkipWithError("the phone was not reached");

    std::vector<double> samples;
    int sent = 0;
    for (auto _ : state) {
        simphone::SmsDeliver message;
        message.sender = "+393471234567";
        message.text = u"Messaggio numero " + std::u16string(1, char16_t(u'A' + sent % 26)) +
                       std::u16string(size_t(sent / 26 + 1), u'!');
        message.utcSeconds = 1798761600 + sent;
        auto start = std::chrono::steady_clock::now();
        phone.ReceiveSms(message);
        if (!listener.WaitFor(listener.received, ++sent))
            return state.SkipWithError("no event 30");
        samples.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    land.cmd(MOX_CMD_STOP, nullptr);
    platform::test::ResetPhones();
    std::filesystem::remove_all(folder);
    std::sort(samples.begin(), samples.end());
    state.counters["median_ms"] = samples[samples.size() / 2];
    state.counters["max_ms"] = samples.back();
}
// One run a process: the link, its modules and the phone's memory are the
// process's own, and a second run would count the first one's events.
BENCHMARK(BM_AnnouncedMessageToEvent)
    ->Iterations(25)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
