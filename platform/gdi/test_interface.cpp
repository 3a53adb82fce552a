#include "platform/test/gdi.h"

#include "gdi/blit.h"

namespace platform::test {

void SetGdiFastPaths(bool enabled) {
    gdi::SetFastPaths(enabled);
}

} // namespace platform::test
