#include "simphone/PtyServer.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace simphone {

PtyServer::PtyServer(Phone& phone) : phone_(phone) {
}

PtyServer::~PtyServer() {
    Close();
}

void PtyServer::Close() {
    if (terminal_ < 0)
        return;
    phone_.Drop();
    close(terminal_);
    terminal_ = -1;
    path_.clear();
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
    // Raw, or the terminal would echo the phone's own replies back to it.
    cfmakeraw(&tio);
    tcsetattr(terminal, TCSANOW, &tio);
    terminal_ = terminal;
    path_ = name;
    phone_.Attach(master);
    return true;
}

} // namespace simphone
