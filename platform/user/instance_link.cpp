#include "user/instance_link.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "host/host.h"
#include "kernel/internal.h"
#include "user/state.h"

namespace platform::user {
namespace {

constexpr uintptr_t kRemoteBase = uintptr_t(1) << 60;
constexpr char kRequest[] = "VANTOR-FORWARD";
// "VANTOR-COPYDATA", class, title, the data's kind and its size, each ended
// by a NUL, then the data itself.
constexpr char kCopyRequest[] = "VANTOR-COPYDATA";
constexpr size_t kMaxCopyData = 4096;
constexpr size_t kMaxRequest = 1024 + kMaxCopyData;
// How long the listener waits for the window's thread to take the data: a
// thread busy this long is hung. The client waits for the answer a little
// longer, so that it hears "NO" rather than its own time running out.
constexpr std::chrono::seconds kCopyTime{10};
constexpr timeval kCopyAnswerTime{12, 0};
// What a copy taken just as the listener gave up still gets to answer,
// within the client's wait.
constexpr std::chrono::seconds kCopyTakenTime{1};
// All one client gets to send its request; the listener serves one client
// at a time, so a slow one must not hold it for longer.
constexpr std::chrono::milliseconds kRequestTime{500};
// What the name a socket listens under before it takes its place adds:
// "." and the process id.
constexpr size_t kPendingSuffix = 11;

struct Publication {
    int fd = -1;
    std::string path;
    std::string className; // folded
    std::string title;
    DWORD thread = 0;
};

struct Remote {
    std::string path;
    std::string request;
    bool busy = false; // found with its queue full
};

struct Link {
    std::mutex lock;
    std::map<HWND, Publication> published;
    std::vector<Remote> remotes;
    int wake = -1; // eventfd: the set of published windows changed
    bool listening = false;
};

Link& TheLink() {
    static Link* link = new Link;
    return *link;
}

std::string FoldUtf8(const std::u16string& text) {
    std::u16string folded;
    for (char16_t ch : text)
        folded.push_back(ch >= u'A' && ch <= u'Z' ? static_cast<char16_t>(ch - u'A' + u'a') : ch);
    return Utf16ToUtf8(folded.c_str());
}

std::string Environment(const char* name) {
    const char* value = getenv(name);
    return value ? value : "";
}

// Why `folder` cannot hold the sockets, after making it when missing (its
// parent must exist); empty for a folder of this user's that nobody else
// may enter. A folder that is not Vantor's to change is never changed.
std::string FolderProblem(const std::string& folder) {
    mkdir(folder.c_str(), 0700);
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0)
        return folder + ": " + strerror(errno);
    if (S_ISLNK(info.st_mode))
        return folder + " is a symbolic link";
    if (!S_ISDIR(info.st_mode))
        return folder + " is not a folder";
    char text[64];
    if (info.st_uid != getuid()) {
        snprintf(text, sizeof text, " belongs to user %u", unsigned(info.st_uid));
        return folder + text;
    }
    if (info.st_mode & 077) {
        snprintf(text, sizeof text, " is open to others (mode %04o)",
                 unsigned(info.st_mode & 07777));
        return folder + text;
    }
    return "";
}

// The user's cache folder, made when missing: the fallback's fallback.
std::string CacheFolder() {
    std::string cache = Environment("XDG_CACHE_HOME");
    if (cache.empty() || cache[0] != '/') {
        std::string home = Environment("HOME");
        if (home.empty() || home[0] != '/')
            return "";
        mkdir(home.c_str(), 0700);
        cache = home + "/.cache";
    }
    mkdir(cache.c_str(), 0700);
    return cache + "/vantor";
}

void SayOnce(const std::string& text) {
    static std::atomic<bool> said{false};
    if (!said.exchange(true))
        fprintf(stderr, "vantor: %s\n", text.c_str());
}

// The folders that may hold the sockets, best first: the runtime folder's
// "vantor", <temporary folder>/vantor-<uid>, then the user's cache folder.
// The second sits where every user may make folders, so another user may
// have got there first; the third is for then. Empty when a step has no
// folder (and `problem` says why).
std::string Candidate(int step, std::string& problem) {
    if (step == 0) {
        std::string runtime = Environment("XDG_RUNTIME_DIR");
        if (!runtime.empty() && runtime[0] == '/')
            return runtime + "/vantor";
        problem = "$XDG_RUNTIME_DIR is not set";
        return "";
    }
    if (step == 1) {
        std::string temporary = Environment("TMPDIR");
        if (temporary.empty() || temporary[0] != '/')
            temporary = "/tmp";
        return temporary + "/vantor-" + std::to_string(getuid());
    }
    return CacheFolder(); // made only when it is needed
}

// Why `path` cannot be the socket: too long for a socket address, or taken
// by something that is no socket. Empty when it can.
std::string SocketProblem(const std::string& path) {
    if (path.size() + kPendingSuffix >= sizeof(sockaddr_un::sun_path))
        return path + " is too long for a socket address";
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0 && !S_ISSOCK(info.st_mode))
        return path + " is taken by something that is no socket";
    return "";
}

