#include "host/screen_recorder.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

#include "host/host.h"
#include "imaging/png_write.h"
#include "kernel/internal.h"

namespace platform::host {
namespace {

constexpr int kFramePixels = kScreenWidth * kScreenHeight;
constexpr size_t kMinDigits = 4;
constexpr size_t kMaxDigits = 9; // keeps the numbers inside an int

// The number a shot's file name holds ("0042.png" -> 42); 0 for other names.
int ShotNumber(const std::string& name) {
    const size_t digits = name.size() - 4;
    if (name.size() < kMinDigits + 4 || digits > kMaxDigits || name.substr(digits) != ".png")
        return 0;
    if (!std::all_of(name.begin(), name.begin() + ptrdiff_t(digits),
                     [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    return std::stoi(name.substr(0, digits));
}

int NextNumber(const std::string& folder) {
    int highest = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        highest = std::max(highest, ShotNumber(entry.path().filename().string()));
    return highest + 1;
}

std::string CheckFolder(const std::string& folder) {
    std::error_code error;
    if (std::filesystem::exists(folder, error) && !std::filesystem::is_directory(folder, error))
        return "'" + folder + "' is not a folder";
    std::filesystem::create_directories(folder, error);
    if (error)
        return "cannot make the folder '" + folder + "': " + error.message();
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        return "cannot write into '" + folder + "': " + std::strerror(errno);
    return "";
}

std::string ShotName(int number) {
    char name[24];
    std::snprintf(name, sizeof name, "%04d.png", number);
    return name;
}

} // namespace

std::unique_ptr<ScreenRecorder> ScreenRecorder::Open(const std::string& folder,
                                                     const uint16_t* frame, Timing timing,
                                                     std::string& error) {
    error = CheckFolder(folder);
    if (!error.empty())
        return nullptr;
    return std::unique_ptr<ScreenRecorder>(
        new ScreenRecorder(folder, NextNumber(folder), frame, timing));
}

ScreenRecorder::ScreenRecorder(std::string folder, int nextNumber, const uint16_t* frame,
                               Timing timing)
    : m_folder(std::move(folder)), m_timing(timing), m_nextNumber(nextNumber),
      m_latest(frame, frame + kFramePixels) {
    m_writer = std::thread([this] { Run(); });
}

ScreenRecorder::~ScreenRecorder() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_writer.join();
}

void ScreenRecorder::Presented(const uint16_t* frame, const RECT& area) {
    std::lock_guard lock(m_mutex);
    bool changed = !std::exchange(m_presentedAny, true);
    const size_t width = size_t(area.right - area.left);
    for (LONG y = area.top; y < area.bottom; ++y) {
        const size_t at = size_t(y) * kScreenWidth + size_t(area.left);
        if (std::memcmp(&m_latest[at], frame + at, width * 2) == 0)
            continue;
        std::memcpy(&m_latest[at], frame + at, width * 2);
        changed = true;
    }
    if (!changed)
        return;
    const Clock::time_point now = Clock::now();
    m_lastChange = now;
    if (m_changes++ == m_taken) {
        m_firstChange = now;
        m_wake.notify_one(); // the writer sleeps until a change comes
    }
}

void ScreenRecorder::Flush() {
    std::unique_lock lock(m_mutex);
    const uint64_t target = m_changes;
    m_flushTo = std::max(m_flushTo, target);
    m_wake.notify_one();
    m_done.wait(lock, [&] { return m_completed >= target; });
}

// Platform time, so that a sped-up clock gives the same series; never less
// than a paint takes, so that no shot catches a screen half painted.
std::chrono::nanoseconds ScreenRecorder::RealWait(uint64_t platformMs) const {
    return std::max<std::chrono::nanoseconds>(m_timing.paint, RealDuration(platformMs));
}

bool ScreenRecorder::WaitForShot(std::unique_lock<std::mutex>& lock) {
    for (;;) {
        if (m_changes == m_taken) {
            if (m_stopping)
                return false;
            m_wake.wait(lock);
            continue;
        }
        if (m_stopping || m_flushTo > m_taken)
            return true;
        const Clock::time_point due = std::min(m_lastChange + RealWait(m_timing.stillMs),
                                               m_firstChange + RealWait(m_timing.longestMs));
        if (Clock::now() >= due)
            return true;
        m_wake.wait_until(lock, due);
    }
}

void ScreenRecorder::Run() {
    std::unique_lock lock(m_mutex);
    while (WaitForShot(lock)) {
        std::vector<uint16_t> frame = m_latest;
        const uint64_t taken = m_taken = m_changes;
        lock.unlock();
        if (frame != m_written) // back to the picture of the last shot: none
            Write(frame);
        lock.lock();
        m_completed = taken;
        m_done.notify_all();
    }
}

// Written under a hidden name and renamed, so that a reader of the folder
// never sees half a file.
void ScreenRecorder::Write(const std::vector<uint16_t>& frame) {
    const std::string name = ShotName(m_nextNumber);
    const std::string path = m_folder + "/" + name;
    const std::string part = m_folder + "/." + name + ".part";
    errno = 0;
    if (!imaging::WritePngRgb565(part, frame.data(), kScreenWidth, kScreenHeight) ||
        std::rename(part.c_str(), path.c_str()) != 0) {
        const int why = errno;
        std::remove(part.c_str());
        if (!std::exchange(m_failed, true))
            std::fprintf(stderr, "vantor: screenshots: cannot write %s%s%s\n", path.c_str(),
                         why ? ": " : "", why ? std::strerror(why) : "");
        return;
    }
    m_failed = false;
    m_written = frame;
    ++m_nextNumber;
}

} // namespace platform::host
