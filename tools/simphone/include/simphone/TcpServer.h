// The simulated phone on a TCP port, one connection at a time. A second
// connection waits until the first one ends, or, in the mode of simulators
// that accept one client at a time, is turned away: closed at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "simphone/Phone.h"

namespace simphone {

class TcpServer {
public:
    enum class Others { Wait, TurnAway };

    explicit TcpServer(Phone& phone, Others others = Others::Wait);
    ~TcpServer();
    TcpServer(const TcpServer&) = delete;
    TcpServer& operator=(const TcpServer&) = delete;

    // Listens on `host` (a numeric address or a name; loopback is the safe
    // default) and `port` (0: any free port). False, with `error`, on failure.
    bool Listen(const std::string& host, uint16_t port, std::string* error = nullptr);
    uint16_t Port() const { return port_; }
    // The connections accepted so far, served or turned away.
    int Accepted() const { return accepted_; }
    int TurnedAway() const { return turnedAway_; }
    // Called on the server's thread each time a connection is turned away.
    // Set before Listen.
    void OnTurnAway(std::function<void()> call) { onTurnAway_ = std::move(call); }

private:
    void AcceptLoop();
    bool WaitForStop(int ms);
    bool WaitUntilUnlinked();
    void AcceptOne();

    Phone& phone_;
    const Others others_;
    std::function<void()> onTurnAway_;
    std::atomic<int> accepted_{0};
    std::atomic<int> turnedAway_{0};
    int listener_ = -1;
    int stop_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
};

} // namespace simphone
