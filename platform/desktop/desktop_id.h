// The program's desktop id: it names its desktop entry, its icon, its
// autostart entry, and it is what its notifications say they come from.
#pragma once

namespace platform::desktop {

inline constexpr const char* kDesktopId = "org.vantor.Vantor";

} // namespace platform::desktop
