// The phonebook list: the address book's cards under its columns, sorted by
// surname then name, its small image, its background from the theme,
// "Chiama" dialling the selected card (asking which of several numbers),
// and "Aggiungi contatto" handing the screen to the contact editor.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Mox_Toolkit.h"
#include "platform/controls.h"
#include "platform/kernel.h"
#include "platform/test/host.h"
#include "platform/test/user.h"
#include "shell_probes.h"
#include "shell_system.h"
#include "temp_dir.h"

namespace {

constexpr int kAreaTop = 23;
constexpr int kListId = 0x5000;
constexpr WPARAM kAddContact = 5101;
constexpr WPARAM kCall = 5102;
constexpr int kRowHeight = 18;
constexpr int kListHeader = 20;

std::string Card(const std::string& last, const std::string& first, const std::string& tels) {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nN:" + last + ";" + first + ";;;\r\n" + tels +
           "END:VCARD\r\n";
}

// Four cards, not in order; one with three numbers, one with none.
std::string Book() {
    return Card("Rossi", "Mario", "TEL;TYPE=CELL:+39 347 1234567\r\n") +
           Card("Bianchi", "Anna",
                "TEL;TYPE=HOME:02 1234567\r\nTEL;TYPE=CELL:333 1111111\r\n"
                "TEL;TYPE=WORK:06 7654321\r\n") +
           Card("Verdi", "Luca", "") + Card("bianchi", "Aldo", "TEL;TYPE=CELL:333 2222222\r\n");
}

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
        themes = new TempDir;
        std::ofstream(themes->file("book.vcf")) << Book();
        setenv("VANTOR_CONTACTS", themes->file("book.vcf").c_str(), 1);
        shell = &ShellSystem::Get({"libTivDisplay", "libMoxD_Default", "libMoxD_Menu",
                                   "VT_PhonebookView", "VT_Phonebook"});
        ASSERT_TRUE(shell->failed.empty());
        book = static_cast<Mox_Toolkit*>(shell->Find("Phonebook"));
        editor = static_cast<Mox_Toolkit*>(shell->Find("PhonebookView"));
        ASSERT_NE(book, nullptr);
        ASSERT_NE(editor, nullptr);
        engine = new DialProbe(&shell->land);
        shell->land.cmd(MOX_CMD_REGISTER, engine);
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
        engine->Take();
        engine->answer = 1;
    }
    // Taps row `row` of the list, which selects it.
    static void TapRow(int row) {
        platform::test::Tap(120, kAreaTop + 2 + kListHeader + row * kRowHeight + kRowHeight / 2);
        ShellSystem::Pump();
    }
    static void Command(WPARAM command) {
        SendMessageW(WindowOf(book), WM_COMMAND, command, 0);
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
    static inline DialProbe* engine = nullptr;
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

TEST_F(Phonebook, ListHasThreeColumnsAndTheSmallImage) {
    HWND list = List();
    ASSERT_NE(list, nullptr);
    RECT place{};
    GetWindowRect(list, &place);
    EXPECT_EQ(place.left, 0);
    EXPECT_EQ(place.top, kAreaTop);
    EXPECT_EQ(place.right - place.left, 240);
    EXPECT_EQ(place.bottom - place.top, 220);
    const int widths[] = {60, 68, 108};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, WPARAM(i), 0), widths[i]) << i;
    auto images =
        reinterpret_cast<HIMAGELIST>(SendMessageW(list, LVM_GETIMAGELIST, LVSIL_SMALL, 0));
    ASSERT_NE(images, nullptr);
    EXPECT_EQ(ImageList_GetImageCount(images), 1);
    int cx = 0, cy = 0;
    ImageList_GetIconSize(images, &cx, &cy);
    EXPECT_EQ(cx, 16);
    EXPECT_EQ(cy, 16);
}

