// A series of screenshots: the screen written to a folder as 0001.png,
// 0002.png, ... each time what it shows has changed. The UI thread only
// copies the pixels that were presented; a writer thread of the recorder's
// own waits for the screen to settle and encodes the PNG files, so that a
// burst of paints gives one shot and a repaint with the same pixels none.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/types.h"

namespace platform::host {

class ScreenRecorder {
public:
    struct Timing {
        // A shot is written once the screen has been still this long
        // (platform milliseconds)...
        uint64_t stillMs = 150;
        // ...or once it has kept changing this long since the last shot...
        uint64_t longestMs = 1000;
        // ...but never before this much real time: the presents that paint
        // one picture come this close together, on a slow machine too.
        std::chrono::milliseconds paint{20};
    };

    // Makes `folder` when missing; null with `error` set when it cannot be
    // made or written into. Numbering goes on after the shots already
    // there. `frame` is the screen as it is now (the caller holds its lock).
    static std::unique_ptr<ScreenRecorder> Open(const std::string& folder, const uint16_t* frame,
                                                Timing timing, std::string& error);
    // Writes the shot still due, then ends the writer.
    ~ScreenRecorder();
    ScreenRecorder(const ScreenRecorder&) = delete;
    ScreenRecorder& operator=(const ScreenRecorder&) = delete;

    // `area` (inside the screen) of `frame` was presented; the caller holds
    // the screen's lock.
    void Presented(const uint16_t* frame, const RECT& area);
    // Returns once everything presented before the call is written.
    void Flush();

private:
    using Clock = std::chrono::steady_clock;

    ScreenRecorder(std::string folder, int nextNumber, const uint16_t* frame, Timing timing);

    void Run();
    std::chrono::nanoseconds RealWait(uint64_t platformMs) const;
    // With m_mutex held: waits until a shot is due; false once stopping
    // and nothing is left to write.
    bool WaitForShot(std::unique_lock<std::mutex>& lock);
    void Write(const std::vector<uint16_t>& frame);

    const std::string m_folder;
    const Timing m_timing;
    int m_nextNumber;
    std::vector<uint16_t> m_written; // the last shot's pixels; empty before the first
    bool m_failed = false;           // a write failed, and was said

    std::mutex m_mutex; // guards what follows
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::vector<uint16_t> m_latest; // the screen as last presented
    bool m_presentedAny = false;
    uint64_t m_changes = 0;   // presents that changed pixels
    uint64_t m_taken = 0;     // of those, how many the writer has taken up
    uint64_t m_completed = 0; // of those, how many are on disk (or needed no shot)
    uint64_t m_flushTo = 0;   // the writer hurries until it has taken this many
    Clock::time_point m_firstChange;
    Clock::time_point m_lastChange;
    bool m_stopping = false;

    std::thread m_writer;
};

} // namespace platform::host
