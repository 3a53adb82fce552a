// The phonebook list: its columns, its small image, its background from the
// theme, and "Aggiungi contatto" handing the screen to the contact editor.
#include <gtest/gtest.h>

#include <filesystem>

#include "Mox_Toolkit.h"
#include "platform/controls.h"
#include "platform/kernel.h"
#include "platform/test/host.h"
#include "shell_probes.h"
#include "shell_system.h"
#include "temp_dir.h"

namespace {

constexpr int kAreaTop = 23;
constexpr int kListId = 0x5000;
constexpr WPARAM kAddContact = 5101;

void WritePng(const std::string& path, COLORREF colour) {
    WritePicture(path, 240, 240, [&](int, int) { return colour; });
}

HWND WindowOf(Mox_Toolkit* component) {
    return reinterpret_cast<HWND>(component->Setup(MOX_TK_SETUP_GET_WINDOW, nullptr));
}

class Phonebook : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (shell)
            return;
        shell = &ShellSystem::Get({"libTivDisplay", "libMoxD_Default", "libMoxD_Menu",
                                   "VT_PhonebookView", "VT_Phonebook"});
        ASSERT_TRUE(shell->failed.empty());
        book = static_cast<Mox_Toolkit*>(shell->Find("Phonebook"));
        editor = static_cast<Mox_Toolkit*>(shell->Find("PhonebookView"));
        ASSERT_NE(book, nullptr);
        ASSERT_NE(editor, nullptr);
        themes = new TempDir;
        for (auto [name, colour] :
             {std::pair{"One", RGB(200, 40, 40)}, {"Two", RGB(40, 40, 200)}}) {
            std::filesystem::create_directories(themes->file(name));
            WritePng(themes->file(std::string(name) + "/bkapp.png"), colour);
        }
        record.SetDefaults();
        Mox_Toolkit::eThemeInfo = &record;
        UseTheme(themes->handheld("One") + u"\\");
        shell->ShowDesktop();
    }
    void SetUp() override {
        if (Mox_Toolkit::WndLast)
            Mox_Toolkit::WndLast->Hide();
        book->Show();
        ShellSystem::Pump();
    }
    static void UseTheme(const std::u16string& folder) {
        Mox_Toolkit::SetThemePath(folder.c_str());
        shell->land.Event(MOX_EVENT_THEME_CHANGED, nullptr, nullptr);
        ShellSystem::Pump();
    }
    static HWND List() { return GetDlgItem(WindowOf(book), kListId); }
    static inline ShellSystem* shell = nullptr;
    static inline Mox_Toolkit* book = nullptr;
    static inline Mox_Toolkit* editor = nullptr;
    static inline TempDir* themes = nullptr;
    static inline MoxS_Theme record;
};

TEST_F(Phonebook, ExportsItsOneInstance) {
    HMODULE library = GetModuleHandleW(u"VT_Phonebook");
    ASSERT_NE(library, nullptr);
    auto* exported = reinterpret_cast<Mox_Base**>(GetProcAddressW(library, u"PhoneBook"));
    ASSERT_NE(exported, nullptr);
    EXPECT_EQ(*exported, book);
    EXPECT_STREQ(book->GetVersion(), "4.0.3.6-0");
    EXPECT_STREQ(reinterpret_cast<const char*>(book->cmd(MOX_TK_GET_TITLE, nullptr)), "Phonebook");
}

TEST_F(Phonebook, ListHasThreeColumnsNoRowsAndTheSmallImage) {
    HWND list = List();
    ASSERT_NE(list, nullptr);
    RECT place{};
    GetWindowRect(list, &place);
    EXPECT_EQ(place.left, 0);
    EXPECT_EQ(place.top, kAreaTop);
    EXPECT_EQ(place.right - place.left, 240);
    EXPECT_EQ(place.bottom - place.top, 220);
    const int widths[] = {75, 80, 60};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, WPARAM(i), 0), widths[i]) << i;
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 0);
    auto images =
        reinterpret_cast<HIMAGELIST>(SendMessageW(list, LVM_GETIMAGELIST, LVSIL_SMALL, 0));
    ASSERT_NE(images, nullptr);
    EXPECT_EQ(ImageList_GetImageCount(images), 1);
    int cx = 0, cy = 0;
    ImageList_GetIconSize(images, &cx, &cy);
    EXPECT_EQ(cx, 16);
    EXPECT_EQ(cy, 16);
}

TEST_F(Phonebook, BackgroundBelowTheListFollowsTheTheme) {
    EXPECT_TRUE(Near(platform::test::ScreenPixel(120, kAreaTop + 230), RGB(200, 40, 40)));
    UseTheme(themes->handheld("Two") + u"\\");
    EXPECT_TRUE(Near(platform::test::ScreenPixel(120, kAreaTop + 230), RGB(40, 40, 200)));
    UseTheme(themes->handheld("One") + u"\\");
}

TEST_F(Phonebook, AddContactOpensTheEditor) {
    SendMessageW(WindowOf(book), WM_COMMAND, kAddContact, 0);
    ShellSystem::Pump();
    EXPECT_EQ(Mox_Toolkit::WndLast, editor);
    EXPECT_TRUE(IsWindowVisible(WindowOf(editor)));
    EXPECT_FALSE(IsWindowVisible(WindowOf(book)));
}

TEST_F(Phonebook, OtherMenuCommandsChangeNothing) {
    for (WPARAM command : {WPARAM(6001), WPARAM(6002), WPARAM(5105), WPARAM(0)}) {
        SendMessageW(WindowOf(book), WM_COMMAND, command, 0);
        ShellSystem::Pump();
        EXPECT_EQ(Mox_Toolkit::WndLast, book) << command;
        EXPECT_TRUE(IsWindowVisible(WindowOf(book))) << command;
    }
}

TEST_F(Phonebook, ScreensWithTheShippedTheme) {
    UseTheme(shell->AppFolder() + u"\\themes\\default\\");
    std::filesystem::create_directories("screenshots");
    EXPECT_TRUE(platform::test::SaveScreenshot("screenshots/phonebook.png"));
    SendMessageW(WindowOf(book), WM_COMMAND, kAddContact, 0);
    ShellSystem::Pump();
    EXPECT_TRUE(platform::test::SaveScreenshot("screenshots/phonebook_add_contact.png"));
    UseTheme(themes->handheld("One") + u"\\");
}

} // namespace
