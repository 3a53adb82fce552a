// The simulated phone behind a pseudo-terminal: the computer opens the
// terminal's path as it would open a serial port.
#pragma once

#include <string>

#include "simphone/Phone.h"

namespace simphone {

class PtyServer {
public:
    explicit PtyServer(Phone& phone);
    // Breaks the link; the terminal's path goes away.
    ~PtyServer();
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    // A new pseudo-terminal served by the phone (an earlier one goes away).
    // False, with `error` set, when none can be had.
    bool Open(std::string* error = nullptr);
    // The path the computer opens, such as /dev/pts/3.
    const std::string& Path() const { return path_; }

private:
    void Close();

    Phone& phone_;
    // The terminal side stays open here too, so that the phone's side does
    // not see a hang-up each time the computer closes the port, and so that
    // the line stays raw.
    int terminal_ = -1;
    std::string path_;
};

} // namespace simphone
