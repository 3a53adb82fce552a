// The person in front of the handheld, as the end-to-end tests play it: taps
// on the tray icon, the tray menu, the desktop's application menu and the
// call's bubble, given on the test's thread through the host's input, and
// waits on the platform clock for what they bring about.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <platform/test/shell.h>

class User {
public:
    // Platform milliseconds: long enough for a sanitizer build on a loaded
    // machine, where the sped-up clock runs through many of them per step.
    static constexpr DWORD kPatience = 300000;

    // Waits until `done` holds; false after `timeoutMs`. A message box
    // that shows meanwhile is noted and dismissed, as a person would tap
    // its OK.
    bool WaitFor(const std::function<bool()>& done, DWORD timeoutMs = kPatience);
    // What the message boxes seen so far said: "caption: text".
    const std::vector<std::u16string>& MessageBoxesSeen() const { return m_boxes; }

    // The launcher's tray icon, while it is in the tray.
    static std::optional<platform::test::TrayIconInfo> LauncherTrayIcon();
    // Closes what shows full screen until the taskbar shows.
    bool RevealTray();
    // Opens the tray menu and taps `item`; false when it could not, or
    // when the menu did not close within `closeWithinMs` (a grayed item
    // leaves it open).
    bool Choose(const std::u16string& item, DWORD closeWithinMs = kPatience);
    // Closes the menu that shows with a tap beside it.
    bool CloseMenu();
    // When Choose last tapped its item.
    std::chrono::steady_clock::time_point LastChoice() const { return m_lastChoice; }

    // The component window titled `title` shows.
    static bool Showing(const std::u16string& title);
    // Opens the application screen titled `title` through the desktop's
    // application menu, stepping on one screen at a time, as someone who
    // does not know the order would.
    bool OpenScreen(const std::u16string& title);

    // The bubble that shows a button labelled `label`, if any.
    static std::optional<platform::test::BubbleInfo> BubbleWith(const std::u16string& label);
    // Taps that button; false when no bubble shows it.
    bool TapBubbleButton(const std::u16string& label);

    static void Tap(int x, int y);
    static void TapCentre(const RECT& r);

private:
    void DismissMessageBoxes();
    bool StepMenuAndOpen();

    std::vector<std::u16string> m_boxes;
    std::chrono::steady_clock::time_point m_lastChoice;
};
