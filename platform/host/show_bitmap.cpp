// Putting a bitmap on the screen directly, before windows exist to do it.
#include "gdi/internal.h"
#include "host/host.h"
#include "platform/kernel.h"
#include "platform/test/host.h"

namespace platform::host {

bool ShowBitmap(HBITMAP bitmap, int x, int y) {
    std::shared_ptr<gdi::Surface> source = gdi::BitmapSurface(bitmap);
    if (!source) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    const RECT all = {0, 0, source->width, source->height};
    gdi::BlitSurface(*source, all, *ScreenSurface(), POINT{x, y});
    InvalidateScreen(RECT{x, y, x + source->width, y + source->height});
    return true;
}

} // namespace platform::host

namespace platform::test {

bool ShowBitmap(HBITMAP bitmap, int x, int y) {
    return host::ShowBitmap(bitmap, x, y);
}

} // namespace platform::test
