// The contacts service answers the caller name lookup the call notification
// makes, and counts the contacts for "Refresh", over vCard files written
// here and read through the platform's contacts object model.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "Mox_Toolkit.h"
#include "platform/poom.h"
#include "platform/test/host.h"
#include "shell_system.h"
#include "temp_dir.h"

namespace {

constexpr long kFindName = 21; // the lookup by number
constexpr int kAreaTop = 23;
constexpr int kStatusId = 20496;
constexpr int kRefreshId = 20497;
constexpr size_t kNameField = 1025; // characters the name field holds

std::string Card(const std::string& name, const std::string& mobile, const std::string& more = "") {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nN:" + name + "\r\nFN:x\r\nTEL;TYPE=CELL:" + mobile +
           "\r\n" + more + "END:VCARD\r\n";
}

const std::string kLongFirst(3000, 'L');

// Seven cards: an accented name, an empty name, one number held by two
// contacts, a number stored with spaces and a second one in national form,
// a name longer than the field, and one whose cut would split a pair.
std::string AddressBook() {
    std::string pairs;
    for (int i = 0; i < 600; ++i)
        pairs += "\xF0\x9F\x98\x80";
    return Card("Rossi;Niccolò;;;", "0123456") + Card(";;;;", "555000") +
           Card("Uno;Primo;;;", "3334445") + Card("Due;Secondo;;;", "3334445") +
           Card("Bianchi;Anna;;;", "333 123 4567", "TEL;TYPE=HOME:02 9876 5432\r\n") +
           Card("Lunghi;" + kLongFirst + ";;;", "999999") +
           Card("Faccine;X" + pairs + ";;;", "888888");
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

class Contacts : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (shell)
            return;
        folder = new TempDir;
        WriteFile(folder->file("contacts.vcf"), AddressBook());
        setenv("VANTOR_CONTACTS", folder->file("contacts.vcf").c_str(), 1);
        setenv("VANTOR_REGION", "IT", 1);
        shell = &ShellSystem::Get(
            {"libTivDisplay", "libMoxD_Default", "libMoxD_Menu", "libMoxS_Poutlook"});
        ASSERT_TRUE(shell->failed.empty());
        service = static_cast<Mox_Toolkit*>(shell->Find("POutlookImport"));
        ASSERT_NE(service, nullptr);
    }
    void TearDown() override { setenv("VANTOR_CONTACTS", folder->file("contacts.vcf").c_str(), 1); }
    // The call the notification makes: the 8-bit number widened into a
    // cleared 500-byte buffer, then the lookup.
    static const WCHAR* Lookup(const char* number) {
        WCHAR wide[250] = {};
        CharToTChar(wide, number, sizeof wide);
        return reinterpret_cast<const WCHAR*>(service->cmd(kFindName, wide));
    }
    static std::u16string Name(const char* number) {
        const WCHAR* name = Lookup(number);
        return name ? std::u16string(name) : u"<none>";
    }
    static HWND Control(int id) {
        return GetDlgItem(reinterpret_cast<HWND>(service->Setup(MOX_TK_SETUP_GET_WINDOW, nullptr)),
                          id);
    }
    static std::u16string Status() {
        WCHAR text[100] = {};
        GetWindowTextW(Control(kStatusId), text, 100);
        return text;
    }
    static void PressRefresh() {
        platform::test::Tap(150, kAreaTop + 60);
        ShellSystem::Pump();
    }
    static inline ShellSystem* shell = nullptr;
    static inline Mox_Toolkit* service = nullptr;
    static inline TempDir* folder = nullptr;
};

TEST_F(Contacts, LookupByNumber) {
    const std::pair<const char*, std::u16string> cases[] = {
        {"0123456", u"Niccolò Rossi"},
        {"+39 0123456", u"Niccolò Rossi"}, // the international form of it
        {"555000", u" "},                  // both names empty: one space, not null
        {"3334445", u"Primo Uno"},         // two contacts: the first one
        {"3331234567", u"Anna Bianchi"},   // stored with spaces
        {"+393331234567", u"Anna Bianchi"},
        {"+390298765432", u"Anna Bianchi"}, // a number that is not the mobile
        {"0000000", u"<none>"},
        {"55500", u"<none>"}, // too short to be anyone's
        {"", u"<none>"},
    };
    for (auto& [number, expected] : cases)
        EXPECT_EQ(Name(number), expected) << number;
    EXPECT_EQ(service->cmd(kFindName, nullptr), 0);
    std::u16string huge(5000, u'1'); // longer than any restriction: not looked up
    EXPECT_EQ(service->cmd(kFindName, huge.data()), 0);
}

