/*
 * Switches one LED by writing a number to its brightness file. Each switch looks up the folder
 * from the environment again, reads the maximum from it and writes that or 0, so a changed setting
 * counts from the next switch on. One mutex is held for the whole sequence and also guards the
 * class folder and the last reported problem; the helpers rely on their caller holding it.
 */
#include "led/linux_led.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

namespace platform::led {
namespace {

constexpr const char* kSysfsLeds = "/sys/class/leds";

std::mutex g_lock; // guards what follows and orders the writes
std::string g_classFolder;
std::string g_lastProblem;

// Remembers the problem even when debug output is off, so turning that on later does not bring up
// the same one again. Takes no lock itself, since SwitchLinuxLed already holds the non-recursive
// g_lock.
void SayOnce(const std::string& problem) {
    if (problem == g_lastProblem)
        return;
    g_lastProblem = problem;
    const char* debug = std::getenv("VANTOR_DEBUG");
    if (debug && *debug)
        std::fprintf(stderr, "vantor: LED: %s\n", problem.c_str());
}

// The LED's folder: VANTOR_LED as a path, or as the name of a LED in the
// class folder; empty when unset or not a usable name.
std::string LedFolder() {
    const char* setting = std::getenv("VANTOR_LED");
    if (!setting || !*setting)
        return {};
    std::string named = setting;
    if (named.find('/') != std::string::npos)
        return named;
    // Joined to the class folder, these would name that folder itself or its parent.
    if (named == "." || named == "..") {
        SayOnce("VANTOR_LED \"" + named + "\" is not a LED name");
        return {};
    }
    return (g_classFolder.empty() ? std::string(kSysfsLeds) : g_classFolder) + "/" + named;
}

std::optional<unsigned long> ReadMaxBrightness(const std::string& folder) {
    std::string path = folder + "/max_brightness";
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    // Zeroed and read one byte short, so the text is always terminated for strtoul.
    char text[32] = {};
    ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    if (got <= 0)
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    unsigned long value = std::strtoul(text, &end, 10);
    // Takes "255" with or without a newline, but not "12abc", an empty text or 0, which would make
    // on the same as off.
    if (errno || end == text || (*end && *end != '\n') || value == 0)
        return std::nullopt;
    return value;
}

bool WriteBrightness(const std::string& folder, unsigned long value) {
    std::string path = folder + "/brightness";
    int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::string text = std::to_string(value) + "\n";
    bool written = write(fd, text.data(), text.size()) == ssize_t(text.size());
    // close comes first in the condition so that the descriptor is released even after a failed
    // write.
    return close(fd) == 0 && written;
}

} // namespace

void SwitchLinuxLed(bool on) {
    std::lock_guard guard(g_lock);
    std::string folder = LedFolder();
    if (folder.empty())
        return;
    std::optional<unsigned long> max = ReadMaxBrightness(folder);
    if (!max) {
        SayOnce(folder + " is not a LED (no max_brightness)");
        return;
    }
    if (!WriteBrightness(folder, on ? *max : 0)) {
        SayOnce(folder + "/brightness: " + std::strerror(errno));
        return;
    }
    // After a success the same problem counts as new and is reported again.
    g_lastProblem.clear();
}

void SetClassFolder(const std::string& folder) {
    std::lock_guard guard(g_lock);
    g_classFolder = folder;
}

} // namespace platform::led