// The socket of a window in the first folder that can hold it. Every start
// walks the same folders in the same order, so a second start looks where
// the first one listens. What made a start pass a folder by is said once
// (one line); empty, and said, when no folder can hold it.
std::string SocketPath(const std::string& className, const std::string& title) {
    uint64_t hash = 1469598103934665603ull; // FNV-1a over class, NUL, title
    for (char ch : className + std::string(1, '\0') + title)
        hash = (hash ^ static_cast<unsigned char>(ch)) * 1099511628211ull;
    char name[32];
    snprintf(name, sizeof name, "/w-%016llx.sock", static_cast<unsigned long long>(hash));
    std::string problem;
    for (int step = 0; step < 3; ++step) {
        std::string folder = Candidate(step, problem);
        if (folder.empty())
            continue;
        std::string wrong = FolderProblem(folder);
        std::string path = folder + name;
        if (wrong.empty())
            wrong = SocketProblem(path);
        if (wrong.empty()) {
            if (!problem.empty())
                SayOnce(problem + "; the single-instance check uses " + folder);
            return path;
        }
        problem = problem.empty() ? wrong : problem + ", " + wrong;
    }
    SayOnce(problem + "; the single-instance check is off");
    return "";
}

std::string RequestFor(const std::string& className, const std::string& title) {
    return std::string(kRequest) + '\0' + className + '\0' + title + '\0';
}

sockaddr_un Address(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

enum class Reach { kAnswers, kBusy, kNobody };

// Connects to `path`. With `wait` a listener whose queue is full is given
// the whole answer time; without, it counts as busy at once.
int Connect(const std::string& path, bool wait, Reach& reach) {
    reach = Reach::kNobody;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (wait ? 0 : SOCK_NONBLOCK), 0);
    if (fd < 0)
        return -1;
    // Room for the listener to finish with a client that hangs (kRequestTime)
    // and still answer on a busy machine; the send time bounds connect too.
    timeval limit{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_un address = Address(path);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINPROGRESS)
            reach = Reach::kBusy; // a listener that does not accept (stopped, hung)
        int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    if (!wait) {
        int flags = fcntl(fd, F_GETFL);
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    reach = Reach::kAnswers;
    return fd;
}

// Listens on `path`; a socket left behind by a program that ended is taken
// over, a live one (even one that does not answer) is left to its owner
// (-1). The socket listens under a name of its own first and is linked into
// place only then, so that a start that finds the path always finds a
// listener: one bound but not yet listening would look like a socket left
// behind, and be taken over.
int Listen(const std::string& path) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    std::string own = path + "." + std::to_string(getpid());
    unlink(own.c_str());
    sockaddr_un address = Address(own);
    bool placed = own.size() < sizeof address.sun_path &&
                  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                  chmod(own.c_str(), 0600) == 0 && listen(fd, 4) == 0;
    for (int attempt = 0; placed; ++attempt) {
        if (link(own.c_str(), path.c_str()) == 0)
            break;
        Reach reach = Reach::kNobody;
        int live = errno == EEXIST && attempt == 0 ? Connect(path, false, reach) : -1;
        if (live >= 0)
            close(live);
        placed = attempt == 0 && reach == Reach::kNobody && errno == ECONNREFUSED &&
                 unlink(path.c_str()) == 0;
    }
    unlink(own.c_str());
    if (!placed) {
        close(fd);
        return -1;
    }
    return fd;
}

bool SameUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == getuid();
}

bool StartsWithWord(const std::string& request, const char* word) {
    return request.compare(0, std::strlen(word) + 1, word, std::strlen(word) + 1) == 0;
}

// A copy request: the window it is for (as RequestFor names it), what the
// data is, and the data.
struct CopyRequest {
    std::string target;
    ULONG_PTR kind = 0;
    std::string data;
};

