// The file descriptor of the connection to the X server behind an SDL
// window, apart from the rest of the sdl host: the X headers that come with
// SDL_syswm.h define names (None, Bool, Status) that clash with ours.
#include "host/sdl_display.h"

#include <SDL_syswm.h>

namespace platform::host {

int DisplayConnection(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11 &&
        info.info.x11.display)
        return ConnectionNumber(info.info.x11.display);
#else
    (void)window;
#endif
    return -1;
}

} // namespace platform::host
