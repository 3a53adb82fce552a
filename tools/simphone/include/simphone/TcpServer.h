// The simulated phone on a TCP port, one connection at a time: a second
// connection waits until the first one ends.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "simphone/Phone.h"

namespace simphone {

class TcpServer {
public:
    explicit TcpServer(Phone& phone);
    ~TcpServer();
    TcpServer(const TcpServer&) = delete;
    TcpServer& operator=(const TcpServer&) = delete;

    // Listens on `host` (a numeric address or a name; loopback is the safe
    // default) and `port` (0: any free port). False, with `error`, on failure.
    bool Listen(const std::string& host, uint16_t port, std::string* error = nullptr);
    uint16_t Port() const { return port_; }

private:
    void AcceptLoop();
    bool WaitForStop(int ms);

    Phone& phone_;
    int listener_ = -1;
    int stop_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
};

} // namespace simphone