// The NUL-ended fields of `request` from `from`: false when one is missing.
bool Fields(const std::string& request, size_t count, std::vector<std::string>& fields,
            size_t& end) {
    size_t at = 0;
    for (size_t i = 0; i < count; ++i) {
        size_t nul = request.find('\0', at);
        if (nul == std::string::npos)
            return false;
        fields.push_back(request.substr(at, nul - at));
        at = nul + 1;
    }
    end = at;
    return true;
}

bool Decimal(const std::string& text, uint64_t limit, uint64_t& value) {
    if (text.empty() || text.size() > 20)
        return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9' || value > (limit - uint64_t(c - '0')) / 10)
            return false;
        value = value * 10 + uint64_t(c - '0');
    }
    return true;
}

// False while the request is not whole yet, or when it is no copy request
// or a broken one (`broken` then says which).
bool ParseCopy(const std::string& request, CopyRequest& copy, bool& broken) {
    broken = false;
    std::vector<std::string> fields;
    size_t end = 0;
    if (!StartsWithWord(request, kCopyRequest) || !Fields(request, 5, fields, end))
        return false;
    uint64_t kind = 0, size = 0;
    if (!Decimal(fields[3], UINT64_MAX, kind) || !Decimal(fields[4], kMaxCopyData, size)) {
        broken = true;
        return false;
    }
    if (request.size() < end + size)
        return false;
    broken = request.size() > end + size;
    copy.target = std::string(kRequest) + '\0' + fields[1] + '\0' + fields[2] + '\0';
    copy.kind = ULONG_PTR(kind);
    copy.data = request.substr(end, size_t(size));
    return !broken;
}

// Whether the client has sent all its request says it holds.
bool RequestComplete(const std::string& request) {
    if (!StartsWithWord(request, kCopyRequest))
        return std::count(request.begin(), request.end(), '\0') >= 3;
    CopyRequest copy;
    bool broken = false;
    return ParseCopy(request, copy, broken) || broken;
}

// What the client sends within its time, at most kMaxRequest bytes.
std::string ReadRequest(int fd) {
    auto deadline = std::chrono::steady_clock::now() + kRequestTime;
    std::string request;
    char buffer[256];
    while (request.size() < kMaxRequest && !RequestComplete(request)) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Once the time is up, what has come already is still read: the
        // limit is for a client that is slow, not for a busy listener.
        pollfd readable{fd, POLLIN, 0};
        if (poll(&readable, 1, int(std::max<long>(left.count(), 0))) <= 0)
            break;
        ssize_t got =
            recv(fd, buffer, std::min(sizeof buffer, kMaxRequest - request.size()), MSG_DONTWAIT);
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (got <= 0)
            break;
        request.append(buffer, static_cast<size_t>(got));
    }
    return request;
}

// The window published on `listener` whose request names it; its thread too.
HWND TargetOf(int listener, const std::string& request, DWORD& thread) {
    Link& link = TheLink();
    std::lock_guard guard(link.lock);
    for (auto& [hwnd, publication] : link.published)
        if (publication.fd == listener &&
            request == RequestFor(publication.className, publication.title)) {
            thread = publication.thread;
            return hwnd;
        }
    return nullptr;
}

// A copy on its way to a window's thread. The listener waits for the answer
// a while, then gives the delivery up: a task that runs after that must not
// hand the data over, since the sender has heard "NO" and acts on its own
// (the data is the task's own, so a late task still finds it).
struct Delivery {
    enum State { kWaiting, kTaken, kAbandoned };
    CopyRequest copy;
    std::promise<LRESULT> answer;
    std::atomic<int> state{kWaiting};
};

bool DeliverCopy(HWND target, DWORD thread, CopyRequest copy, LRESULT& result) {
    auto delivery = std::make_shared<Delivery>();
    delivery->copy = std::move(copy);
    std::future<LRESULT> answer = delivery->answer.get_future();
    bool posted = PostTask(thread, [target, delivery] {
        int waiting = Delivery::kWaiting;
        if (!delivery->state.compare_exchange_strong(waiting, Delivery::kTaken))
            return;
        COPYDATASTRUCT data{delivery->copy.kind, DWORD(delivery->copy.data.size()),
                            delivery->copy.data.data()};
        delivery->answer.set_value(
            CallProc(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)));
    });
    if (!posted)
        return false;
    if (answer.wait_for(kCopyTime) != std::future_status::ready) {
        int waiting = Delivery::kWaiting;
        if (delivery->state.compare_exchange_strong(waiting, Delivery::kAbandoned))
            return false;
        // Taken at the last moment: the window is handling it, and its
        // answer is what the sender must hear.
        if (answer.wait_for(kCopyTakenTime) != std::future_status::ready)
            return false;
    }
    result = answer.get();
    return true;
}

