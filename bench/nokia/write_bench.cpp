// Bytes per second through the Nokia driver's receive entry point, in the
// 2-byte chunks the transport delivers and in 4 KiB chunks, each against a
// plain memchr line scan of the same bytes measured in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>

#include "MoxP_Nokia.h"

namespace {

class QuietParent : public Mox_Base {
public:
    QuietParent() : Mox_Base(nullptr) {}
    void Event(long, void* data, Mox_Base*) override { benchmark::DoNotOptimize(data); }
};

// A day of a phone's chatter: poll replies, registration reports, rings.
std::string Traffic() {
    std::string cycle = "AT+CSQ\r\r\n+CSQ: 18,99\r\n\r\nOK\r\n"
                        "\r\n+CBC: 0,80\r\n\r\nOK\r\n"
                        "\r\n+COPS: 0,0,\"vodafone IT\"\r\n\r\nOK\r\n"
                        "\r\nNokia 6310i\r\n\r\nOK\r\n"
                        "\r\n+CREG: 1,\"00C3\",\"1A2B\"\r\n"
                        "\r\n+CRING: VOICE\r\n\r\n+CLIP: \"+390612345678\",145\r\n";
    std::string traffic;
    while (traffic.size() < 256 * 1024)
        traffic += cycle;
    return traffic;
}

size_t MemchrLines(const std::string& bytes) {
    size_t lines = 0;
    const char* at = bytes.data();
    const char* end = at + bytes.size();
    while (const void* found = std::memchr(at, '\n', size_t(end - at))) {
        ++lines;
        at = static_cast<const char*>(found) + 1;
    }
    return lines;
}

double MemchrBytesPerSecond(const std::string& bytes) {
    auto start = std::chrono::steady_clock::now();
    size_t rounds = 0;
    do {
        benchmark::DoNotOptimize(MemchrLines(bytes));
        ++rounds;
    } while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(200));
    std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    return double(rounds * bytes.size()) / spent.count();
}

void WriteInChunks(benchmark::State& state) {
    static QuietParent parent;
    MoxP_Nokia driver(&parent);
    const std::string traffic = Traffic();
    const size_t chunk = size_t(state.range(0));
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        for (size_t at = 0; at < traffic.size(); at += chunk)
            driver.Write(traffic.data() + at, long(std::min(chunk, traffic.size() - at)));
    std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    double writeRate = double(state.iterations() * traffic.size()) / spent.count();
    double memchrRate = MemchrBytesPerSecond(traffic);
    state.SetBytesProcessed(int64_t(state.iterations() * traffic.size()));
    state.counters["write_MBps"] = writeRate / 1e6;
    state.counters["memchr_MBps"] = memchrRate / 1e6;
    state.counters["memchr_over_write"] = memchrRate / writeRate;
}

} // namespace

BENCHMARK(WriteInChunks)->Arg(2)->Arg(4096)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
