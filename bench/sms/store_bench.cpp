// The check each received message makes before it is saved: is it held
// already? The figure: one look at a folder of 1,000 messages (goal: well
// under a millisecond, so that a message is reported as soon as it is read).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Mox_SmsStore.h"

namespace {

constexpr int kStored = 1000;

std::u16string Handheld(const std::string& path) {
    std::u16string out;
    for (unsigned char c : path)
        out += c == '/' ? u'\\' : char16_t(c);
    return out;
}

Mox_Sms::Record Received(long long time) {
    Mox_Sms::Record record;
    record.number = u"+393471234567";
    record.utcSeconds = time;
    record.text = u"Ci vediamo alle otto davanti al cinema";
    return record;
}

void BM_HoldsAmongStoredMessages(benchmark::State& state) {
    std::string folder = (std::filesystem::temp_directory_path() / "vantor-bench-XXXXXX").string();
    if (!mkdtemp(folder.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    {
        Mox_Sms::Store writer(Handheld(folder));
        for (int i = 0; i < kStored; ++i) {
            Mox_Sms::Record record = Received(1798761600 + i);
            writer.Save(record);
        }
    }
    Mox_Sms::Store store(Handheld(folder));
    store.Holds(Received(0)); // the first look reads the folder once
    long long time = 1798761600 + kStored;
    for (auto _ : state)
        benchmark::DoNotOptimize(store.Holds(Received(time++)));
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_HoldsAmongStoredMessages)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