// A client that gave up waiting (this process was stopped a while, say) has
// told the user nothing was sent: what it left in the socket is not handed on.
bool ClientGone(int fd) {
    pollfd hangup{fd, POLLRDHUP, 0};
    return poll(&hangup, 1, 0) > 0 && (hangup.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

// A same-user request to send a published window WM_COPYDATA: "OK" and the
// window's answer (8 bytes), or "NO".
void ServeCopy(int fd, int listener, CopyRequest copy) {
    DWORD thread = 0;
    HWND target = TargetOf(listener, copy.target, thread);
    LRESULT result = 0;
    char reply[10] = {'N', 'O'};
    size_t length = 2;
    if (target && !ClientGone(fd) && DeliverCopy(target, thread, std::move(copy), result)) {
        reply[0] = 'O';
        reply[1] = 'K';
        int64_t value = int64_t(result);
        std::memcpy(reply + 2, &value, sizeof value);
        length = sizeof reply;
    }
    [[maybe_unused]] ssize_t sent = send(fd, reply, length, MSG_NOSIGNAL | MSG_DONTWAIT);
    close(fd);
}

// One connection on a published window's socket: a same-user request to
// bring exactly that window forward, or to send it data, is handed to the
// window's thread.
void Serve(int listener) {
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    bool accepted = false;
    std::promise<void> answered;
    if (SameUser(fd)) {
        std::string request = ReadRequest(fd);
        CopyRequest copy;
        bool broken = false;
        if (ParseCopy(request, copy, broken)) {
            ServeCopy(fd, listener, std::move(copy));
            return;
        }
        HWND target = nullptr;
        DWORD thread = 0;
        {
            Link& link = TheLink();
            std::lock_guard guard(link.lock);
            for (auto& [hwnd, publication] : link.published)
                if (publication.fd == listener &&
                    request == RequestFor(publication.className, publication.title)) {
                    target = hwnd;
                    thread = publication.thread;
                }
        }
        if (target) {
            // The window comes forward only once the answer is on its way:
            // a program that ends when brought forward must not end before
            // the second start has heard "OK".
            auto forward = reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(target) | 1);
            std::shared_future<void> replied = answered.get_future().share();
            accepted = PostTask(thread, [forward, replied] {
                replied.wait();
                SetForegroundWindow(forward);
                host::ShowHostWindow(true);
            });
        }
    }
    const char* reply = accepted ? "OK" : "NO";
    [[maybe_unused]] ssize_t sent = send(fd, reply, 2, MSG_NOSIGNAL | MSG_DONTWAIT);
    close(fd);
    answered.set_value();
}

void RunListener() {
    Link& link = TheLink();
    for (;;) {
        std::vector<pollfd> fds{{link.wake, POLLIN, 0}};
        {
            std::lock_guard guard(link.lock);
            for (auto& [hwnd, publication] : link.published)
                fds.push_back(pollfd{publication.fd, POLLIN, 0});
        }
        if (poll(fds.data(), fds.size(), -1) < 0)
            continue;
        if (fds[0].revents) {
            uint64_t count = 0;
            [[maybe_unused]] ssize_t got = read(link.wake, &count, sizeof count);
        }
        for (size_t i = 1; i < fds.size(); ++i)
            if (fds[i].revents & POLLIN)
                Serve(fds[i].fd);
    }
}

// Sockets of windows still published when the program ends go with it.
void RemoveSockets() {
    Link& link = TheLink();
    std::lock_guard guard(link.lock);
    for (auto& [hwnd, publication] : link.published)
        unlink(publication.path.c_str());
}

void Changed(Link& link) {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t written = write(link.wake, &one, sizeof one);
}

} // namespace

