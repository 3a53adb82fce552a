// The key module hands each key code to every application screen, and its
// hot key brings the up key from the keyboard to it.
#include <gtest/gtest.h>

#include "Mox_Toolkit.h"
#include "platform/test/host.h"
#include "shell_probes.h"
#include "shell_system.h"

namespace {

TEST(HardwareKeys, KeysReachEveryApplicationScreen) {
    ShellSystem& shell =
        ShellSystem::Get({"libTivDisplay", "libMoxD_Default", "libMoxD_Menu", "libMoxE_Key"});
    ASSERT_TRUE(shell.failed.empty());
    Mox_Base* key = shell.Find("eKey");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->GetKind(), 5);

    ScreenProbe first(&shell.land, "First"), second(&shell.land, "Second");
    shell.land.cmd(MOX_CMD_REGISTER, &first);
    shell.land.cmd(MOX_CMD_REGISTER, &second);
    EXPECT_EQ(key->cmd(17, reinterpret_cast<void*>(long(VK_DOWN))), 0);
    EXPECT_EQ(first.keys, std::vector<long>{VK_DOWN});
    EXPECT_EQ(second.keys, std::vector<long>{VK_DOWN});

    // The up key, registered as a hot key for the desktop's window, arrives
    // through the window component base's WM_HOTKEY.
    EXPECT_EQ(key->Setup(4, Mox_Toolkit::TheWall), 0);
    EXPECT_EQ(static_cast<Mox_Driver*>(key)->Open(), 1);
    Mox_Toolkit::eKey = key;
    shell.ShowDesktop();
    platform::test::Key(VK_UP);
    ShellSystem::PumpUntil([&] { return first.keys.size() == 2; }, 2000);
    EXPECT_EQ(first.keys, (std::vector<long>{VK_DOWN, VK_UP}));
    Mox_Toolkit::eKey = nullptr;
    EXPECT_EQ(static_cast<Mox_Driver*>(key)->Close(), 0);
}

} // namespace
