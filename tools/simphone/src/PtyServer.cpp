#include "simphone/PtyServer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace simphone {
namespace {

// The target of the symbolic link at `path`; empty when it is none.
std::string LinkTarget(const std::string& path) {
    char target[4096];
    ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, size_t(n)) : "";
}

} // namespace

PtyServer::PtyServer(Phone& phone, std::string link) : phone_(phone), link_(std::move(link)) {
}

PtyServer::~PtyServer() {
    RemoveLink();
    Close();
}

void PtyServer::Close() {
    if (terminal_ < 0)
        return;
    phone_.Drop();
    close(terminal_);
    terminal_ = -1;
    terminalPath_.clear();
}

bool PtyServer::Open(std::string* error) {
    Close();
    auto fail = [error](const char* what) {
        if (error)
            *error = std::string(what) + ": " + std::strerror(errno);
        return false;
    };
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0)
        return fail("cannot open a pseudo-terminal");
    char name[128];
    if (grantpt(master) != 0 || unlockpt(master) != 0 ||
        ptsname_r(master, name, sizeof name) != 0) {
        close(master);
        return fail("cannot set up the pseudo-terminal");
    }
    int terminal = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio{};
    if (terminal < 0 || tcgetattr(terminal, &tio) != 0) {
        if (terminal >= 0)
            close(terminal);
        close(master);
        return fail("cannot open the terminal side");
    }
    if (!link_.empty() && !PointLinkAt(name, error)) {
        close(terminal);
        close(master);
        return false;
    }
    // Raw, or the terminal would echo the phone's own replies back to it.
    cfmakeraw(&tio);
    tcsetattr(terminal, TCSANOW, &tio);
    terminal_ = terminal;
    terminalPath_ = name;
    phone_.Attach(master);
    return true;
}

// Replaces the link in one step, so that whoever opens it meets either the
// old terminal or the new one, never nothing.
bool PtyServer::PointLinkAt(const std::string& target, std::string* error) {
    auto fail = [&](const std::string& what) {
        if (error)
            *error = link_ + ": " + what;
        return false;
    };
    struct stat info;
    if (lstat(link_.c_str(), &info) == 0 && !S_ISLNK(info.st_mode))
        return fail("exists and is not a symbolic link");
    std::string fresh = link_ + ".tmp-" + std::to_string(getpid());
    unlink(fresh.c_str());
    if (symlink(target.c_str(), fresh.c_str()) != 0)
        return fail(std::string("cannot make a symbolic link: ") + std::strerror(errno));
    if (rename(fresh.c_str(), link_.c_str()) != 0) {
        std::string why = std::strerror(errno);
        unlink(fresh.c_str());
        return fail("cannot replace it: " + why);
    }
    return true;
}

// Only a link that still leads to this server's terminal is its own to remove.
void PtyServer::RemoveLink() {
    if (!link_.empty() && !terminalPath_.empty() && LinkTarget(link_) == terminalPath_)
        unlink(link_.c_str());
}

} // namespace simphone
