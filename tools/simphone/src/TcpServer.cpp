/*
 * Serves one phone to TCP clients, one link at a time. Listen binds the socket and starts a thread
 * that accepts connections and hands each to the phone; a further client either waits in the
 * listen queue or is accepted and closed at once, as `Others` says. An eventfd stops the thread:
 * the destructor signals it, and each wait in the loop watches it.
 */
#include "simphone/TcpServer.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace simphone {

TcpServer::TcpServer(Phone& phone, Others others) : phone_(phone), others_(others) {
}

// The order matters: signal, join, then close, because the thread polls both descriptors until it
// ends.
TcpServer::~TcpServer() {
    if (stop_ >= 0) {
        uint64_t one = 1;
        if (write(stop_, &one, sizeof one) < 0) {
            // An eventfd write fails only when its counter is full: it is signalled.
        }
    }
    if (thread_.joinable())
        thread_.join();
    if (listener_ >= 0)
        close(listener_);
    if (stop_ >= 0)
        close(stop_);
}

bool TcpServer::Listen(const std::string& host, uint16_t port, std::string* error) {
    auto fail = [error](const std::string& what) {
        if (error)
            *error = what;
        return false;
    };
    if (listener_ >= 0)
        return fail("already listening");
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    std::string service = std::to_string(port);
    if (int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0)
        return fail("cannot resolve " + host + ": " + gai_strerror(rc));
    // Only the first address found is tried.
    int fd = socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    if (fd >= 0)
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    bool bound = fd >= 0 && bind(fd, found->ai_addr, found->ai_addrlen) == 0 && listen(fd, 4) == 0;
    freeaddrinfo(found);
    if (!bound) {
        std::string why = std::strerror(errno);
        if (fd >= 0)
            close(fd);
        return fail("cannot listen on " + host + ":" + service + ": " + why);
    }
    // Asks the socket for its port, since with port 0 the system picks one.
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port_ =
        ntohs(address.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                                            : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    listener_ = fd;
    stop_ = eventfd(0, EFD_CLOEXEC);
    // Started last, as the loop reads listener_ and stop_ without a lock.
    thread_ = std::thread(&TcpServer::AcceptLoop, this);
    return true;
}

// Doubles as a sleep of `ms`. The eventfd is never read, so once signalled it stays so, and later
// waits return true at once.
bool TcpServer::WaitForStop(int ms) {
    pollfd fd{stop_, POLLIN, 0};
    return poll(&fd, 1, ms) > 0;
}

// A connection waiting while the link is served: asks the phone now and
// then, until the link ends. True when the server is to stop.
bool TcpServer::WaitUntilUnlinked() {
    while (phone_.Linked()) {
        if (WaitForStop(20))
            return true;
    }
    return false;
}

void TcpServer::AcceptLoop() {
    for (;;) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_, POLLIN, 0}};
        // After an interrupted poll both revents are still 0, so the loop simply goes round again.
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        if (fds[1].revents)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        // Not accepted yet, the client is connected as far as it can tell, but gets no answer
        // until the link ends.
        if (others_ == Others::Wait && WaitUntilUnlinked())
            return;
        AcceptOne();
    }
}

void TcpServer::AcceptOne() {
    int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    ++accepted_;
    if (others_ == Others::TurnAway && phone_.Linked()) {
        ++turnedAway_; // counted before the client can see it
        close(fd);
        if (onTurnAway_)
            onTurnAway_();
        return;
    }
    int yes = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    // The descriptor is handed to the phone; this class does not close it afterwards.
    phone_.Attach(fd);
}

} // namespace simphone
