// Links to phones: a serial line, a TCP connection, or one end of a socket
// pair whose other end the simulated phone serves.
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <simphone/Phone.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "irda/internal.h"
#include "kernel/internal.h"

namespace platform::irda {
namespace {

// Real milliseconds that a discovery waits for a TCP phone, and that a
// connection attempt waits.
constexpr int kProbeMs = 300;
constexpr int kConnectMs = 3000;

speed_t BaudConstant(unsigned baud) {
    switch (baud) {
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 230400:
        return B230400;
    case 460800:
        return B460800;
    case 921600:
        return B921600;
    default:
        return B115200;
    }
}

// A wait of `realMs` real milliseconds, in platform milliseconds.
DWORD PlatformMs(int realMs) {
    return DWORD(std::ceil(realMs * TimeScale()));
}

// Fails with the problem of `path` and what errno says, closing `fd`.
int SerialFailure(int fd, const std::string& path, std::string& problem) {
    int error = errno;
    problem = SerialProblem(path, error);
    if (fd >= 0)
        close(fd);
    return -1;
}

// The port is this program's alone while it is open: no other program may
// open it (TIOCEXCL, which the kernel lets only root pass) nor lock it
// (flock, which programs of the modem world ask for before they touch a
// port); one that holds it already makes it "in use".
bool TakeAlone(int fd) {
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        return false;
    return ioctl(fd, TIOCEXCL) == 0;
}

// Programs of the UUCP tradition (cu, minicom) say that they hold a port
// with a lock file named after its device, which holds their process id as
// text or as a binary int.
bool HeldByLockFile(const std::string& path) {
    std::error_code error;
    std::filesystem::path device = std::filesystem::canonical(path, error);
    if (error)
        return false;
    std::ifstream file(SerialLockFolder() + "/LCK.." + device.filename().string(),
                       std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    long pid = 0;
    if (content.size() == sizeof(int)) {
        int binary = 0;
        std::memcpy(&binary, content.data(), sizeof binary);
        pid = binary;
    } else {
        pid = std::strtol(content.c_str(), nullptr, 10);
    }
    return pid > 0 && pid != getpid() && (kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// A descriptor of the serial line set to raw 8N1, or -1 with `problem` set.
int OpenSerial(const std::string& path, unsigned baud, std::string& problem) {
    if (HeldByLockFile(path)) {
        problem = SerialProblem(path, EBUSY);
        return -1;
    }
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios tio{};
    if (fd < 0 || tcgetattr(fd, &tio) != 0)
        return SerialFailure(fd, path, problem);
    if (!TakeAlone(fd))
        return SerialFailure(fd, path, problem);
    cfmakeraw(&tio); // 8 data bits, no parity, one stop bit, no flow control
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    cfsetispeed(&tio, BaudConstant(baud));
    cfsetospeed(&tio, BaudConstant(baud));
    if (tcsetattr(fd, TCSANOW, &tio) != 0)
        return SerialFailure(fd, path, problem); // it closes the port, which ends TIOCEXCL
    tcflush(fd, TCIOFLUSH);                      // what the phone said before nobody listened
    return fd;
}

// A connected, non-blocking TCP socket, or -1 with `error` and `problem` set.
int ConnectTcp(const PhoneEndpoint& where, int realMs, OpenError& error, std::string& problem) {
    const std::string& host = where.target;
    const uint16_t port = where.port;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    error = OpenError::Refused;
    if (int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found); rc != 0) {
        problem = rc == EAI_SYSTEM ? TcpProblem(Place(where), errno)
                                   : TcpProblem(Place(where), 0, gai_strerror(rc));
        return -1;
    }
    int connected = -1;
    for (addrinfo* a = found; a && connected < 0; a = a->ai_next) {
        int fd = socket(a->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            problem = TcpProblem(Place(where), errno);
            continue;
        }
        bool done = connect(fd, a->ai_addr, a->ai_addrlen) == 0;
        int why = done ? 0 : errno;
        if (!done && why == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            if (WaitAny(nullptr, 0, &p, 1, PlatformMs(realMs), false) == WAIT_TIMEOUT) {
                error = OpenError::TimedOut;
                why = ETIMEDOUT;
            } else {
                socklen_t length = sizeof why;
                getsockopt(fd, SOL_SOCKET, SO_ERROR, &why, &length);
                done = why == 0;
            }
        }
        if (done) {
            int yes = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            connected = fd;
        } else {
            problem = TcpProblem(Place(where), why);
            close(fd);
        }
    }
    freeaddrinfo(found);
    return connected;
}

std::shared_ptr<Link> OpenSim(const std::string& name) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return nullptr;
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    test::SimulatedPhone(name).Attach(fds[1]);
    return std::make_shared<Link>(fds[0], true);
}

} // namespace

Link::Link(int fd, bool isSocket)
    : fd_(fd), isSocket_(isSocket), wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
}

Link::~Link() {
    if (!isSocket_)
        ioctl(fd_, TIOCNXCL); // the exclusive mode outlives the descriptor otherwise
    close(fd_);
    if (wake_ >= 0)
        close(wake_);
}

void Link::Interrupt() {
    interrupted_ = true;
    uint64_t one = 1;
    if (wake_ >= 0 && write(wake_, &one, sizeof one) < 0) {
        // Only a full counter refuses: the descriptor is readable already.
    }
    if (isSocket_)
        shutdown(fd_, SHUT_RDWR); // the peer sees the close at once
}

IoResult Link::WaitFor(short events) {
    pollfd fds[2] = {{fd_, events, 0}, {wake_, POLLIN, 0}};
    if (WaitAny(nullptr, 0, fds, 2, INFINITE, false) == WAIT_FAILED)
        return IoResult::Broken;
    if (fds[1].revents || interrupted_)
        return IoResult::Interrupted;
    return fds[0].revents & POLLNVAL ? IoResult::Broken : IoResult::Ok;
}

IoResult Link::Receive(char* buffer, size_t size, size_t& received) {
    received = 0;
    std::lock_guard guard(receiving_);
    if (bufferedFrom_ == bufferedTo_) {
        if (IoResult filled = Fill(); filled != IoResult::Ok)
            return filled;
    }
    received = std::min(size, bufferedTo_ - bufferedFrom_);
    std::memcpy(buffer, buffered_.data() + bufferedFrom_, received);
    bufferedFrom_ += received;
    return IoResult::Ok;
}

// One read takes all that has arrived. After a read that found less than
// the buffer holds, nothing more is there yet: the wait comes first, so
// that a line costs one wait and one read.
IoResult Link::Fill() {
    bufferedFrom_ = bufferedTo_ = 0;
    for (;;) {
        if (interrupted_)
            return IoResult::Interrupted;
        if (drained_) {
            if (IoResult waited = WaitFor(POLLIN); waited != IoResult::Ok)
                return waited;
        }
        ssize_t n = read(fd_, buffered_.data(), buffered_.size());
        drained_ = n <= 0 || size_t(n) < buffered_.size();
        if (n > 0) {
            bufferedTo_ = size_t(n);
            return IoResult::Ok;
        }
        if (n == 0 && interrupted_)
            return IoResult::Interrupted;
        if (n == 0) // a terminal reads nothing only once its device is gone
            return isSocket_ ? IoResult::PeerClosed : IoResult::Broken;
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
            continue;
        return interrupted_ ? IoResult::Interrupted : IoResult::Broken;
    }
}

bool Link::HungUp() const {
    pollfd p{fd_, short(POLLRDHUP), 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL));
}

