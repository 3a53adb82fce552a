// The demo without a display: it plays the user's part with the
// taps a person would give (the tray icon, "Start", the phone screen,
// "Rispondi" on the call's bubble), tells on standard error what happens,
// keeps screenshots of the moments that matter, and ends the program once
// the call is over.
#pragma once

#include <string>

namespace demo {

// Starts the player on a thread of its own; `folder` receives the
// screenshots.
void StartDemoPlayer(const std::string& folder);

} // namespace demo
