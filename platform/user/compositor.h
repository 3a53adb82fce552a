// The screen: composed from the visible top-level windows in z-order (each
// with its children clipped to its client area), the shell's overlays above
// them and the shell's home screen below them. Only the areas marked as
// changed are composed again, and only they are handed to the host.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "gdi/internal.h"

namespace platform::user {

// With the state lock held: `rect` (screen coordinates) must be composed again.
void MarkScreenDirtyLocked(const RECT& rect);
// With the state lock held: the area that `window` covers on the screen.
struct Window;
void MarkWindowDirtyLocked(const Window& window);
// Composes what changed and shows it. Takes the state lock: call without it.
void ComposeScreen();

// The shell's layer. Overlays sit above every window in bands, the higher
// band above the lower and, within a band, the later above the earlier;
// `key` names one (a message box, a menu, the taskbar). The taskbar band
// is left out while the window in front keeps the taskbar hidden.
enum class OverlayBand { Taskbar, Bubble, Popup, MessageBox, Indicator };
// `shape` (screen coordinates, inside `rect`) is what the overlay covers,
// for pictures that are not rectangles; empty: all of `rect`.
void SetOverlay(int key, const RECT& rect, std::shared_ptr<gdi::Surface> surface,
                OverlayBand band = OverlayBand::Popup, std::vector<RECT> shape = {});
void RemoveOverlay(int key);

// Called (without the state lock) after a composition in which the window
// in front, its title or whether it hides the taskbar changed.
void SetFrontWatcher(void (*changed)());

// What shows where no window or overlay covers the screen: the shell fills
// `area` of the screen surface. Called with the state lock held.
// `shown` is called (without the state lock) when the background comes into view.
using BackgroundPainter = void (*)(gdi::Surface& screen, const RECT& area);
void SetBackgroundPainter(BackgroundPainter painter, void (*shown)());
// True when some part of the background showed at the last composition.
bool BackgroundShowing();

// The screen's frame (what GetDC(null) draws on) and showing it as it is,
// without composing (ReleaseDC of such a DC).
std::shared_ptr<gdi::Surface> ScreenSurfaceLocked();
void PresentScreen();

// Composition work for the benchmark: composes the whole screen again.
void ComposeWholeScreen();

} // namespace platform::user
