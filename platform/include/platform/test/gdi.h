// Test interface of the GDI: what tests may steer beyond the handheld API.
#pragma once

namespace platform::test {

// false makes every copy, conversion and fill take the generic per-pixel
// loops instead of pixman and the vectorised fast paths, so that tests can
// hold both against one reference.
void SetGdiFastPaths(bool enabled);

} // namespace platform::test
