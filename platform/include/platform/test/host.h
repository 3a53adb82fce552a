// Test interface of the host: what tests may steer beyond the handheld API.
// Input goes to the sink the window system installed, as if the user gave
// it; the screen is the one the host shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

namespace platform::test {

// Stylus at screen coordinates.
void StylusDown(int x, int y);
void StylusMove(int x, int y);
void StylusUp(int x, int y);
// Down and up at the same point.
void Tap(int x, int y);

// A key press and release with a virtual key code (VK_*).
void KeyDown(UINT vk);
void KeyUp(UINT vk);
void Key(UINT vk);
// A typed character.
void Char(WCHAR ch);

// The screen pixel at (x, y), as stored (RGB565), and as a colour with each
// channel widened to 8 bits by repeating its high bits; 0 outside the screen.
uint16_t ScreenPixel565(int x, int y);
COLORREF ScreenPixel(int x, int y);
// The whole screen as stored, rows top-down, taken at one moment.
std::vector<uint16_t> Screen565();

// Writes the screen to a PNG file (Linux path); false when it cannot.
bool SaveScreenshot(const std::string& path);

// Shows `bitmap` on the screen at (x, y), as the window system will show
// windows once there are some.
bool ShowBitmap(HBITMAP bitmap, int x = 0, int y = 0);

// The user closes the host's window; whether it shows on the desktop.
void CloseHostWindow();
bool HostWindowShown();

// The running host backend: "headless" or "sdl".
std::string HostName();

// Ends the series of screenshots that --screenshots started, with the shot
// that waits; for a program that ends with _Exit, which skips it.
void StopRecordingScreen();

} // namespace platform::test
