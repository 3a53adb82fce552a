// The theme manager with the themes shipped in the application folder: the
// first theme, the folders it offers, and a pick that repaints the shell
// from the new folder.
#include <gtest/gtest.h>

#include <filesystem>

#include <platform/controls.h>
#include <platform/kernel.h>

#include "Mox_Toolkit.h"
#include "platform/test/host.h"
#include "shell_probes.h"
#include "shell_system.h"

namespace {

// An object that counts the theme changes that reach it.
class ThemeEvents : public Mox_Base {
public:
    ThemeEvents() : Mox_Base(nullptr) {}
    void Event(long code, void* data, Mox_Base*) override {
        if (code == MOX_EVENT_THEME_CHANGED) {
            ++count;
            lastData = data;
        }
    }
    int count = 0;
    void* lastData = nullptr;
};

constexpr int kComboLeft = 100, kComboTop = 80 + 23; // on the screen
constexpr int kRowHeight = 20;

class ThemeManager : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (shell)
            return;
        StoreTheme(u"Blu");
        shell = &ShellSystem::Get(
            {"libTivDisplay", "VT_Theme", "libMoxD_Default", "libMoxD_Menu", "VT_Phone"});
        ASSERT_TRUE(shell->failed.empty());
        manager = static_cast<Mox_Toolkit*>(shell->Find("ThemeManager"));
        ASSERT_NE(manager, nullptr);
        shell->land.cmd(MOX_CMD_REGISTER, &events);
        combo = GetDlgItem(Window(manager), 0x5002);
        shell->ShowDesktop();
    }
    static HWND Window(Mox_Base* component) {
        return reinterpret_cast<HWND>(component->Setup(MOX_TK_SETUP_GET_WINDOW, nullptr));
    }
    static std::vector<std::u16string> Offered() {
        std::vector<std::u16string> names;
        LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            WCHAR name[100] = {};
            SendMessageW(combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(name));
            names.push_back(name);
        }
        return names;
    }
    // The user opens the drop-down list and taps the theme's row.
    static void Pick(const std::u16string& theme) {
        auto names = Offered();
        int row = int(std::find(names.begin(), names.end(), theme) - names.begin());
        ASSERT_LT(row, int(names.size()));
        platform::test::Tap(kComboLeft + 20, kComboTop + 10);
        ShellSystem::Pump();
        platform::test::Tap(kComboLeft + 20,
                            kComboTop + 20 + 1 + row * kRowHeight + kRowHeight / 2);
        ShellSystem::Pump();
    }
    static std::u16string ThemeFolder() { return std::u16string(Mox_Toolkit::eThemePath); }
    // The theme kept for the next start, as the previous run left it.
    static void StoreTheme(const std::u16string& name) {
        HKEY key = nullptr;
        DWORD disposition = 0;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Ombrel\\Vantor", 0, nullptr, 0, 0,
                                  nullptr, &key, &disposition),
                  ERROR_SUCCESS);
        RegSetValueExW(key, u"Theme", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                       DWORD((name.size() + 1) * sizeof(WCHAR)));
        RegCloseKey(key);
    }
    static std::u16string StoredTheme() {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Ombrel\\Vantor", 0, 0, &key) !=
            ERROR_SUCCESS)
            return u"";
        WCHAR name[100] = {};
        DWORD type = 0, size = sizeof name - sizeof(WCHAR);
        RegQueryValueExW(key, u"Theme", nullptr, &type, reinterpret_cast<BYTE*>(name), &size);
        RegCloseKey(key);
        return name;
    }
    static inline ShellSystem* shell = nullptr;
    static inline Mox_Toolkit* manager = nullptr;
    static inline HWND combo = nullptr;
    static inline ThemeEvents events;
};

TEST_F(ThemeManager, StartsWithTheThemePickedLastAndOwnsTheRecord) {
    EXPECT_EQ(ThemeFolder(), shell->AppFolder() + u"\\themes\\Blu\\");
    EXPECT_EQ(manager->cmd(12, nullptr), reinterpret_cast<long>(Mox_Toolkit::eThemeInfo));
    EXPECT_EQ(manager->cmd(13, nullptr), long(sizeof(MoxS_Theme)));
    EXPECT_EQ(Mox_Toolkit::eTheme, manager);
    EXPECT_EQ(GetParent(Window(manager)), Mox_Toolkit::TheWall) << "handed over last, a child";
}

TEST_F(ThemeManager, OffersTheThemeFoldersButNotThePreviewsNorFiles) {
    auto offered = Offered();
    std::sort(offered.begin(), offered.end());
    EXPECT_EQ(offered, (std::vector<std::u16string>{u"Blu", u"default"}))
        << "App holds previews, no desktop picture";
    LRESULT selected = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    ASSERT_NE(selected, CB_ERR) << "the theme in use is shown";
    WCHAR name[100] = {};
    SendMessageW(combo, CB_GETLBTEXT, WPARAM(selected), reinterpret_cast<LPARAM>(name));
    EXPECT_EQ(std::u16string(name), u"Blu");
}

TEST_F(ThemeManager, PickingBluRepaintsEverythingFromTheNewFolderAndKeepsIt) {
    manager->Show();
    Pick(u"default");
    manager->Hide();
    ShellSystem::Pump();
    EXPECT_EQ(StoredTheme(), u"default");
    platform::test::SaveScreenshot("screenshots/desktop_default.png");
    COLORREF before = platform::test::ScreenPixel(120, 60);
    int changes = events.count;
    manager->Show();
    Pick(u"Blu");
    EXPECT_EQ(StoredTheme(), u"Blu") << "kept for the next start";
    EXPECT_EQ(ThemeFolder(), shell->AppFolder() + u"\\themes\\Blu\\");
    EXPECT_EQ(events.count, changes + 1) << "one theme change";
    EXPECT_EQ(events.lastData, manager);
    platform::test::SaveScreenshot("screenshots/theme_manager_blu.png");
    manager->Hide();
    ShellSystem::Pump();
    platform::test::SaveScreenshot("screenshots/desktop_blu.png");
    EXPECT_NE(platform::test::ScreenPixel(120, 60), before) << "the desktop shows the Blu folder";

    Pick(u"Blu");
    EXPECT_EQ(events.count, changes + 1) << "the list is not on the screen while hidden";
    manager->Show();
    Pick(u"Blu");
    EXPECT_EQ(events.count, changes + 2) << "the theme in use again raises another change";
    Pick(u"default");
    EXPECT_EQ(ThemeFolder(), shell->AppFolder() + u"\\themes\\default\\");
    manager->Hide();
}

} // namespace