TEST_F(Phonebook, OneRowPerCardBySurnameThenName) {
    HWND list = List();
    ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 4);
    const std::vector<std::vector<std::u16string>> rows = {
        {u"Aldo", u"bianchi", u"333 2222222"},
        {u"Anna", u"Bianchi", u"333 1111111"},
        {u"Mario", u"Rossi", u"+39 347 1234567"},
        {u"Luca", u"Verdi", u""},
    };
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 3; ++column)
            EXPECT_EQ(ListItemText(list, row, column), rows[size_t(row)][size_t(column)])
                << row << "," << column;
    std::filesystem::create_directories("screenshots");
    EXPECT_TRUE(platform::test::SaveScreenshot("screenshots/phonebook_cards.png"));
}

TEST_F(Phonebook, AChangedBookShowsWhenTheListComesBack) {
    std::ofstream(themes->file("book.vcf"))
        << Book() + Card("Abate", "Zoe", "TEL;TYPE=CELL:0471 123456\r\n");
    EXPECT_TRUE(ShellSystem::PumpUntil([&] {
        book->Hide();
        book->Show();
        return SendMessageW(List(), LVM_GETITEMCOUNT, 0, 0) == 5;
    }));
    EXPECT_EQ(ListItemText(List(), 0, 1), u"Abate");
    std::ofstream(themes->file("book.vcf")) << Book();
    EXPECT_TRUE(ShellSystem::PumpUntil([&] {
        book->Hide();
        book->Show();
        return SendMessageW(List(), LVM_GETITEMCOUNT, 0, 0) == 4;
    }));
}

TEST_F(Phonebook, CallDialsTheSelectedCardsNumber) {
    Command(kCall);
    EXPECT_TRUE(engine->Take().empty()) << "no card selected";
    TapRow(2);
    Command(kCall);
    EXPECT_EQ(engine->Take(), std::vector<std::u16string>{u"+39 347 1234567"});
}

// A card with several numbers asks which, in a menu of its numbers.
TEST_F(Phonebook, CallAsksWhichOfSeveralNumbers) {
    TapRow(1);
    for (int pick : {1, -1}) {
        std::thread user([pick] {
            ASSERT_TRUE(platform::test::WaitForMenu(5000));
            platform::test::MenuInfo menu{};
            ASSERT_TRUE(platform::test::ShowingMenu(&menu));
            EXPECT_EQ(menu.texts,
                      (std::vector<std::u16string>{u"02 1234567", u"333 1111111", u"06 7654321"}));
            platform::test::SaveScreenshot("screenshots/phonebook_numbers.png");
            if (pick < 0) {
                platform::test::Tap(230, 310); // outside: no number
                return;
            }
            const RECT& item = menu.items[size_t(pick)];
            platform::test::Tap((item.left + item.right) / 2, (item.top + item.bottom) / 2);
        });
        Command(kCall);
        user.join();
        EXPECT_EQ(engine->Take(), pick < 0 ? std::vector<std::u16string>{}
                                           : std::vector<std::u16string>{u"333 1111111"});
    }
}

TEST_F(Phonebook, ACardWithoutNumbersSaysSo) {
    TapRow(3);
    std::thread user([] {
        ASSERT_TRUE(platform::test::WaitForMessageBox(5000));
        auto box = platform::test::MessageBoxes().front();
        EXPECT_EQ(box.text, u"Il contatto non ha numeri di telefono");
        platform::test::DismissMessageBox(box.id);
    });
    Command(kCall);
    user.join();
    EXPECT_TRUE(engine->Take().empty());
}

TEST_F(Phonebook, ARefusedNumberIsSaid) {
    engine->answer = -1;
    TapRow(0);
    std::thread user([] {
        ASSERT_TRUE(platform::test::WaitForMessageBox(5000));
        auto box = platform::test::MessageBoxes().front();
        EXPECT_EQ(box.text, u"Nessun telefono connesso");
        platform::test::DismissMessageBox(box.id);
    });
    Command(kCall);
    user.join();
    EXPECT_EQ(engine->Take(), std::vector<std::u16string>{u"333 2222222"});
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
