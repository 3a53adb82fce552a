// The plug-in list shows every registered object on the row of its
// registry position, with its name, version and a picture for its kind,
// and shows the objects registered later once it is refilled.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Mox_Toolkit.h"
#include "platform/controls.h"
#include "platform/test/host.h"
#include "platform/test/text.h"
#include "platform/user.h"
#include "shell_probes.h"
#include "shell_system.h"

namespace {

constexpr int kListId = 0x5004;
constexpr int kHeader = 20;
constexpr int kRowHeight = 18;

std::u16string Wide(const std::string& text) {
    return platform::Utf8ToUtf16(text);
}

// An object of a given kind, registered by the test.
class Plugin : public Mox_Base {
public:
    Plugin(const char* name, const char* version, long kind) : Mox_Base(nullptr) {
        SetIdentity(name, version, kind);
    }
};

class PluginList : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (shell)
            return;
        shell = &ShellSystem::Get(
            {"libTivDisplay", "libMoxD_Default", "libMoxD_Menu", "VT_Plugins", "VT_Theme"});
        ASSERT_TRUE(shell->failed.empty());
        plugins = static_cast<Mox_Toolkit*>(shell->Find("PluginList"));
        ASSERT_NE(plugins, nullptr);
        shell->ShowDesktop();
        plugins->Show();
        ShellSystem::Pump();
        HWND window = reinterpret_cast<HWND>(plugins->Setup(MOX_TK_SETUP_GET_WINDOW, nullptr));
        list = GetDlgItem(window, kListId);
        ASSERT_NE(list, nullptr);
    }
    static int Rows() { return int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); }
    static std::u16string Text(int row, int column) { return ListItemText(list, row, column); }
    // The picture row `row` shows, told by its icon's colour beside the
    // middle; -1 for none. Rows past the visible ones are scrolled to.
    static int PictureOf(int row) {
        SendMessageW(list, LVM_ENSUREVISIBLE, WPARAM(row), FALSE);
        ShellSystem::Pump();
        int top = int(SendMessageW(list, LVM_GETTOPINDEX, 0, 0));
        POINT origin{0, 0};
        ClientToScreen(list, &origin);
        COLORREF c = platform::test::ScreenPixel(origin.x + 2 + 3,
                                                 origin.y + kHeader + (row - top) * kRowHeight + 9);
        auto near = [c](int r, int g, int b) {
            return std::abs(GetRValue(c) - r) < 24 && std::abs(GetGValue(c) - g) < 24 &&
                   std::abs(GetBValue(c) - b) < 24;
        };
        if (near(148, 163, 184))
            return 0;
        if (near(191, 219, 254))
            return 1;
        if (near(245, 158, 11))
            return 2;
        return -1;
    }
    // The first `count` registered objects, row by row, as the registry
    // holds them; every object when `count` is -1.
    static void ExpectRowsMatchRegistry(long count = -1) {
        if (count < 0)
            count = shell->land.cmd(MOX_CMD_OBJECT_COUNT, nullptr);
        auto** objects =
            reinterpret_cast<Mox_Base**>(shell->land.cmd(MOX_CMD_OBJECT_TABLE, nullptr));
        ASSERT_EQ(Rows(), count);
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(Text(i, 0), Wide(std::to_string(i)));
            EXPECT_EQ(Text(i, 1), Wide(objects[i]->GetName()).substr(0, 50)) << i;
            EXPECT_EQ(Text(i, 2), Wide(objects[i]->GetVersion()).substr(0, 50)) << i;
            EXPECT_EQ(Text(i, 3), u"") << i;
        }
    }
    static inline ShellSystem* shell = nullptr;
    static inline Mox_Toolkit* plugins = nullptr;
    static inline HWND list = nullptr;
};

TEST_F(PluginList, ListsEveryObjectRegisteredBeforeItsWindow) {
    // The theme manager is handed over after the other plug-ins' windows.
    long count = shell->land.cmd(MOX_CMD_OBJECT_COUNT, nullptr);
    EXPECT_EQ(Rows(), count - 1);
    ExpectRowsMatchRegistry(count - 1);
    bool listed = false;
    for (int i = 0; i < Rows(); ++i)
        listed |= Text(i, 1) == u"PluginList" && Text(i, 2) == u"4.0.1.1-0";
    EXPECT_TRUE(listed) << "the list shows itself";
    EXPECT_EQ(Text(0, 1), u"eLand") << "the registry holds entry 0";
}

TEST_F(PluginList, RefillShowsLaterObjectsWithPicturesByKind) {
    long before = shell->land.cmd(MOX_CMD_OBJECT_COUNT, nullptr);
    int shown = Rows();
    std::string longName(60, 'n'), longVersion(60, 'v');
    static Plugin archive("eArchive", "1.0", MOX_KIND_ARCHIVE);
    static Plugin application("Screen", "2.0", MOX_KIND_APPLICATION);
    static Plugin driver(longName.c_str(), longVersion.c_str(), MOX_KIND_DRIVER);
    for (Mox_Base* object : {static_cast<Mox_Base*>(&archive), static_cast<Mox_Base*>(&application),
                             static_cast<Mox_Base*>(&driver)})
        ASSERT_EQ(shell->land.cmd(MOX_CMD_REGISTER, object), 1);
    EXPECT_EQ(Rows(), shown) << "nothing changes until a refill";

    plugins->FindTheButton(0, 0, 0);
    ShellSystem::Pump();
    ExpectRowsMatchRegistry();
    EXPECT_EQ(PictureOf(int(before)), 2) << "kind 8";
    EXPECT_EQ(PictureOf(int(before) + 1), 1) << "an application";
    EXPECT_EQ(PictureOf(int(before) + 2), 0) << "a driver";
    EXPECT_EQ(PictureOf(0), 0) << "the registry";
    EXPECT_EQ(Text(int(before) + 2, 1).size(), 50u);
    EXPECT_EQ(Text(int(before) + 2, 2).size(), 50u);

    plugins->FindTheButton(0, 0, 0);
    ExpectRowsMatchRegistry();
    SendMessageW(list, LVM_ENSUREVISIBLE, 0, FALSE);
    ShellSystem::Pump();
    std::filesystem::create_directories("screenshots");
    EXPECT_TRUE(platform::test::SaveScreenshot("screenshots/plugins.png"));
}

} // namespace
