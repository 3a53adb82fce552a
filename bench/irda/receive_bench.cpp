// A flood of reply lines from a serial phone (a pseudo-terminal), received
// through the infrared sockets in the 2-byte chunks the transport asks for:
// lines a second, and the read system calls each line costs (the process's
// read calls, from /proc/self/io).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <platform/irda.h>
#include <platform/test/irda.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace {

long ReadCalls() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long value = 0;
    while (io >> key >> value)
        if (key == "syscr:")
            return value;
    return 0;
}

// The far side of the pseudo-terminal: writes lines until it is closed.
class Flood {
public:
    Flood() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0)
            path_ = ptsname(master_);
    }
    ~Flood() {
        stop_ = true;
        if (writer_.joinable())
            writer_.join();
        if (master_ >= 0)
            close(master_);
    }
    const std::string& Path() const { return path_; }
    void Start() {
        writer_ = std::thread([this] {
            std::string lines;
            while (lines.size() < 4096)
                lines += "\r\n+CSQ: 18,99\r\n";
            pollfd room{master_, POLLOUT, 0};
            while (!stop_) {
                if (write(master_, lines.data(), lines.size()) < 0 && errno != EAGAIN)
                    break;
                poll(&room, 1, 50);
            }
        });
    }

private:
    int master_ = -1;
    std::string path_;
    std::atomic<bool> stop_{false};
    std::thread writer_;
};

SOCKET ConnectTo(const std::string& path) {
    if (!platform::test::SetPhones("Flood=serial:" + path))
        return INVALID_SOCKET;
    SOCKET s = socket(AF_IRDA, SOCK_STREAM, 0);
    char list[32] = {};
    int length = sizeof list;
    if (getsockopt(s, SOL_IRLMP, IRLMP_ENUMDEVICES, list, &length) != 0 || list[0] == 0)
        return INVALID_SOCKET;
    SOCKADDR_IRDA address{};
    address.irdaAddressFamily = AF_IRDA;
    std::memcpy(address.irdaDeviceID, list + 4, 4);
    std::strcpy(address.irdaServiceName, "IrDA:IrCOMM");
    return connect(s, reinterpret_cast<SOCKADDR*>(&address), sizeof address) == 0 ? s
                                                                                  : INVALID_SOCKET;
}

void ReceiveFloodInTwoByteChunks(benchmark::State& state) {
    WSADATA data;
    WSAStartup(MAKEWORD(1, 1), &data);
    Flood flood;
    SOCKET s = ConnectTo(flood.Path());
    if (s == INVALID_SOCKET) {
        state.SkipWithError("no pseudo-terminal to flood");
        return;
    }
    flood.Start();
    long lines = 0;
    long readsBefore = ReadCalls();
    char chunk[4];
    for (auto _ : state) {
        int n = recv(s, chunk, 2, 0);
        if (n <= 0) {
            state.SkipWithError("the flood ended");
            break;
        }
        lines += chunk[0] == '\n' || (n == 2 && chunk[1] == '\n');
    }
    long reads = ReadCalls() - readsBefore;
    closesocket(s);
    platform::test::ResetPhones();
    state.counters["lines/s"] = benchmark::Counter(double(lines) / 2, benchmark::Counter::kIsRate);
    state.counters["reads/line"] = lines ? double(reads) / double(lines) * 2 : 0;
}
BENCHMARK(ReceiveFloodInTwoByteChunks);

} // namespace

BENCHMARK_MAIN();
