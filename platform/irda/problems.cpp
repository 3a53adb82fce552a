// Why no phone is reached: said on standard error once for each change of
// the reason, and kept for the platform query that the tray and the event
// log show. The life of a link (connected, lost, reconnected) goes to the
// debug output.
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "irda/internal.h"
#include "kernel/internal.h"
#include "platform/irda.h"

namespace platform::irda {
namespace {

struct Problems {
    std::mutex lock;
    std::map<std::string, std::string> said; // by place: the reason said last
    std::string current;
    std::set<std::string> lost; // the phones whose link went away, by name
};

Problems& State() {
    static Problems* problems = new Problems; // lives until the process ends
    return *problems;
}

// The group that may open the device, as the system names it.
std::string DeviceGroup(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || info.st_gid == 0)
        return "dialout";
    std::vector<char> room(4096);
    group entry{};
    group* found = nullptr;
    if (getgrgid_r(info.st_gid, &entry, room.data(), room.size(), &found) != 0 || !found)
        return "dialout";
    return found->gr_name;
}

// The C library's text for `error`, as the middle of a sentence.
std::string Reason(int error) {
    std::string text = std::strerror(error);
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' && (text.size() < 2 || text[1] > 'Z'))
        text[0] = char(text[0] - 'A' + 'a');
    return text;
}

} // namespace

const char* const kNoPhoneProblem =
    "no phone found: no /dev/ttyACM*, /dev/ttyUSB* or /dev/rfcomm*, and none given with --phone";

std::string Place(const PhoneEndpoint& where) {
    switch (where.kind) {
    case PhoneKind::Serial:
        return where.target;
    case PhoneKind::Tcp: {
        bool v6 = where.target.find(':') != std::string::npos;
        return (v6 ? "[" + where.target + "]" : where.target) + ":" + std::to_string(where.port);
    }
    case PhoneKind::Sim:
        return "sim";
    }
    return "";
}

std::string SerialProblem(const std::string& path, int error) {
    switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return path + ": no such device; plug the phone in, or give its port with --phone";
    case EACCES:
    case EPERM:
        return path + ": permission denied; add yourself to the group '" + DeviceGroup(path) +
               "' (then log in again), or install the udev rule shipped with Vantor";
    case EBUSY:
    case EWOULDBLOCK:
        return path + ": in use by another program; close it (for ModemManager, install the udev "
                      "rule shipped with Vantor)";
    case ENOTTY:
        return path + ": not a serial device; give the phone's serial port with --phone";
    default:
        return path + ": " + Reason(error);
    }
}

std::string TcpProblem(const std::string& place, int error, const char* resolver) {
    if (resolver)
        return place + ": " + resolver + "; check the host given with --phone";
    switch (error) {
    case ECONNREFUSED:
        return place + ": connection refused; start the phone's server on that port, or give "
                       "another with --phone";
    case ETIMEDOUT:
        return place + ": no answer; check the host and port given with --phone";
    default:
        return place + ": " + Reason(error);
    }
}

std::string NoAnswerProblem(const PhoneEndpoint& where) {
    return Place(where) + ": no answer to AT; switch the phone on, or give its modem's port "
                          "with --phone";
}

void NoteProblem(const std::string& place, const std::string& text) {
    Problems& problems = State();
    {
        std::lock_guard guard(problems.lock);
        std::string& last = problems.said[place];
        if (last == text)
            return;
        last = text;
    }
    if (!text.empty()) {
        std::fprintf(stderr, "vantor: %s\n", text.c_str());
        std::fflush(stderr);
    }
}

void SetCurrentProblem(const std::string& text) {
    Problems& problems = State();
    std::lock_guard guard(problems.lock);
    problems.current = text;
}

std::string CurrentProblem() {
    Problems& problems = State();
    std::lock_guard guard(problems.lock);
    return problems.current;
}

void NoteLinkUp(const std::string& name) {
    Problems& problems = State();
    bool again = false;
    {
        std::lock_guard guard(problems.lock);
        again = problems.lost.erase(name) > 0;
        problems.current.clear();
    }
    std::string line = "vantor: " + name + (again ? ": reconnected\n" : ": connected\n");
    OutputDebugStringW(Utf8ToUtf16(line).c_str());
}

void NoteLinkLost(const std::string& name) {
    Problems& problems = State();
    {
        std::lock_guard guard(problems.lock);
        problems.lost.insert(name);
    }
    OutputDebugStringW(Utf8ToUtf16("vantor: " + name + ": link lost\n").c_str());
}

} // namespace platform::irda

int IrdaGetLinkProblem(WCHAR* buffer, int size) {
    std::u16string text = platform::Utf8ToUtf16(platform::irda::CurrentProblem());
    if (buffer && size > 0) {
        size_t copied = std::min(text.size(), size_t(size - 1));
        std::copy(text.begin(), text.begin() + long(copied), buffer);
        buffer[copied] = u'\0';
    }
    return int(text.size());
}
