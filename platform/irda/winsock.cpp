// The socket calls of the handheld API for the infrared family. A SOCKET is
// an entry of our own table, never a bare descriptor: its value is never
// handed out twice, and the descriptor behind it closes only when no call
// uses it any more, so a stale SOCKET cannot reach a descriptor that the
// kernel gave to someone else meanwhile.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "irda/internal.h"
#include "kernel/internal.h"
#include "platform/irda.h"

namespace platform::irda {
namespace {

static_assert(sizeof(IRDA_DEVICE_INFO) == 29);

constexpr size_t kDeviceHeader = offsetof(DEVICELIST, Device);
constexpr size_t kDeviceEntry = sizeof(IRDA_DEVICE_INFO);
// An entry counts once its identifier and name fit.
constexpr size_t kDeviceEntryMinimum = offsetof(IRDA_DEVICE_INFO, irdaDeviceHints1);
constexpr size_t kIasOctets = offsetof(IAS_QUERY, irdaAttribute.irdaAttribOctetSeq.OctetSeq);
constexpr size_t kIasLength = offsetof(IAS_QUERY, irdaAttribute.irdaAttribOctetSeq.Len);
// Hints of a phone: extension byte follows, modem; then telephony, IrCOMM.
constexpr BYTE kHints1 = 0x80 | 0x10;
constexpr BYTE kHints2 = 0x01 | 0x04;
const char kIrComm[] = "IrDA:IrCOMM";
constexpr BYTE kCharSetAscii = 0;
constexpr BYTE kCharSetLatin1 = 1;

// A phone that has taken commands for this long and answered none is said
// to answer nothing: the time a command's reply may take.
constexpr DWORD kNoAnswerMs = 5000;

enum class State { Fresh, Connecting, Connected, Ended };

struct Socket {
    std::mutex lock;
    State state = State::Fresh;
    std::shared_ptr<Link> link;
    PhoneEndpoint phone; // the phone connected to
    int endError = 0;    // once ended: 0 when the peer closed the link
    bool closed = false;
    bool nineWire = false;
    // Since when commands went out with no byte back (0: none waits), and
    // whether that was said.
    std::atomic<DWORD> unansweredSince{0};
    std::atomic<bool> silenceSaid{false};
};

struct SocketTable {
    std::mutex lock;
    std::unordered_map<SOCKET, std::shared_ptr<Socket>> sockets;
    SOCKET next = 0x2000;
    int started = 0;
};

SocketTable& Table() {
    static SocketTable* table = new SocketTable; // lives until the process ends
    return *table;
}

int Fail(int error) {
    SetLastError(DWORD(error));
    return SOCKET_ERROR;
}

// Arguments no correct caller passes: loud in debug builds.
int Misuse(int error, const char* what) {
#ifdef VANTOR_PLATFORM_DEBUG
    std::fprintf(stderr, "irda: %s\n", what);
#else
    (void)what;
#endif
    return Fail(error);
}

bool Started() {
    SocketTable& table = Table();
    std::lock_guard guard(table.lock);
    return table.started > 0;
}

// The socket behind `s`, or null with the error set.
std::shared_ptr<Socket> Lookup(SOCKET s) {
    SocketTable& table = Table();
    std::lock_guard guard(table.lock);
    if (table.started == 0) {
        Fail(WSANOTINITIALISED);
        return nullptr;
    }
    auto found = table.sockets.find(s);
    if (found == table.sockets.end()) {
        Fail(WSAENOTSOCK);
        return nullptr;
    }
    return found->second;
}

// The link of a connected socket, or null with the error set.
std::shared_ptr<Link> LinkOf(Socket& socket) {
    std::lock_guard guard(socket.lock);
    if (socket.state == State::Connected)
        return socket.link;
    Fail(socket.state == State::Ended ? (socket.endError ? socket.endError : WSAESHUTDOWN)
                                      : WSAENOTCONN);
    return nullptr;
}

// The link ended: the descriptor goes as soon as the last call lets go, so
// that a device that went away can come back under its own name.
void EndLink(Socket& socket, const std::shared_ptr<Link>& link, int error) {
    {
        std::lock_guard guard(socket.lock);
        if (socket.link != link)
            return;
        socket.link.reset();
        socket.state = State::Ended;
        socket.endError = error;
    }
    NoteLinkLost(socket.phone.name);
}

// Commands went out: a phone that has answered none of them for a reply's
// time is said to answer nothing.
void NoteSent(Socket& socket) {
    DWORD now = GetTickCount();
    DWORD since = 0;
    if (socket.unansweredSince.compare_exchange_strong(since, now ? now : 1))
        return;
    if (now - since < kNoAnswerMs || socket.silenceSaid.exchange(true))
        return;
    std::string problem = NoAnswerProblem(socket.phone);
    NoteProblem(Place(socket.phone), problem);
    SetCurrentProblem(problem);
}

void NoteAnswered(Socket& socket) {
    socket.unansweredSince = 0;
    if (socket.silenceSaid.exchange(false)) {
        NoteProblem(Place(socket.phone), "");
        SetCurrentProblem("");
    }
}

int IoFailure(Socket& socket, const std::shared_ptr<Link>& link, IoResult result) {
    if (result == IoResult::Interrupted)
        return Fail(WSAEINTR);
    EndLink(socket, link, WSAECONNRESET);
    return Fail(WSAECONNRESET);
}

DeviceId ReadId(const BYTE* id) {
    return {id[0], id[1], id[2], id[3]};
}

std::string FixedText(const char* field, size_t size) {
    return std::string(field, strnlen(field, size));
}

int EnumDevices(SOCKET s, char* value, int* length) {
    if (!value || !length || *length < int(kDeviceHeader))
        return Misuse(WSAEFAULT, "IRLMP_ENUMDEVICES: no room for the device count");
    size_t room = size_t(*length);
    size_t used = kDeviceHeader;
    ULONG count = 0;
    std::vector<Endpoint> listed;
    std::vector<Endpoint> configured = ConfiguredEndpoints();
    NoteProblem("", configured.empty() ? kNoPhoneProblem : "");
    std::string problems = configured.empty() ? kNoPhoneProblem : "";
    for (const Endpoint& e : configured) {
        size_t at = kDeviceHeader + count * kDeviceEntry;
        if (at + kDeviceEntryMinimum > room)
            break;
        std::string problem;
        if (!Reach(e, s, problem)) {
            problems += (problems.empty() ? "" : "\n") + problem;
            continue;
        }
        listed.push_back(e);
        IRDA_DEVICE_INFO info{};
        std::memcpy(info.irdaDeviceID, e.id.data(), 4);
        std::memcpy(info.irdaDeviceName, e.where.name.data(),
                    std::min(e.where.name.size(), sizeof info.irdaDeviceName));
        info.irdaDeviceHints1 = kHints1;
        info.irdaDeviceHints2 = kHints2;
        bool latin1 = std::any_of(e.where.name.begin(), e.where.name.end(),
                                  [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
        info.irdaCharSet = latin1 ? kCharSetLatin1 : kCharSetAscii;
        size_t bytes = std::min(kDeviceEntry, room - at);
        std::memcpy(value + at, &info, bytes);
        used = at + bytes;
        ++count;
    }
    ReleaseKeptExcept(listed);
    SetCurrentProblem(count ? "" : problems);
    std::memcpy(value, &count, sizeof count);
    *length = int(used);
    return 0;
}

int IasQuery(char* value, int* length) {
    if (!value || !length || *length < int(kIasOctets))
        return Misuse(WSAEFAULT, "IRLMP_IAS_QUERY: the buffer cannot hold an answer");
    IAS_QUERY question;
    std::memcpy(&question, value, offsetof(IAS_QUERY, irdaAttribType));
    std::optional<Endpoint> endpoint = FindEndpoint(ReadId(question.irdaDeviceID));
    if (!endpoint)
        return Fail(WSAETIMEDOUT); // nobody with that identifier in range
    std::string className = FixedText(question.irdaClassName, sizeof question.irdaClassName);
    std::string attribute = FixedText(question.irdaAttribName, sizeof question.irdaAttribName);
    USHORT type = IAS_ATTRIB_NO_CLASS;
    if (className == kIrComm)
        type = attribute == "Parameters" ? IAS_ATTRIB_OCTETSEQ : IAS_ATTRIB_NO_ATTRIB;
    std::memcpy(value + offsetof(IAS_QUERY, irdaAttribType), &type, sizeof type);
    if (type != IAS_ATTRIB_OCTETSEQ)
        return 0;
    size_t stored = std::min(endpoint->irComm.size(), size_t(*length) - kIasOctets);
    ULONG count = ULONG(stored);
    std::memcpy(value + kIasLength, &count, sizeof count);
    std::memcpy(value + kIasOctets, endpoint->irComm.data(), stored);
    *length = int(kIasOctets + stored);
    return 0;
}

} // namespace
} // namespace platform::irda

using namespace platform::irda;

int WSAStartup(WORD versionRequested, LPWSADATA data) {
    if (!data)
        return WSAEFAULT;
    BYTE major = LOBYTE(versionRequested);
    BYTE minor = HIBYTE(versionRequested);
    if (major < 1 || (major == 1 && minor < 1))
        return WSAVERNOTSUPPORTED;
    *data = WSADATA{};
    data->wVersion = major > 2 || (major == 2 && minor > 2) ? MAKEWORD(2, 2) : versionRequested;
    data->wHighVersion = MAKEWORD(2, 2);
    std::snprintf(data->szDescription, sizeof data->szDescription, "Vantor infrared sockets");
    std::snprintf(data->szSystemStatus, sizeof data->szSystemStatus, "Running");
    SocketTable& table = Table();
    std::lock_guard guard(table.lock);
    ++table.started;
    return 0;
}

int WSACleanup() {
    SocketTable& table = Table();
    std::lock_guard guard(table.lock);
    if (table.started == 0)
        return Fail(WSANOTINITIALISED);
    if (--table.started == 0)
        ReleaseKeptExcept({});
    return 0;
}

int WSAGetLastError() {
    return int(GetLastError());
}

void WSASetLastError(int error) {
    SetLastError(DWORD(error));
}

SOCKET socket(int family, int type, int protocol) {
    if (!Started())
        return Fail(WSANOTINITIALISED), INVALID_SOCKET;
    if (family != AF_IRDA)
        return Fail(WSAEAFNOSUPPORT), INVALID_SOCKET;
    if (type != SOCK_STREAM)
        return Fail(WSAESOCKTNOSUPPORT), INVALID_SOCKET;
    if (protocol != 0)
        return Fail(WSAEPROTONOSUPPORT), INVALID_SOCKET;
    SocketTable& table = Table();
    std::lock_guard guard(table.lock);
    SOCKET s = table.next++;
    table.sockets.emplace(s, std::make_shared<Socket>());
    return s;
}

int closesocket(SOCKET s) {
    std::shared_ptr<Socket> socket;
    {
        SocketTable& table = Table();
        std::lock_guard guard(table.lock);
        if (table.started == 0)
            return Fail(WSANOTINITIALISED);
        auto found = table.sockets.find(s);
        if (found == table.sockets.end())
            return Fail(WSAENOTSOCK);
        socket = std::move(found->second);
        table.sockets.erase(found);
    }
    ReleaseKept(s);
    std::shared_ptr<Link> link;
    {
        std::lock_guard guard(socket->lock);
        socket->closed = true;
        link = std::move(socket->link);
    }
    if (link)
        link->Interrupt(); // wakes a receive or send in progress
    return 0;
}

int connect(SOCKET s, const SOCKADDR* address, int length) {
    std::shared_ptr<Socket> socket = Lookup(s);
    if (!socket)
        return SOCKET_ERROR;
    if (!address || length < int(sizeof(SOCKADDR_IRDA)))
        return Misuse(WSAEFAULT, "connect: the address is not a SOCKADDR_IRDA");
    SOCKADDR_IRDA target;
    std::memcpy(&target, address, sizeof target);
    if (target.irdaAddressFamily != AF_IRDA)
        return Misuse(WSAEAFNOSUPPORT, "connect: not an infrared address");
    {
        std::lock_guard guard(socket->lock);
        if (socket->state != State::Fresh)
            return Fail(socket->state == State::Connecting ? WSAEINVAL : WSAEISCONN);
        socket->state = State::Connecting;
    }
    std::optional<Endpoint> endpoint = FindEndpoint(ReadId(target.irdaDeviceID));
    auto settle = [&](State state, std::shared_ptr<Link> link) {
        std::lock_guard guard(socket->lock);
        if (socket->closed)
            return false; // closed while connecting: the link goes with `link`
        socket->state = state;
        socket->link = std::move(link);
        if (endpoint)
            socket->phone = endpoint->where;
        return true;
    };
    std::string service = FixedText(target.irdaServiceName, sizeof target.irdaServiceName);
    int error = 0;
    std::shared_ptr<Link> link;
    if (!endpoint) {
        error = WSAETIMEDOUT;
    } else if (service != kIrComm) {
        error = WSAECONNREFUSED;
    } else if (!(link = TakeKept(*endpoint))) {
        OpenError why = OpenError::None;
        std::string problem;
        link = OpenLink(*endpoint, Patience::Connect, why, problem);
        if (!link) {
            error = why == OpenError::TimedOut ? WSAETIMEDOUT : WSAECONNREFUSED;
            NoteProblem(Place(endpoint->where), problem);
            SetCurrentProblem(problem);
        }
    }
    ReleaseKept(s); // what this socket's discovery kept of other phones
    if (!link) {
        settle(State::Fresh, nullptr);
        return Fail(error);
    }
    if (!settle(State::Connected, link))
        return Fail(WSAEINTR);
    NoteProblem(Place(endpoint->where), "");
    NoteLinkUp(endpoint->where.name);
    return 0;
}

int send(SOCKET s, const char* data, int length, int flags) {
    std::shared_ptr<Socket> socket = Lookup(s);
    if (!socket)
        return SOCKET_ERROR;
    if (length < 0 || (!data && length > 0))
        return Misuse(WSAEFAULT, "send: no data");
    if (flags != 0)
        return Fail(WSAEOPNOTSUPP);
    std::shared_ptr<Link> link = LinkOf(*socket);
    if (!link)
        return SOCKET_ERROR;
    IoResult result = link->Send(data, size_t(length));
    if (result != IoResult::Ok)
        return IoFailure(*socket, link, result);
    if (length > 0)
        NoteSent(*socket);
    return length;
}

int recv(SOCKET s, char* buffer, int length, int flags) {
    std::shared_ptr<Socket> socket = Lookup(s);
    if (!socket)
        return SOCKET_ERROR;
    if (length < 0 || (!buffer && length > 0))
        return Misuse(WSAEFAULT, "recv: no buffer");
    if (flags != 0)
        return Fail(WSAEOPNOTSUPP);
    std::shared_ptr<Link> link;
    {
        std::lock_guard guard(socket->lock);
        if (socket->state == State::Ended && socket->endError == 0)
            return 0; // the peer closed the link: every later receive reads its end
    }
    link = LinkOf(*socket);
    if (!link)
        return SOCKET_ERROR;
    if (length == 0)
        return 0;
    size_t received = 0;
    IoResult result = link->Receive(buffer, size_t(length), received);
    if (result == IoResult::Ok) {
        NoteAnswered(*socket);
        return int(received);
    }
    if (result == IoResult::PeerClosed) {
        EndLink(*socket, link, 0);
        return 0;
    }
    return IoFailure(*socket, link, result);
}

int getsockopt(SOCKET s, int level, int option, char* value, int* length) {
    std::shared_ptr<Socket> socket = Lookup(s);
    if (!socket)
        return SOCKET_ERROR;
    if (level != SOL_IRLMP)
        return Fail(WSAENOPROTOOPT);
    if (option == IRLMP_ENUMDEVICES)
        return EnumDevices(s, value, length);
    if (option == IRLMP_IAS_QUERY)
        return IasQuery(value, length);
    return Fail(WSAENOPROTOOPT);
}

int setsockopt(SOCKET s, int level, int option, const char* value, int length) {
    std::shared_ptr<Socket> socket = Lookup(s);
    if (!socket)
        return SOCKET_ERROR;
    if (level != SOL_IRLMP || option != IRLMP_9WIRE_MODE)
        return Fail(WSAENOPROTOOPT);
    if (!value || length < int(sizeof(int)))
        return Misuse(WSAEFAULT, "IRLMP_9WIRE_MODE: the value is a 4-byte integer");
    int on = 0;
    std::memcpy(&on, value, sizeof on);
    std::lock_guard guard(socket->lock);
    socket->nineWire = on != 0;
    return 0;
}

bool platform::test::NineWireMode(UINT_PTR s) {
    SocketTable& table = Table();
    std::lock_guard guard(table.lock);
    auto found = table.sockets.find(s);
    if (found == table.sockets.end())
        return false;
    std::lock_guard socketGuard(found->second->lock);
    return found->second->nineWire;
}
