// What tests of shell components write and read, and stand-ins for the
// modules a component talks to that a test needs to see: theme pictures,
// colours compared as the 16-bit screen keeps them, the texts of a report list,
// a screen with a window of its own, and a recorder of the tap sounds the
// desktop and the top bar send straight to the sound service.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Mox_Toolkit.h"

class ScreenProbe : public Mox_Toolkit {
public:
    ScreenProbe(Mox_Base* parent, const char* name);
    // The display host gives the probe its window; 1 on success.
    long TakeWindow(Mox_Base* display);
    HWND Window() const { return m_hWnd; }
    void TapMenu(long x, long y) override;
    // A context menu of its own, which the top bar then leaves to it.
    void GiveMenu() { m_hMenu = CreatePopupMenu(); }
    void WndKey(long key, long, int) override;
    long menuTaps = 0;
    std::vector<long> keys;
};

// Writes a PNG file of `width` x `height` whose pixel (x, y) is paint(x, y).
void WritePicture(const std::string& path, int width, int height,
                  const std::function<COLORREF(int x, int y)>& paint);
// Whether two colours are the same once the screen's 565 pixels have cut
// them, to within `tolerance` a channel.
bool Near(COLORREF a, COLORREF b, int tolerance = 8);

// The text of `list`'s item `row` in `column` (0: the item itself), as a
// report list view shows it.
std::u16string ListItemText(HWND list, int row, int column);

// Stands in for the engine ("eEngine"): records the numbers the registry
// passes on with MOX_CMD_DIAL and answers as told (1 queued, 0 refused, -1
// no phone).
class DialProbe : public Mox_Base {
public:
    explicit DialProbe(Mox_Base* parent);
    long cmd(long code, void* data) override;
    std::vector<std::u16string> Take();
    std::atomic<long> answer{1};

private:
    std::mutex m_lock;
    std::vector<std::u16string> m_dialled;
};

class SoundProbe : public Mox_Base {
public:
    SoundProbe();
    ~SoundProbe() override;
    void Event(long code, void* data, Mox_Base* sender) override;
    std::vector<long> Take();

private:
    std::mutex m_lock;
    std::vector<long> m_codes;
};
