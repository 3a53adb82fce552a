// Any bytes as a request to bring a window forward, sent over the window's
// own single-instance socket the way a second start sends it: the reader
// takes at most its share of time and bytes, and every request gets "OK"
// (the very request for this window) or "NO".
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/user.h"

namespace {

constexpr const char16_t* kClass = u"FuzzClass";
constexpr const char16_t* kTitle = u"Fuzz";

void Check(bool condition) {
    if (!condition)
        abort();
}

// A published window of this process; its socket's path.
std::string Published() {
    std::string folder =
        (std::filesystem::temp_directory_path() / "vantor-instance-fuzz-XXXXXX").string();
    Check(mkdtemp(folder.data()) != nullptr);
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    setenv("VANTOR_HOST", "headless", 1);
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = kClass;
    RegisterClassW(&wc);
    Check(CreateWindowExW(0, kClass, kTitle, 0, 0, 0, 240, 320, nullptr, nullptr, nullptr,
                          nullptr) != nullptr);
    for (const auto& entry : std::filesystem::directory_iterator(std::string(folder) + "/vantor"))
        if (entry.is_socket())
            return entry.path();
    abort();
}

std::string Ask(const std::string& path, const uint8_t* data, size_t size) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    Check(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
    timeval limit{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    [[maybe_unused]] ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
    shutdown(fd, SHUT_WR);
    char reply[3] = {};
    ssize_t got = recv(fd, reply, 2, MSG_WAITALL);
    close(fd);
    return got == 2 ? reply : "";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = Published();
    std::string reply = Ask(path, data, size);
    // Bytes after the request stay unread when the answer goes, and the
    // socket then resets: such a client may see no answer at all.
    const auto* third = static_cast<const uint8_t*>(memchr(data, 0, size));
    for (int nul = 1; third && nul < 3; ++nul)
        third = static_cast<const uint8_t*>(memchr(third + 1, 0, size - (third + 1 - data)));
    bool wholeRead = third ? third + 1 == data + size : size <= 1024;
    Check(reply == "OK" || reply == "NO" || (!wholeRead && reply.empty()));
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
    return 0;
}
