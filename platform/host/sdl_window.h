// The drawing step of the sdl host, apart from its thread (for measuring).
#pragma once

#include <SDL.h>

#include "platform/types.h"

namespace platform::host {

// Asks SDL for the driver's own window surface; before SDL_Init.
void UseNativeFramebuffer();

// Draws `area` of the screen into `window`, each pixel `scale` x `scale`,
// and presents that part. On the thread that owns the window's video calls
// only. `staging` keeps a 32-bit surface for windows whose surface is not.
void PresentToWindow(SDL_Window* window, int scale, const RECT& area, SDL_Surface** staging);

} // namespace platform::host
