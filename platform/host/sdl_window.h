// The drawing step of the sdl host, apart from its thread (for measuring).
#pragma once

#include <SDL.h>

#include "platform/types.h"

namespace platform::host {

// Asks SDL for the driver's own window surface; before SDL_Init.
void UseNativeFramebuffer();

// Draws `area` of the screen into `window`, fitted to the window's size
// (host/window_fit.h), and presents that part; the whole screen comes with
// the bars around it. On the thread that owns the window's video calls
// only. `staging` keeps a 32-bit surface for windows whose surface is not.
void PresentToWindow(SDL_Window* window, const RECT& area, SDL_Surface** staging);

// Sets the running sdl host's window to `width` x `height` and returns once
// it shows the screen at that size, as when the user resizes it (tests).
void ResizeSdlWindow(int width, int height);

} // namespace platform::host
