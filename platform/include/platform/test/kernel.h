// Test interface of the kernel: what tests may steer beyond the handheld API.
#pragma once

#include <string>

namespace platform::test {

// Changes the speed of the platform clock from now on (the clock stays monotonic).
void SetTimeScale(double scale);
// Forgets the registry held in memory so that the next registry call reads
// the file again, as a new process would.
void ReloadRegistry();
// The registry file in use.
std::string RegistryFilePath();
// The next write of the registry file fails halfway, as on a full disk.
void FailNextRegistryWrite();

} // namespace platform::test
