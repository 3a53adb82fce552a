#include "virtual_display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cstdlib>
#include <sstream>

extern char** environ;

namespace {

constexpr int kStartSeconds = 60;

// A window that goes away between the look-up and the read is no reason to
// end the test program, which Xlib's own handler would do.
int IgnoreError(Display*, XErrorEvent*) {
    return 0;
}

uint8_t Channel(unsigned long pixel, unsigned long mask) {
    if (!mask)
        return 0;
    unsigned long value = (pixel & mask) >> std::countr_zero(mask);
    int bits = std::popcount(mask);
    return uint8_t(bits >= 8 ? value >> (bits - 8) : value << (8 - bits));
}

} // namespace

bool VirtualDisplay::Installed() {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && access((folder + "/Xvfb").c_str(), X_OK) == 0)
            return true;
    return false;
}

VirtualDisplay::VirtualDisplay(const std::string& log) {
    int pipe[2];
    if (pipe2(pipe, O_CLOEXEC) != 0) {
        m_error = "no pipe for Xvfb's display number";
        return;
    }
    fcntl(pipe[1], F_SETFD, 0); // the one end Xvfb inherits
    bool spawned = Spawn(log, pipe[1]);
    close(pipe[1]);
    if (spawned && ReadDisplayNumber(pipe[0])) {
        XSetErrorHandler(IgnoreError);
        m_display = XOpenDisplay(m_name.c_str());
        if (!m_display)
            m_error = "Xvfb runs on " + m_name + " but XOpenDisplay fails";
    }
    close(pipe[0]);
}

VirtualDisplay::~VirtualDisplay() {
    if (m_display)
        XCloseDisplay(m_display);
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
}

bool VirtualDisplay::Spawn(const std::string& log, int displayFd) {
    std::string fd = std::to_string(displayFd);
    const char* argv[] = {"Xvfb",        "-displayfd", fd.c_str(), "-screen", "0",
                          "1024x768x24", "-nolisten",  "tcp",      nullptr};
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    int failed = posix_spawnp(&m_pid, "Xvfb", &files, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&files);
    if (failed) {
        m_pid = -1;
        m_error = "Xvfb does not start";
    }
    return !failed;
}

// Xvfb writes the number once it takes connections.
bool VirtualDisplay::ReadDisplayNumber(int fd) {
    std::string number;
    pollfd ready{fd, POLLIN, 0};
    while (poll(&ready, 1, kStartSeconds * 1000) == 1) {
        char c;
        if (read(fd, &c, 1) != 1)
            break;
        if (c == '\n') {
            m_name = ":" + number;
            return !number.empty();
        }
        number += c;
    }
    m_error = "Xvfb gave no display number (see its log)";
    return false;
}

unsigned long VirtualDisplay::FindMapped(const std::string& title, int* width, int* height) {
    Window root = DefaultRootWindow(m_display), rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(m_display, root, &rootReturn, &parent, &children, &count))
        return 0;
    Window found = 0;
    XWindowAttributes attributes{};
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(m_display, children[i], &name) && name) {
            if (title == name && XGetWindowAttributes(m_display, children[i], &attributes) &&
                attributes.map_state == IsViewable)
                found = children[i];
            XFree(name);
        }
    }
    if (children)
        XFree(children);
    if (found && width && height) {
        *width = attributes.width;
        *height = attributes.height;
    }
    return found;
}

bool VirtualDisplay::Capture(const std::string& title, std::vector<uint8_t>& rgb, int& width,
                             int& height) {
    if (!m_display)
        return false;
    Window found = FindMapped(title, &width, &height);
    if (!found)
        return false;
    XImage* image =
        XGetImage(m_display, found, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image)
        return false;
    rgb.resize(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned long pixel = XGetPixel(image, x, y);
            uint8_t* out = &rgb[(size_t(y) * width + x) * 3];
            out[0] = Channel(pixel, image->red_mask);
            out[1] = Channel(pixel, image->green_mask);
            out[2] = Channel(pixel, image->blue_mask);
        }
    XDestroyImage(image);
    return true;
}

std::pair<int, int> VirtualDisplay::IconSize(const std::string& title) {
    std::pair<int, int> size{0, 0};
    Window found = m_display ? FindMapped(title, nullptr, nullptr) : 0;
    if (!found)
        return size;
    Atom icon = XInternAtom(m_display, "_NET_WM_ICON", False), type = 0;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(m_display, found, icon, 0, 2, False, AnyPropertyType, &type, &format,
                           &items, &left, &data) == Success &&
        data && items == 2 && format == 32) {
        const auto* words = reinterpret_cast<const long*>(data);
        size = {int(words[0]), int(words[1])};
    }
    if (data)
        XFree(data);
    return size;
}

bool VirtualDisplay::Resize(const std::string& title, int width, int height) {
    Window found = m_display ? FindMapped(title, nullptr, nullptr) : 0;
    if (!found)
        return false;
    XResizeWindow(m_display, found, unsigned(width), unsigned(height));
    XSync(m_display, False);
    return true;
}

// The pointer really moves (the window gets its crossing and motion
// events); the button is sent to the window, as Xvfb has no input device
// a test could press.
bool VirtualDisplay::Click(const std::string& title, int x, int y) {
    int width, height;
    Window found = FindMapped(title, &width, &height);
    if (!found)
        return false;
    XWarpPointer(m_display, None, found, 0, 0, 0, 0, x, y);
    XSync(m_display, False);
    for (int type : {ButtonPress, ButtonRelease}) {
        XEvent event{};
        event.xbutton.type = type;
        event.xbutton.display = m_display;
        event.xbutton.window = found;
        event.xbutton.root = DefaultRootWindow(m_display);
        event.xbutton.x = x;
        event.xbutton.y = y;
        event.xbutton.same_screen = True;
        event.xbutton.button = Button1;
        event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
        XSendEvent(m_display, found, True,
                   type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
    }
    XSync(m_display, False);
    return true;
}
