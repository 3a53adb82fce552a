// The user's XDG autostart entry for the program: made, it starts the
// program at login connected and with its window hidden.
#pragma once

#include <string>

namespace platform::start {

// $XDG_CONFIG_HOME/autostart/<desktop id>.desktop ($HOME/.config without it).
std::string AutostartPath();
// Writes the entry (starting `program`) or removes it; false, with `error`
// saying why, when that cannot be done. Removing an entry that is not
// there succeeds.
bool SetAutostart(bool on, const std::string& program, std::string& error);
// `path` as one argument of a desktop entry's Exec line.
std::string ExecQuoted(const std::string& path);

} // namespace platform::start
