// The display host gives components their windows: the first a full-screen
// top-level window, every later one a child over the application area.
#include <gtest/gtest.h>

#include "shell_probes.h"
#include "shell_system.h"

namespace {

// Checks the window-giving part of Init and the identity values of Mox_Display, both through one
// ShellSystem obtained for these modules. The second test depends on TheWall having been set by
// the shell; it then lets a ScreenProbe ask for one more window and measures what it got.
const std::vector<std::string> kModules = {"libTivDisplay", "libMoxD_Default", "libMoxD_Menu"};

TEST(DisplayHost, CodesWithoutEffect) {
    ShellSystem& shell = ShellSystem::Get(kModules);
    Mox_Base* display = shell.Find("Mox_Display");
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->Init(0, display), 0);
    EXPECT_EQ(display->Init(5, display), 1);
    EXPECT_EQ(display->Init(1, nullptr), 0);
    EXPECT_STREQ(display->GetVersion(), "4.0.4.2-0");
    EXPECT_EQ(display->GetKind(), 5);
}

TEST(DisplayHost, LaterComponentsGetChildWindowsOverTheApplicationArea) {
    ShellSystem& shell = ShellSystem::Get(kModules);
    Mox_Base* display = shell.Find("Mox_Display");
    HWND wall = Mox_Toolkit::TheWall;
    ASSERT_NE(wall, nullptr) << "the desktop got the full-screen window";
    RECT wallRect{};
    GetWindowRect(wall, &wallRect);
    EXPECT_EQ(wallRect.left, 0);
    EXPECT_EQ(wallRect.top, 0);
    EXPECT_EQ(wallRect.right, 240);
    EXPECT_EQ(wallRect.bottom, 320);
    EXPECT_EQ(GetParent(wall), nullptr);

    // Static, so the probe outlives the test body: nothing here gives its window back.
    static ScreenProbe phonebook(&shell.land, "Phonebook");
    ASSERT_EQ(phonebook.TakeWindow(display), 1);
    HWND child = phonebook.Window();
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(GetParent(child), wall);
    RECT childRect{};
    GetWindowRect(child, &childRect);
    EXPECT_EQ(childRect.left, 0);
    // The child covers y 23 to 263 of the 320 high wall, which leaves 23 rows free above it and 57
    // below.
    EXPECT_EQ(childRect.top, 23);
    EXPECT_EQ(childRect.right - childRect.left, 240);
    EXPECT_EQ(childRect.bottom - childRect.top, 240);
    EXPECT_FALSE(IsWindowVisible(child)) << "components show themselves";

    // Room for 63 characters and the terminator.
    WCHAR title[64] = {};
    GetWindowTextW(child, title, 64);
    EXPECT_EQ(std::u16string(title), u"Phonebook");
}

} // namespace
