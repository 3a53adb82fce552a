// What a pop-up menu holds, as the shell draws it.
#pragma once

#include <string>
#include <vector>

#include "platform/user.h"

namespace platform::user {

struct MenuItem {
    UINT flags = 0; // MF_SEPARATOR, MF_GRAYED, MF_DISABLED, MF_CHECKED
    UINT_PTR id = 0;
    std::u16string text;

    bool Separator() const { return (flags & MF_SEPARATOR) != 0; }
    bool Enabled() const { return !Separator() && !(flags & (MF_GRAYED | MF_DISABLED)); }
};

// One step of a modal loop on the calling thread: handles one message, or
// sleeps until something arrives (or the next timer is due). False when
// WM_QUIT came; it is posted again for the outer loop.
bool RunModalStep();

} // namespace platform::user
