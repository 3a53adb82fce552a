// The simulated phone behind a pseudo-terminal: the computer opens the
// terminal's path as it would open a serial port.
#pragma once

#include <string>

#include "simphone/Phone.h"

namespace simphone {

class PtyServer {
public:
    // `link`, when given, is a symbolic link that leads to the terminal
    // served now: a path that stays while terminals come and go.
    explicit PtyServer(Phone& phone, std::string link = "");
    // Breaks the link; the terminal's path goes away, and so does the link.
    ~PtyServer();
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    // A new pseudo-terminal served by the phone (an earlier one goes away),
    // with the link pointed at it. False, with `error` set, when none can
    // be had or the link cannot be made (a file that is not a symbolic link
    // is never replaced).
    bool Open(std::string* error = nullptr);
    // The path the computer opens: the link when there is one, else the
    // terminal's own, such as /dev/pts/3.
    const std::string& Path() const { return link_.empty() ? terminalPath_ : link_; }
    const std::string& TerminalPath() const { return terminalPath_; }

private:
    void Close();
    bool PointLinkAt(const std::string& target, std::string* error);
    void RemoveLink();

    Phone& phone_;
    const std::string link_;
    // The terminal side stays open here too, so that the phone's side does
    // not see a hang-up each time the computer closes the port, and so that
    // the line stays raw.
    int terminal_ = -1;
    std::string terminalPath_;
};

} // namespace simphone