void PublishTopLevel(HWND hwnd) {
    Publication publication;
    {
        std::lock_guard guard(Shared().lock);
        Window* window = FindLocked(hwnd);
        if (!window || !window->TopLevel() || window->text.empty())
            return;
        publication.className = FoldUtf8(window->windowClass->name);
        publication.title = Utf16ToUtf8(window->text.c_str());
        publication.thread = window->thread;
    }
    publication.path = SocketPath(publication.className, publication.title);
    if (publication.path.empty())
        return;
    publication.fd = Listen(publication.path);
    if (publication.fd < 0)
        return;
    Link& link = TheLink();
    std::lock_guard guard(link.lock);
    if (!link.listening) {
        link.wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        link.listening = link.wake >= 0;
        if (link.listening) {
            std::thread(RunListener).detach();
            atexit(RemoveSockets);
        }
    }
    link.published[hwnd] = publication;
    if (link.listening)
        Changed(link);
}

void UnpublishTopLevel(HWND hwnd) {
    Link& link = TheLink();
    std::lock_guard guard(link.lock);
    auto found = link.published.find(hwnd);
    if (found == link.published.end())
        return;
    unlink(found->second.path.c_str());
    close(found->second.fd);
    link.published.erase(found);
    Changed(link);
}

bool IsRemoteWindow(HWND hwnd) {
    return reinterpret_cast<uintptr_t>(hwnd) >= kRemoteBase;
}

HWND FindRemoteWindow(LPCWSTR className, LPCWSTR windowName) {
    if (!className || reinterpret_cast<uintptr_t>(className) < 0x10000 || !windowName)
        return nullptr;
    std::string folded = FoldUtf8(className), title = Utf16ToUtf8(windowName);
    std::string path = SocketPath(folded, title);
    if (path.empty())
        return nullptr;
    Reach reach = Reach::kNobody;
    int probe = Connect(path, false, reach);
    if (probe >= 0)
        close(probe);
    if (reach == Reach::kNobody)
        return nullptr;
    Link& link = TheLink();
    std::lock_guard guard(link.lock);
    link.remotes.push_back(Remote{path, RequestFor(folded, title), reach == Reach::kBusy});
    return reinterpret_cast<HWND>(kRemoteBase + (link.remotes.size() - 1) * 4);
}

// False when the window's program does not answer within the answer time
// (stopped, hung, or a socket that accepts and never replies).
bool BringRemoteForward(HWND remote) {
    Remote target;
    {
        Link& link = TheLink();
        std::lock_guard guard(link.lock);
        size_t index = ((reinterpret_cast<uintptr_t>(remote) & ~uintptr_t(1)) - kRemoteBase) / 4;
        if (index >= link.remotes.size())
            return false;
        target = link.remotes[index];
    }
    if (target.busy)
        return false; // its queue was full when it was found: it takes no one
    Reach reach = Reach::kNobody;
    int fd = Connect(target.path, true, reach);
    if (fd < 0)
        return false;
    bool ok = send(fd, target.request.data(), target.request.size(), MSG_NOSIGNAL) ==
              static_cast<ssize_t>(target.request.size());
    char reply[2] = {};
    ok = ok && recv(fd, reply, 2, MSG_WAITALL) == 2 && reply[0] == 'O' && reply[1] == 'K';
    close(fd);
    return ok;
}

LRESULT SendRemoteCopyData(HWND remote, const COPYDATASTRUCT* data) {
    if (!data || data->cbData > kMaxCopyData || (data->cbData && !data->lpData))
        return 0;
    Remote target;
    {
        Link& link = TheLink();
        std::lock_guard guard(link.lock);
        size_t index = ((reinterpret_cast<uintptr_t>(remote) & ~uintptr_t(1)) - kRemoteBase) / 4;
        if (index >= link.remotes.size())
            return 0;
        target = link.remotes[index];
    }
    if (target.busy)
        return 0;
    // The forward request names the window after its kind's word.
    std::string request = kCopyRequest + target.request.substr(std::strlen(kRequest)) +
                          std::to_string(data->dwData) + '\0' + std::to_string(data->cbData) +
                          '\0' + std::string(static_cast<const char*>(data->lpData), data->cbData);
    Reach reach = Reach::kNobody;
    int fd = Connect(target.path, true, reach);
    if (fd < 0)
        return 0;
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &kCopyAnswerTime, sizeof kCopyAnswerTime);
    bool ok = send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
              static_cast<ssize_t>(request.size());
    char reply[10] = {};
    ok = ok && recv(fd, reply, sizeof reply, MSG_WAITALL) == sizeof reply && reply[0] == 'O' &&
         reply[1] == 'K';
    close(fd);
    int64_t value = 0;
    if (ok)
        std::memcpy(&value, reply + 2, sizeof value);
    return LRESULT(value);
}

} // namespace platform::user
