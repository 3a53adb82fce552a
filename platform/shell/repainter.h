// Puts a shell picture on the screen again whenever asked, from any thread,
// one drawing at a time; a request returns once a drawing that began after
// it has ended, so the screen shows what the caller changed. A request made
// by the drawing thread itself (through the compositor's callbacks) only
// asks that thread to draw once more.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace platform::shell {

class Repainter {
public:
    template <typename Draw> void Request(Draw&& draw) {
        std::unique_lock guard(lock_);
        const uint64_t mine = ++requested_;
        if (drawing_ && drawer_ == std::this_thread::get_id())
            return;
        while (drawn_ < mine) {
            if (drawing_) {
                done_.wait(guard);
                continue;
            }
            drawing_ = true;
            drawer_ = std::this_thread::get_id();
            while (drawn_ < requested_) {
                const uint64_t target = requested_;
                guard.unlock();
                draw();
                guard.lock();
                drawn_ = target;
            }
            drawing_ = false;
            done_.notify_all();
        }
    }

private:
    std::mutex lock_;
    std::condition_variable done_;
    uint64_t requested_ = 0;
    uint64_t drawn_ = 0;
    bool drawing_ = false;
    std::thread::id drawer_;
};

} // namespace platform::shell
