// What the host offers the other platform services (never the system's
// code): the screen's pixels, showing what changed, and the input that the
// user gives. Which backend runs (headless or an SDL window) is chosen once,
// at the first use, by VANTOR_HOST; nothing outside platform/host knows it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/types.h"

namespace platform::gdi {
struct Surface;
}

namespace platform::host {

constexpr int kScreenWidth = 240;
constexpr int kScreenHeight = 320;

// ------------------------------------------------------------ the screen
// One RGB565 frame of kScreenWidth x kScreenHeight pixels, rows top-down,
// kScreenWidth pixels a row. The backend reads it from its own thread, so
// every access holds the lock that LockScreen returns.
std::unique_lock<std::mutex> LockScreen();
uint16_t* ScreenPixels();
// The same frame as a GDI surface (16 bits, top-down), for composing onto it
// with the GDI's surface copies; its lock is the one LockScreen takes.
std::shared_ptr<gdi::Surface> ScreenSurface();

// Tells the backend that `changed` (screen coordinates, clipped to the
// screen) holds new pixels; the sdl backend shows them soon after on its
// own thread, the headless one keeps them in memory. Call without holding
// the screen lock. Cheap: changes that come quickly one after the other are
// shown together.
void InvalidateScreen(const RECT& changed);
void InvalidateWholeScreen();
// Returns once everything invalidated before the call is shown.
void FlushScreen();

// Writes the screen as an 8-bit RGB PNG file (Linux path); false when the
// file cannot be written.
bool SaveScreenPng(const std::string& path);
// Writes what the backend shows, at its own size (the sdl window's
// surface); the headless backend writes the screen itself.
bool SaveShownPng(const std::string& path);

// A series of screenshots: from now on the screen is written to `folder`
// (made when missing) as 0001.png, 0002.png, ... each time what it shows
// has changed and then stayed still for a moment, numbered on after the
// shots already there; on every backend. Replaces a series already running.
// False, with `error` saying why, when the folder cannot be made or written
// into. Without a call before the first present, VANTOR_SCREENSHOTS names
// the folder.
bool RecordScreen(const std::string& folder, std::string& error);
// Returns once every change presented before the call is written.
void FlushRecording();
// Writes the shot still due and ends the series; done when the process ends.
void StopRecordingScreen();

// Copies `bitmap` to the screen at (x, y) and shows it: lets graphics be
// looked at before any window exists. False for an invalid bitmap.
bool ShowBitmap(HBITMAP bitmap, int x = 0, int y = 0);

// ------------------------------------------------------------ input
enum class InputKind {
    StylusDown, // x, y: screen coordinates
    StylusMove, // x, y; only while the stylus is down
    StylusUp,   // x, y
    KeyDown,    // key: virtual key code (VK_*), repeat: an auto-repeat
    KeyUp,      // key
    Char,       // ch: a character typed (UTF-16 unit)
    Quit,       // the user closed the host's window
};

struct InputEvent {
    InputKind kind;
    int x = 0;
    int y = 0;
    UINT key = 0;
    bool repeat = false;
    WCHAR ch = 0;
};

// The window system installs the sink that takes the user's input. It is
// called on the host's own thread (sdl) or on the thread that injects input
// (headless, tests), never with the screen lock held; it must hand the
// event over to the right thread itself. Input that arrives while no sink
// is installed is dropped. Pass null to remove the sink.
using InputSink = void (*)(const InputEvent& event, void* context);
void SetInputSink(InputSink sink, void* context);

// Hands `event` to the installed sink (what backends and the test interface
// call).
void DeliverInput(const InputEvent& event);

// The host's own window on the desktop: shown (and raised above the
// desktop's other windows) or hidden while the program goes on, as a
// desktop tray asks. The headless backend only keeps the state.
void ShowHostWindow(bool shown);
bool HostWindowShown();
// Whether closing the host's window only hides it (a desktop tray holds
// the program); by default closing it quits.
void SetHideOnClose(bool hide);
bool HideOnClose();

// The program's icon for the host's window: `argb` holds width x height
// pixels, straight alpha, top row first. The first one given stays.
void SetWindowIcon(int width, int height, const std::vector<uint32_t>& argb);

// The backend's name: "headless" or "sdl".
const char* BackendName();

// Stops the backend (closes the window, ends the host thread). Safe to call
// twice; the next use of the host starts it again.
void Shutdown();

} // namespace platform::host
