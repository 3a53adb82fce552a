// What a pop-up menu holds, as the shell draws it.
#pragma once

#include <functional>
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

} // namespace platform::user

namespace platform::user {

// Runs `callback` on the calling thread with every TrackPopupMenuEx it makes
// captured into `items` instead of shown; true when one was made.
bool CaptureMenu(const std::function<void()>& callback, std::vector<MenuItem>* items);

} // namespace platform::user
