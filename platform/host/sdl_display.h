// What the sdl host waits on besides its own wake-ups.
#pragma once

#include <SDL.h>

namespace platform::host {

// The descriptor on which the X server's events for `window` arrive; -1
// when the window is not on X11.
int DisplayConnection(SDL_Window* window);

} // namespace platform::host
