// The message boxes that the shell shows on top of every window. Any thread
// may open one; the box stays until it is dismissed (OK tapped, or the test
// interface) or its thread gives it up.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/host.h"
#include "platform/test/user.h"
#include "platform/types.h"

namespace platform::shell {

class MessageBoxes {
public:
    static MessageBoxes& Instance();

    // Shows a new box for the calling thread; returns its id.
    int Open(std::u16string caption, std::u16string text, UINT type, DWORD thread);
    // Takes box `id` away; true when it was showing.
    bool Dismiss(int id);
    // True once box `id` is no longer showing.
    bool Closed(int id);
    std::vector<test::MessageBoxInfo> List();
    bool WaitForAny(DWORD timeoutMs);

    // The boxes are modal for the whole screen: while one shows, all input
    // goes to the newest. A tap on its OK button or the return or escape
    // key dismisses it.
    bool TakeStylus(const host::InputEvent& event);
    bool TakeKey(const host::InputEvent& event);

private:
    MessageBoxes() = default;
};

} // namespace platform::shell
