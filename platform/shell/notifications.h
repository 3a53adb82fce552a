// The notification bubbles (SHNotificationAdd and its kin), each named by
// its class id and identifier. A bubble that shows is drawn above every
// window, full-screen ones included; its icon stays in the taskbar, where a
// tap shows or hides the bubble. A bubble stays until it is removed.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/host.h"
#include "platform/shell.h"
#include "platform/test/shell.h"
#include "shell/bubble_html.h"
#include "shell/repainter.h"

namespace platform::shell {

bool SameClsid(const CLSID& a, const CLSID& b);

struct NotificationIcon {
    CLSID clsid;
    DWORD id;
    std::shared_ptr<void> icon;
};

class Notifications {
public:
    static Notifications& Instance();

    LRESULT Add(const SHNOTIFICATIONDATA& data);
    LRESULT Update(DWORD mask, const SHNOTIFICATIONDATA& data);
    LRESULT Remove(const CLSID& clsid, DWORD id);

    // The icons for the taskbar, oldest first.
    std::vector<NotificationIcon> Icons();
    void ToggleShowing(const CLSID& clsid, DWORD id);

    // A press on a bubble that shows is the bubble's until the stylus
    // lifts; a lift on the button it went down on sends that button's
    // command to the sink. True when it took the event.
    bool TakeStylus(const host::InputEvent& event);
    // The keyboard on the front bubble with buttons: Tab and the arrows
    // move its focus, Enter presses the button in focus, Escape hides the
    // bubble without a command. True when it took the event.
    bool TakeKey(const host::InputEvent& event);

    std::vector<test::BubbleInfo> List();

private:
    struct Bubble;
    Notifications() = default;
    Bubble* FindLocked(const CLSID& clsid, DWORD id);
    Bubble* AtLocked(int x, int y);
    Bubble* FrontWithButtonsLocked();
    void Present();
    void PresentNow();

    std::mutex lock_;
    std::vector<std::shared_ptr<Bubble>> bubbles_; // oldest first
    int nextKey_ = 0;
    Repainter repainter_;
    std::vector<int> shownKeys_; // overlays on the screen; only the drawing thread touches it
    // The press that a bubble took.
    bool pressing_ = false;
    CLSID pressClsid_{};
    DWORD pressId_ = 0;
    int pressButton_ = -1;
};

} // namespace platform::shell
