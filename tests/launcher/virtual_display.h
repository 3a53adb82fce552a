// An X server of the test's own: Xvfb on a display number it picks itself
// (so that tests running side by side never share one), and what a test
// reads from it: a window's pixels, as XGetImage gives them.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct _XDisplay;

class VirtualDisplay {
public:
    // Whether an Xvfb is on the PATH.
    static bool Installed();

    // Starts Xvfb (a 1024 x 768 screen of 24 bits) with its output in
    // `log`; Error() says what went wrong when it does not come up.
    explicit VirtualDisplay(const std::string& log);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool Running() const { return m_display != nullptr; }
    const std::string& Error() const { return m_error; }
    // The value of DISPLAY for the programs that are to show on it (":N").
    const std::string& Name() const { return m_name; }

    // The pixels (8-bit R, G, B, rows top-down) of the mapped top-level
    // window titled `title`; false while there is none.
    bool Capture(const std::string& title, std::vector<uint8_t>& rgb, int& width, int& height);
    // The size of the first picture in the window's icon (0 x 0: no icon).
    std::pair<int, int> IconSize(const std::string& title);
    // Resizes that window, as a window manager does when the user drags
    // its edge.
    bool Resize(const std::string& title, int width, int height);
    // Moves the pointer to (x, y) in that window and clicks the left button
    // there.
    bool Click(const std::string& title, int x, int y);

private:
    // The mapped top-level window titled `title` (0: none), and its size.
    unsigned long FindMapped(const std::string& title, int* width, int* height);
    bool Spawn(const std::string& log, int displayFd);
    bool ReadDisplayNumber(int fd);

    pid_t m_pid = -1;
    std::string m_name;
    std::string m_error;
    _XDisplay* m_display = nullptr;
};
