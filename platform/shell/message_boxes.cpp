#include "shell/message_boxes.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "kernel/internal.h"

namespace platform::shell {
namespace {

struct Box {
    test::MessageBoxInfo info;
};

struct State {
    std::mutex lock;
    std::condition_variable opened;
    std::vector<Box> boxes; // oldest first; the newest is on top
    int nextId = 1;
};

State& Shared() {
    static State* state = new State; // boxes may be open while the process ends
    return *state;
}

void Announce(const std::u16string& caption, const std::u16string& text) {
    std::string line = Utf16ToUtf8(caption.c_str()) + ": " + Utf16ToUtf8(text.c_str()) + "\n";
    fputs(line.c_str(), stderr);
}

} // namespace

MessageBoxes& MessageBoxes::Instance() {
    static MessageBoxes instance;
    return instance;
}

int MessageBoxes::Open(std::u16string caption, std::u16string text, UINT type, DWORD thread) {
    Announce(caption, text);
    State& state = Shared();
    std::lock_guard guard(state.lock);
    int id = state.nextId++;
    state.boxes.push_back(Box{{id, std::move(caption), std::move(text), type, thread}});
    state.opened.notify_all();
    return id;
}

bool MessageBoxes::Dismiss(int id) {
    State& state = Shared();
    DWORD thread = 0;
    {
        std::lock_guard guard(state.lock);
        auto found = std::find_if(state.boxes.begin(), state.boxes.end(),
                                  [id](const Box& box) { return box.info.id == id; });
        if (found == state.boxes.end())
            return false;
        thread = found->info.thread;
        state.boxes.erase(found);
    }
    WakeThread(thread);
    return true;
}

bool MessageBoxes::Closed(int id) {
    State& state = Shared();
    std::lock_guard guard(state.lock);
    return std::none_of(state.boxes.begin(), state.boxes.end(),
                        [id](const Box& box) { return box.info.id == id; });
}

std::vector<test::MessageBoxInfo> MessageBoxes::List() {
    State& state = Shared();
    std::lock_guard guard(state.lock);
    std::vector<test::MessageBoxInfo> list;
    for (const Box& box : state.boxes)
        list.push_back(box.info);
    return list;
}

bool MessageBoxes::WaitForAny(DWORD timeoutMs) {
    State& state = Shared();
    std::unique_lock guard(state.lock);
    return state.opened.wait_for(guard, RealDuration(timeoutMs),
                                 [&state] { return !state.boxes.empty(); });
}

} // namespace platform::shell

namespace platform::test {

std::vector<MessageBoxInfo> MessageBoxes() {
    return shell::MessageBoxes::Instance().List();
}
bool DismissMessageBox(int id) {
    return shell::MessageBoxes::Instance().Dismiss(id);
}
bool WaitForMessageBox(DWORD timeoutMs) {
    return shell::MessageBoxes::Instance().WaitForAny(timeoutMs);
}

} // namespace platform::test