TEST_F(Contacts, NameLongerThanTheFieldIsCutAfterAWholeCharacter) {
    const WCHAR* name = Lookup("999999");
    ASSERT_NE(name, nullptr);
    std::u16string text(name);
    EXPECT_EQ(text, std::u16string(kNameField - 1, u'L') + u"\u2026");
    name = Lookup("888888");
    ASSERT_NE(name, nullptr);
    text = name;
    ASSERT_LE(text.size(), kNameField);
    EXPECT_EQ(text.back(), u'\u2026');
    EXPECT_EQ(text.size(), kNameField - 1) << "X, 511 whole pairs and the ellipsis";
    EXPECT_EQ(text[text.size() - 2], u'\xDE00') << "the pair before the ellipsis is whole";
    EXPECT_EQ(Name("0123456"), u"Niccolò Rossi") << "a shorter name after it is whole";
}

TEST_F(Contacts, NumberWithAQuoteFindsNothingAndKeepsTheLastName) {
    const WCHAR* before = Lookup("3334445");
    ASSERT_NE(before, nullptr);
    for (const char* number : {"3334445\"", "\" OR \"\" = \"", "\""})
        EXPECT_EQ(Lookup(number), nullptr) << number;
    EXPECT_EQ(std::u16string(before), u"Primo Uno");
}

TEST_F(Contacts, UnreadableSourceGivesNoName) {
    setenv("VANTOR_CONTACTS", folder->file("missing.vcf").c_str(), 1);
    EXPECT_EQ(Lookup("0123456"), nullptr);
    WriteFile(folder->file("plain"), AddressBook());
    setenv("VANTOR_CONTACTS", folder->file("plain/contacts.vcf").c_str(), 1);
    EXPECT_EQ(Lookup("0123456"), nullptr) << "a file in place of a folder";
}

TEST_F(Contacts, LookupFromTheLinkThread) {
    // The notification asks on the thread that reports the caller, which
    // may have set COM up already: the lookup's own set-up then answers
    // S_FALSE, a success.
    std::u16string seen[3];
    std::thread link([&seen] {
        seen[0] = Name("0123456");
        bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        seen[1] = Name("3334445");
        seen[2] = Name("0123456");
        if (com)
            CoUninitialize();
    });
    link.join();
    EXPECT_EQ(seen[0], u"Niccolò Rossi");
    EXPECT_EQ(seen[1], u"Primo Uno");
    EXPECT_EQ(seen[2], u"Niccolò Rossi");
}

TEST_F(Contacts, LookupsOnSeveralThreadsAtOnceEachGetTheirOwnName) {
    // The call bubble, the message notification and "Messaggi" ask at once.
    struct Asker {
        const char* number;
        std::u16string name;
        int wrong = 0;
    };
    Asker askers[] = {{"0123456", u"Niccolò Rossi"}, {"3334445", u"Primo Uno"}};
    std::vector<std::thread> threads;
    for (Asker& asker : askers)
        threads.emplace_back([&asker] {
            for (int i = 0; i < 200; ++i)
                asker.wrong += Name(asker.number) != asker.name;
        });
    for (std::thread& thread : threads)
        thread.join();
    for (const Asker& asker : askers)
        EXPECT_EQ(asker.wrong, 0) << asker.number;
}

TEST_F(Contacts, RefreshCountsTheContacts) {
    shell->ShowDesktop();
    service->Show();
    ShellSystem::Pump();
    ASSERT_NE(Control(kRefreshId), nullptr);
    ASSERT_NE(Control(kStatusId), nullptr);
    EXPECT_EQ(Status(), u"Modulo non attivato");

    setenv("VANTOR_CONTACTS", folder->file("missing.vcf").c_str(), 1);
    PressRefresh();
    EXPECT_EQ(Status(), u"Modulo non attivato") << "a failed count changes nothing";

    setenv("VANTOR_CONTACTS", folder->file("contacts.vcf").c_str(), 1);
    PressRefresh();
    EXPECT_EQ(Status(), u"7 Contatti inportati") << "cards, not numbers";

    std::filesystem::create_directories(folder->file("empty"));
    setenv("VANTOR_CONTACTS", folder->file("empty").c_str(), 1);
    PressRefresh();
    EXPECT_EQ(Status(), u"0 Contatti inportati");
}

TEST_F(Contacts, ScreenWithTheShippedTheme) {
    MoxS_Theme record;
    record.SetDefaults();
    Mox_Toolkit::eThemeInfo = &record;
    Mox_Toolkit::SetThemePath((shell->AppFolder() + u"\\themes\\default\\").c_str());
    shell->land.Event(MOX_EVENT_THEME_CHANGED, nullptr, nullptr);
    shell->ShowDesktop();
    service->Show();
    PressRefresh();
    EXPECT_EQ(Status(), u"7 Contatti inportati");
    std::filesystem::create_directories("screenshots");
    EXPECT_TRUE(platform::test::SaveScreenshot("screenshots/contacts.png"));
    Mox_Toolkit::eThemeInfo = nullptr;
}

} // namespace