IoResult Link::Send(const char* data, size_t size) {
    std::lock_guard guard(sending_);
    // A phone that closed its end answers nothing more, even while the
    // receive side is still busy with what came before the end.
    if (HungUp())
        return interrupted_ ? IoResult::Interrupted : IoResult::Broken;
    size_t sent = 0;
    while (sent < size) {
        if (interrupted_)
            return IoResult::Interrupted;
        ssize_t n = isSocket_ ? ::send(fd_, data + sent, size - sent, MSG_NOSIGNAL)
                              : write(fd_, data + sent, size - sent);
        if (n > 0) {
            sent += size_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (IoResult waited = WaitFor(POLLOUT); waited != IoResult::Ok)
                return waited;
        } else {
            return interrupted_ ? IoResult::Interrupted : IoResult::Broken;
        }
    }
    return IoResult::Ok;
}

std::shared_ptr<Link> OpenLink(const Endpoint& endpoint, Patience patience, OpenError& error,
                               std::string& problem) {
    error = OpenError::Refused;
    const PhoneEndpoint& where = endpoint.where;
    switch (where.kind) {
    case PhoneKind::Serial: {
        int fd = OpenSerial(where.target, where.baud, problem);
        return fd < 0 ? nullptr : std::make_shared<Link>(fd, false);
    }
    case PhoneKind::Tcp: {
        int realMs = patience == Patience::Probe ? kProbeMs : kConnectMs;
        int fd = ConnectTcp(where, realMs, error, problem);
        return fd < 0 ? nullptr : std::make_shared<Link>(fd, true);
    }
    case PhoneKind::Sim:
        return OpenSim(where.name);
    }
    return nullptr;
}

std::string Uri(const PhoneEndpoint& where) {
    switch (where.kind) {
    case PhoneKind::Serial:
        return "serial:" + where.target;
    case PhoneKind::Tcp: {
        bool v6 = where.target.find(':') != std::string::npos;
        return "tcp:" + (v6 ? "[" + where.target + "]" : where.target) + ":" +
               std::to_string(where.port);
    }
    case PhoneKind::Sim:
        return "sim";
    }
    return "";
}

} // namespace platform::irda
