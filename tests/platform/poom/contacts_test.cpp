// The contacts object model over vCard files written by the tests, driven
// through the COM calls in the order the contacts service makes them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel.h"
#include "platform/poom.h"
#include "poom/phone_number.h"
#include "poom/source.h"
#include "temp_dir.h"

namespace {

// A 3.0 card; `telephones` are whole TEL lines.
std::string CardWith(const std::string& last, const std::string& first,
                     const std::string& telephones) {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nN:" + last + ";" + first + ";;;\r\n" + telephones +
           "END:VCARD\r\n";
}

std::string Card(const std::string& last, const std::string& first, const std::string& mobile) {
    return CardWith(last, first, "TEL;TYPE=CELL:" + mobile + "\r\n");
}

void Write(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// The reading thread sees a change soon, not at once: asks again until
// `done` holds, for at most five seconds.
template <typename Check> bool Eventually(Check done) {
    for (int i = 0; i < 500; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// Releases a COM object when it goes.
template <typename T> class Held {
public:
    Held() = default;
    ~Held() {
        if (m_object)
            m_object->Release();
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    T** Out() { return &m_object; }
    void** OutVoid() { return reinterpret_cast<void**>(&m_object); }
    T* operator->() const { return m_object; }
    T* Get() const { return m_object; }

private:
    T* m_object = nullptr;
};

std::u16string Take(BSTR text) {
    std::u16string out(text, SysStringLen(text));
    SysFreeString(text);
    return out;
}

// "first last" of a contact item.
std::u16string NameOf(IDispatch* item) {
    Held<IContact> contact;
    EXPECT_EQ(item->QueryInterface(IID_IContact, contact.OutVoid()), S_OK);
    BSTR first = nullptr;
    BSTR last = nullptr;
    EXPECT_EQ(contact->get_FirstName(&first), S_OK);
    EXPECT_EQ(contact->get_LastName(&last), S_OK);
    EXPECT_NE(first, nullptr);
    EXPECT_NE(last, nullptr);
    return Take(first) + u" " + Take(last);
}

// A logged-on application and its contact collection, obtained as the
// contacts service does: program id, COM, the application, logon, the
// contacts folder, its items.
class Session {
public:
    Session() {
        CLSID clsid;
        if (FAILED(CLSIDFromProgID(u"PocketOutlook.Application", &clsid)) ||
            FAILED(CoInitializeEx(nullptr, 0)) ||
            FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp,
                                    m_app.OutVoid())))
            return;
        m_logon = m_app->Logon(0);
        if (FAILED(m_logon) || FAILED(m_app->GetDefaultFolder(olFolderContacts, m_folder.Out())))
            return;
        m_folder->get_Items(m_items.Out());
    }
    ~Session() {
        if (m_app.Get())
            m_app->Logoff();
    }

    HRESULT Logon() const { return m_logon; }
    IPOutlookItemCollection* Items() const { return m_items.Get(); }

private:
    Held<IPOutlookApp> m_app;
    Held<IFolder> m_folder;
    Held<IPOutlookItemCollection> m_items;
    HRESULT m_logon = E_FAIL;
};

// The name of the contact whose mobile number is `number`; nothing when no
// contact has it or the contacts cannot be read.
std::optional<std::u16string> LookUp(const std::u16string& number) {
    Session session;
    if (!session.Items())
        return std::nullopt;
    WCHAR restriction[1100];
    wsprintfW(restriction, u"[MobileTelephoneNumber] = \"%s\"", number.c_str());
    BSTR text = SysAllocString(restriction);
    Held<IDispatch> item;
    HRESULT found = session.Items()->Find(text, item.Out());
    SysFreeString(text);
    if (FAILED(found) || !item.Get())
        return std::nullopt;
    return NameOf(item.Get());
}

// The number of contacts, counted item by item; nothing when that fails.
std::optional<int> Count() {
    Session session;
    int count = 0;
    if (!session.Items() || FAILED(session.Items()->get_Count(&count)))
        return std::nullopt;
    for (int i = 1; i <= count; ++i) {
        Held<IDispatch> item;
        if (FAILED(session.Items()->Item(i, item.Out())) || !item.Get())
            return std::nullopt;
    }
    return count;
}

class Contacts : public testing::Test {
protected:
    void SetUp() override {
        UseSource(m_dir.file("contacts.vcf"));
        setenv("VANTOR_REGION", "IT", 1);
    }
    void TearDown() override {
        unsetenv("VANTOR_CONTACTS");
        unsetenv("VANTOR_REGION");
        unsetenv("VANTOR_MATCH");
        unsetenv("VANTOR_DEBUG");
    }
    void UseSource(const std::string& path) { setenv("VANTOR_CONTACTS", path.c_str(), 1); }
    std::string File() const { return m_dir.file("contacts.vcf"); }

    TempDir m_dir;
};

// One small address book for each way books are written.
void WriteBooks(const TempDir& dir) {
    Write(dir.file("formatted.vcf"),
          Card("Rossi", "Mario", "+39 347 123-4567") + Card("Bianchi", "Anna", "(02) 1234.5678") +
              Card("Slash", "Sara", "+39 06/123 456 78") + Card("Corto", "C", "12345"));
    Write(dir.file("national.vcf"),
          Card("Verdi", "Luca", "347 1234567") + Card("Neri", "Eva", "0039 333 7654321") +
              CardWith("Gialli", "Ugo", "TEL;TYPE=WORK:02 8765 4321\r\n"));
    Write(dir.file("mobiles.vcf"),
          CardWith("Casa", "Prima", "TEL;TYPE=HOME:+39 02 5555555\r\n") +
              CardWith("Doppio", "Due",
                       "TEL;TYPE=CELL:+39 333 1111111\r\n"
                       "TEL;TYPE=\"cell,voice\":+39 333 2222222\r\n") +
              CardWith("Mela", "Seconda", "TEL;type=iPhone:+39 02 5555555\r\n") +
              Card("Terzo", "Tardi", "+39 333 2222222"));
    Write(dir.file("untyped.vcf"), "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Senza;Tipo\r\n"
                                   "TEL:+39 06 1234567\r\nEND:VCARD\r\n");
    Write(dir.file("empty.vcf"), CardWith("Vuoto", "Poi",
                                          "TEL;TYPE=CELL:\r\n"
                                          "TEL;TYPE=CELL:+39 339 9999999\r\n"));
    Write(dir.file("latin1.vcf"),
          "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:"
          "Rossi;Niccol=F2\r\nTEL;CELL:+39 347 0000001\r\nEND:VCARD\r\n"
          "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=ISO-8859-1:M\xFCller;J\xFCrgen\r\n"
          "TEL;CELL:+49 151 1234567\r\nEND:VCARD\r\n");
    Write(dir.file("koi8.vcf"),
          "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=KOI8-R:\xE9\xD7\xC1\xCE"
          "\xCF\xD7;\xE4\xCD\xC9\xD4\xD2\xC9\xCA\r\nTEL;CELL:+7 916 123-45-67\r\n"
          "END:VCARD\r\n");
    std::string utf16 = "\xFF\xFE";
    for (char16_t c : std::u16string(u"BEGIN:VCARD\r\nVERSION:3.0\r\nN:Zo\u00EB;Anna\r\n"
                                     u"TEL;TYPE=CELL:+39 347 0000002\r\nEND:VCARD\r\n")) {
        utf16 += char(c & 0xFF);
        utf16 += char(c >> 8);
    }
    Write(dir.file("utf16.vcf"), utf16);
    Write(dir.file("badline.vcf"),
          CardWith("Riga", "Rotta",
                   "this is no property\r\nFN;ENCODING=QUOTED-PRINTABLE:=Z\r\n"
                   "TEL;TYPE=CELL:+39 347 0000003\r\n"));
    Write(dir.file("noend.vcf"), Card("Prima", "Uno", "+39 347 0000004") +
                                     "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Senza;Fine\r\n"
                                     "TEL;TYPE=CELL:+39 347 0000005\r\n");
    // As vdirsyncer keeps a CardDAV account: one folder per collection, one
    // card per file, here with a collection deeper down, a link back up (a
    // loop) and a link to a file elsewhere.
    const std::string book = dir.file("book");
    std::filesystem::create_directories(book + "/contacts");
    std::filesystem::create_directories(book + "/office/clients");
    std::filesystem::create_directories(book + "/.vdirsyncer");
    Write(book + "/contacts/1b2c.vcf", Card("Uno", "Primo", "+39 347 0000006"));
    Write(book + "/office/clients/9f8e.vcf", Card("Due", "Secondo", "+39 347 0000007"));
    Write(book + "/.vdirsyncer/status.vcf", Card("Nascosto", "N", "+39 347 0000008"));
    Write(dir.file("outside.vcf"), Card("Fuori", "Terzo", "+39 347 0000009"));
    std::filesystem::create_directory_symlink("..", book + "/contacts/loop");
    std::filesystem::create_symlink(dir.file("outside.vcf"), book + "/office/outside.vcf");
    std::filesystem::create_symlink("../contacts/1b2c.vcf", book + "/office/again.vcf");
}

TEST_F(Contacts, CallsAgainstEveryKindOfBook) {
    WriteBooks(m_dir);
    struct Call {
        const char* book;
        const char16_t* caller;
        std::optional<std::u16string> name;
        const char* region = "IT";
        bool exact = false;
    };
    const Call calls[] = {
        {"formatted.vcf", u"+393471234567", u"Mario Rossi"},
        {"formatted.vcf", u"+39 347 1234567", u"Mario Rossi"},
        {"formatted.vcf", u"0212345678", u"Anna Bianchi"},
        {"formatted.vcf", u"+390612345678", u"Sara Slash"},
        {"formatted.vcf", u"12345", std::nullopt}, // shorter than six digits
        {"formatted.vcf", u"", std::nullopt},      // withheld
        {"formatted.vcf", u"Sconosciuto", std::nullopt},
        {"formatted.vcf", u"+393471234567", u"Mario Rossi", "ZZ"},
        {"formatted.vcf", u"+39 347 123-4567", u"Mario Rossi", "IT", true},
        {"formatted.vcf", u"+393471234567", std::nullopt, "IT", true},
        {"national.vcf", u"+393471234567", u"Luca Verdi"},
        {"national.vcf", u"3471234567", u"Luca Verdi"},
        {"national.vcf", u"+393337654321", u"Eva Neri"},
        {"national.vcf", u"+390287654321", u"Ugo Gialli"},
        {"national.vcf", u"+393471234567", std::nullopt, "ZZ"}, // no home region
        {"national.vcf", u"347-123-4567", u"Luca Verdi", "ZZ"},
        {"mobiles.vcf", u"+393331111111", u"Due Doppio"},
        {"mobiles.vcf", u"+393332222222", u"Due Doppio"},  // the first card with it
        {"mobiles.vcf", u"+39025555555", u"Seconda Mela"}, // a mobile before a home number
        {"untyped.vcf", u"+39061234567", u"Tipo Senza"},
        {"empty.vcf", u"+393399999999", u"Poi Vuoto"},
        {"latin1.vcf", u"+393470000001", u"Niccol\u00F2 Rossi"},
        {"latin1.vcf", u"+491511234567", u"J\u00FCrgen M\u00FCller"},
        {"koi8.vcf", u"+79161234567",
         u"\u0414\u043C\u0438\u0442\u0440\u0438\u0439 \u0418\u0432\u0430\u043D\u043E\u0432"},
        {"utf16.vcf", u"+393470000002", u"Anna Zo\u00EB"},
        {"badline.vcf", u"+393470000003", u"Rotta Riga"},
        {"noend.vcf", u"+393470000005", u"Fine Senza"},
        {"book", u"+393470000006", u"Primo Uno"},
        {"book", u"+393470000007", u"Secondo Due"},
        {"book", u"+393470000009", u"Terzo Fuori"},
        {"book", u"+393470000008", std::nullopt}, // a sync tool's hidden folder
        {"book:formatted.vcf", u"+393470000006", u"Primo Uno"},
        {"book:formatted.vcf", u"+393471234567", u"Mario Rossi"},
    };
    for (const Call& call : calls) {
        const std::string books = call.book;
        std::string paths;
        for (size_t start = 0; start <= books.size();) {
            size_t colon = books.find(':', start);
            if (colon == std::string::npos)
                colon = books.size();
            paths += (paths.empty() ? "" : ":") + m_dir.file(books.substr(start, colon - start));
            start = colon + 1;
        }
        UseSource(paths);
        setenv("VANTOR_REGION", call.region, 1);
        setenv("VANTOR_MATCH", call.exact ? "exact" : "number", 1);
        SCOPED_TRACE(std::string(call.book) + " " +
                     std::string(call.caller,
                                 call.caller + std::char_traits<char16_t>::length(call.caller)) +
                     " " + call.region + (call.exact ? " exact" : ""));
        EXPECT_EQ(LookUp(call.caller), call.name);
    }
    UseSource(m_dir.file("book"));
    EXPECT_EQ(Count(), 3) << "a card reached again through a link is counted once";
}

TEST_F(Contacts, TheHomeRegionComesFromTheLocaleUnlessGiven) {
    struct Row {
        const char* region;
        const char* all;
        const char* telephone;
        const char* lang;
        const char* expected;
    };
    const Row rows[] = {
        {"fr", nullptr, nullptr, "it_IT.UTF-8", "FR"},
        {nullptr, nullptr, "it_IT.UTF-8", "en_US.UTF-8", "IT"},
        {nullptr, "de_DE@euro", "it_IT.UTF-8", "en_US", "DE"},
        {nullptr, nullptr, nullptr, "en_GB.UTF-8", "GB"},
        {nullptr, nullptr, nullptr, "C.UTF-8", ""},
        {"XX", nullptr, nullptr, "it_IT", "XX"}, // unknown: asked only of a national number
        {"ITA", nullptr, nullptr, "it_IT", ""},
    };
    const char* names[] = {"VANTOR_REGION", "LC_ALL", "LC_TELEPHONE", "LANG"};
    std::optional<std::string> saved[4];
    for (int i = 0; i < 4; ++i) {
        if (const char* value = getenv(names[i]))
            saved[i] = value;
    }
    for (const Row& row : rows) {
        const char* values[] = {row.region, row.all, row.telephone, row.lang};
        for (int i = 0; i < 4; ++i) {
            if (values[i])
                setenv(names[i], values[i], 1);
            else
                unsetenv(names[i]);
        }
        EXPECT_EQ(platform::NumberRulesFromEnvironment().region, row.expected);
    }
    for (int i = 0; i < 4; ++i) {
        if (saved[i])
            setenv(names[i], saved[i]->c_str(), 1);
        else
            unsetenv(names[i]);
    }
}

TEST_F(Contacts, AnEmptyNameGivesOneSpace) {
    Write(File(), Card("", "", "0123456"));
    EXPECT_EQ(LookUp(u"0123456"), u" ");
}

TEST_F(Contacts, NamesComeWithoutControlsOrDirectionOverrides) {
    Write(File(), Card("Bi\\nanchi\xE2\x80\xAE", "An\x07na\xE2\x81\xA6", "0123456"));
    EXPECT_EQ(LookUp(u"0123456"), u"Anna Bi anchi");
}

TEST_F(Contacts, ANumberHoldingAQuoteFindsNothing) {
    Write(File(), Card("Rossi", "Mario", "0123456") + Card("Quote", "Q", "01\"23456"));
    Session session;
    ASSERT_NE(session.Items(), nullptr);
    for (const char16_t* restriction :
         {u"[MobileTelephoneNumber] = \"01\"23456\"",
          u"[MobileTelephoneNumber] = \"x\" OR [MobileTelephoneNumber] = \"0123456\"",
          u"[MobileTelephoneNumber] = \"\" \"0123456\""}) {
        BSTR text = SysAllocString(restriction);
        IDispatch* item = reinterpret_cast<IDispatch*>(1);
        EXPECT_EQ(session.Items()->Find(text, &item), E_INVALIDARG);
        EXPECT_EQ(item, nullptr);
        SysFreeString(text);
    }
    // The restriction may be a plain buffer, not a BSTR: what lies before
    // it (here what a BSTR would read as a length of one character) is no
    // part of it.
    struct {
        uint32_t before = 2;
        WCHAR text[64];
    } buffer;
    wsprintfW(buffer.text, u"[MobileTelephoneNumber] = \"%s\"", u"0123456");
    Held<IDispatch> item;
    ASSERT_EQ(session.Items()->Find(buffer.text, item.Out()), S_OK);
    ASSERT_NE(item.Get(), nullptr);
    EXPECT_EQ(NameOf(item.Get()), u"Mario Rossi");
}

TEST_F(Contacts, CountsCardsNotNumbers) {
    Write(File(),
          CardWith("A", "1", "TEL;TYPE=CELL:0111111\r\nTEL:0222222\r\nTEL;TYPE=HOME:0333333\r\n") +
              CardWith("B", "2", "") + "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Broken;X\r\nno colon\r\n" +
              "END:VCARD\r\n" + Card("C", "3", "0444444"));
    EXPECT_EQ(Count(), 4);
    Session session;
    ASSERT_NE(session.Items(), nullptr);
    Held<IDispatch> first;
    ASSERT_EQ(session.Items()->Item(1, first.Out()), S_OK);
    EXPECT_EQ(NameOf(first.Get()), u"1 A");
    Held<IContact> contact;
    ASSERT_EQ(first->QueryInterface(IID_IContact, contact.OutVoid()), S_OK);
    BSTR mobile = nullptr;
    ASSERT_EQ(contact->get_MobileTelephoneNumber(&mobile), S_OK);
    EXPECT_EQ(Take(mobile), u"0111111");
    for (int outside : {0, 5, -1}) {
        IDispatch* item = reinterpret_cast<IDispatch*>(1);
        EXPECT_EQ(session.Items()->Item(outside, &item), E_INVALIDARG);
        EXPECT_EQ(item, nullptr);
    }
}

// Every number of a card, in card order, as written.
std::vector<std::u16string> NumbersOf(IDispatch* item) {
    Held<IContact> contact;
    EXPECT_EQ(item->QueryInterface(IID_IContact, contact.OutVoid()), S_OK);
    int count = -1;
    EXPECT_EQ(contact->get_TelephoneNumberCount(&count), S_OK);
    std::vector<std::u16string> numbers;
    for (int i = 1; i <= count; ++i) {
        BSTR number = nullptr;
        EXPECT_EQ(contact->TelephoneNumber(i, &number), S_OK);
        numbers.push_back(Take(number));
    }
    for (int outside : {0, count + 1}) {
        BSTR number = reinterpret_cast<BSTR>(1);
        EXPECT_EQ(contact->TelephoneNumber(outside, &number), E_INVALIDARG);
        EXPECT_EQ(number, nullptr);
    }
    return numbers;
}

// The names of the collection's items in its order, "first last" each.
std::vector<std::u16string> Names(IPOutlookItemCollection* items) {
    int count = 0;
    EXPECT_EQ(items->get_Count(&count), S_OK);
    std::vector<std::u16string> names;
    for (int i = 1; i <= count; ++i) {
        Held<IDispatch> item;
        EXPECT_EQ(items->Item(i, item.Out()), S_OK);
        names.push_back(NameOf(item.Get()));
    }
    return names;
}

TEST_F(Contacts, EveryNumberOfACardInCardOrder) {
    const std::string folder = m_dir.file("book");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    Write(folder + "/a.vcf", CardWith("A", "1",
                                      "TEL;TYPE=HOME:02 111111\r\nTEL;TYPE=CELL:+39 333 1\r\n"
                                      "TEL:tel:+39 06 2\r\n") +
                                 CardWith("B", "2", ""));
    Write(folder + "/b.vcf", Card("C", "3", "0444444"));
    UseSource(folder);
    for (int reading = 0; reading < 2; ++reading) {
        Session session;
        ASSERT_NE(session.Items(), nullptr);
        const std::vector<std::vector<std::u16string>> expected = {
            {u"02 111111", u"+39 333 1", u"+39 06 2"}, {}, {u"0444444"}};
        for (int i = 1; i <= 3; ++i) {
            Held<IDispatch> item;
            ASSERT_EQ(session.Items()->Item(i, item.Out()), S_OK);
            EXPECT_EQ(NumbersOf(item.Get()), expected[size_t(i - 1)]) << reading << " " << i;
        }
        // The second reading takes a.vcf over from the first: its numbers too.
        Write(folder + "/b.vcf", Card("C", "3", "0444444") + Card("D", "4", "0555555"));
        ASSERT_TRUE(Eventually([] { return Count() == 4; }));
    }
}

TEST_F(Contacts, SortedBySurnameOrByName) {
    Write(File(), Card("rossi", "Mario", "0111111") + Card("Bianchi", "Zeno", "0222222") +
                      Card("\xC3\x80lvaro", "Ugo", "0333333") + Card("Rossi", "Anna", "0444444") +
                      Card("", "Nessuno", "0555555") + Card("Bianchi", "Zeno", "0666666"));
    Session session;
    IPOutlookItemCollection* items = session.Items();
    ASSERT_NE(items, nullptr);
    const std::vector<std::u16string> source = Names(items);
    BSTR unknown = SysAllocString(u"[CompanyName]");
    EXPECT_EQ(items->Sort(unknown, VARIANT_FALSE), E_INVALIDARG);
    SysFreeString(unknown);
    EXPECT_EQ(Names(items), source);

    EXPECT_EQ(items->Sort(const_cast<BSTR>(u"[LastName]"), VARIANT_FALSE), S_OK);
    const std::vector<std::u16string> bySurname = {u"Nessuno ",     u"Ugo \u00C0lvaro",
                                                   u"Zeno Bianchi", u"Zeno Bianchi",
                                                   u"Anna Rossi",   u"Mario rossi"};
    EXPECT_EQ(Names(items), bySurname);
    Held<IDispatch> third;
    ASSERT_EQ(items->Item(3, third.Out()), S_OK);
    EXPECT_EQ(NumbersOf(third.Get()), std::vector<std::u16string>{u"0222222"})
        << "equal names keep their source order";
    EXPECT_EQ(items->Sort(const_cast<BSTR>(u"[LastName]"), VARIANT_TRUE), S_OK);
    EXPECT_EQ(Names(items), std::vector<std::u16string>(bySurname.rbegin(), bySurname.rend()));
    EXPECT_EQ(items->Sort(const_cast<BSTR>(u"[FirstName]"), VARIANT_FALSE), S_OK);
    EXPECT_EQ(Names(items),
              (std::vector<std::u16string>{u"Anna Rossi", u"Mario rossi", u"Nessuno ",
                                           u"Ugo \u00C0lvaro", u"Zeno Bianchi", u"Zeno Bianchi"}));
}

TEST_F(Contacts, AnEmptySourceCountsZero) {
    Write(File(), "");
    EXPECT_EQ(Count(), 0);
}

TEST_F(Contacts, AMissingOrUnreadableSourceMakesLogonFail) {
    Session missing;
    EXPECT_EQ(missing.Logon(), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(Count(), std::nullopt);
    EXPECT_EQ(LookUp(u"0123456"), std::nullopt);

    UseSource(m_dir.file("no-such-folder/contacts.vcf"));
    EXPECT_TRUE(FAILED(Session().Logon()));

    // A pipe named like a vCard is refused at once, never waited on.
    ASSERT_EQ(mkfifo(m_dir.file("pipe.vcf").c_str(), 0600), 0);
    UseSource(m_dir.file("pipe.vcf"));
    EXPECT_TRUE(FAILED(Session().Logon()));

    // A regular file whose read fails (even for root).
    UseSource("/proc/self/mem");
    EXPECT_TRUE(FAILED(Session().Logon()));

    if (geteuid() != 0) { // root reads files without read rights
        Write(File(), Card("Rossi", "Mario", "0123456"));
        chmod(File().c_str(), 0);
        UseSource(File());
        EXPECT_EQ(Session().Logon(), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
    }

    // One book missing of two: the other still answers.
    Write(File(), Card("Rossi", "Mario", "0123456"));
    chmod(File().c_str(), 0600);
    UseSource(m_dir.file("missing.vcf") + ":" + File());
    EXPECT_EQ(LookUp(u"0123456"), u"Mario Rossi");
}

// A missing book's folder is watched: the book is read as it comes, and
// nothing is read again meanwhile. A book whose folder is missing too is
// looked for again in time.
TEST_F(Contacts, AMissingBookIsReadWhenItComes) {
    Write(File(), Card("Rossi", "Mario", "0123456"));
    UseSource(m_dir.file("later.vcf") + ":" + File());
    ASSERT_EQ(LookUp(u"0123456"), u"Mario Rossi");
    const size_t readings = platform::test::ContactReadings();
    std::this_thread::sleep_for(std::chrono::milliseconds(4500));
    EXPECT_EQ(platform::test::ContactReadings(), readings) << "read again with nothing changed";
    Write(m_dir.file("later.vcf"), Card("Verdi", "Luca", "0456789"));
    EXPECT_TRUE(Eventually([&] { return LookUp(u"0456789") == u"Luca Verdi"; }));

    UseSource(m_dir.file("new/folder/book.vcf"));
    EXPECT_TRUE(FAILED(Session().Logon()));
    std::filesystem::create_directories(m_dir.file("new/folder"));
    Write(m_dir.file("new/folder/book.vcf"), Card("Neri", "Eva", "0789123"));
    EXPECT_TRUE(Eventually([&] { return LookUp(u"0789123") == u"Eva Neri"; }));
}

TEST_F(Contacts, TheDefaultSourceIsInTheDataFolder) {
    unsetenv("VANTOR_CONTACTS");
    const char* previous = getenv("XDG_DATA_HOME");
    const std::string saved = previous ? previous : "";
    const std::string home = getenv("HOME") ? getenv("HOME") : "";
    setenv("XDG_DATA_HOME", m_dir.path().c_str(), 1);
    EXPECT_EQ(platform::ContactsSourcePaths(),
              std::vector<std::string>{m_dir.file("vantor/contacts.vcf")});
    mkdir(m_dir.file("vantor").c_str(), 0700);
    Write(m_dir.file("vantor/contacts.vcf"), Card("Rossi", "Mario", "0123456"));
    EXPECT_EQ(LookUp(u"0123456"), u"Mario Rossi");
    setenv("XDG_DATA_HOME", "relative/ignored", 1);
    setenv("HOME", m_dir.path().c_str(), 1);
    EXPECT_EQ(platform::ContactsSourcePaths(),
              std::vector<std::string>{m_dir.file(".local/share/vantor/contacts.vcf")});
    setenv("HOME", home.c_str(), 1);
    if (previous)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    setenv("VANTOR_CONTACTS", "/a/b.vcf::/c/d/", 1);
    EXPECT_EQ(platform::ContactsSourcePaths(), (std::vector<std::string>{"/a/b.vcf", "/c/d"}));
}

TEST_F(Contacts, AChangedSourceIsSeenSoonAndWithoutReadingPerCall) {
    Write(File(), Card("Rossi", "Mario", "0123456"));
    EXPECT_EQ(LookUp(u"0123456"), u"Mario Rossi");
    const size_t parsed = platform::test::ContactFilesParsed();
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(LookUp(u"0123456"), u"Mario Rossi");
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(platform::test::ContactFilesParsed(), parsed) << "no call reads the book";

    // Rewritten in place at once with a text of the same size, again and
    // again: file times may not show it, the watch does.
    for (int i = 0; i < 10; ++i) {
        Write(File(), Card(i % 2 ? "Rossi" : "Rosso", i % 2 ? "Mario" : "Maria", "0123456"));
        const std::u16string name = i % 2 ? u"Mario Rossi" : u"Maria Rosso";
        ASSERT_TRUE(Eventually([&] { return LookUp(u"0123456") == name; })) << i;
    }
    // Replaced by another file, as editors and sync tools save.
    Write(m_dir.file("new.vcf"), Card("Verdi", "Luca", "0456789"));
    ASSERT_EQ(rename(m_dir.file("new.vcf").c_str(), File().c_str()), 0);
    EXPECT_TRUE(Eventually([&] { return LookUp(u"0456789") == u"Luca Verdi"; }));
    EXPECT_EQ(LookUp(u"0123456"), std::nullopt);
    ASSERT_EQ(unlink(File().c_str()), 0);
    EXPECT_TRUE(Eventually([&] { return FAILED(Session().Logon()); }));
    Write(File(), Card("Neri", "Eva", "0789123"));
    EXPECT_TRUE(Eventually([&] { return LookUp(u"0789123") == u"Eva Neri"; }));
}

TEST_F(Contacts, TheBookIsReadWhenTheApplicationIsMadeNotAtTheFirstCall) {
    Write(File(), Card("Rossi", "Mario", "0123456"));
    const size_t parsed = platform::test::ContactFilesParsed();
    std::thread([] {
        CLSID clsid;
        ASSERT_EQ(CLSIDFromProgID(u"PocketOutlook.Application", &clsid), S_OK);
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        Held<IPOutlookApp> app;
        ASSERT_EQ(
            CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp, app.OutVoid()),
            S_OK);
        CoUninitialize();
    }).join();
    EXPECT_TRUE(Eventually([&] { return platform::test::ContactFilesParsed() > parsed; }));
    EXPECT_EQ(LookUp(u"0123456"), u"Mario Rossi");
    EXPECT_EQ(platform::test::ContactFilesParsed(), parsed + 1) << "the call read nothing";
}

TEST_F(Contacts, AFolderOfVcfFilesInNameOrder) {
    const std::string folder = m_dir.file("cards");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    Write(folder + "/b.vcf", Card("Bianchi", "Anna", "0123456"));
    Write(folder + "/a.VCF", Card("Rossi", "Mario", "0123456") + Card("Verdi", "Luca", "0456789"));
    Write(folder + "/.partial.vcf", Card("Hidden", "H", "0789123"));
    Write(folder + "/notes.txt", Card("Text", "T", "0789123"));
    UseSource(folder);
    EXPECT_EQ(Count(), 3);
    EXPECT_EQ(LookUp(u"0123456"), u"Mario Rossi"); // a.VCF comes before b.vcf
    EXPECT_EQ(LookUp(u"0789123"), std::nullopt);

    Write(folder + "/c.vcf", Card("Neri", "Eva", "0789123"));
    EXPECT_TRUE(Eventually([&] { return LookUp(u"0789123") == u"Eva Neri"; }));
    ASSERT_EQ(unlink((folder + "/a.VCF").c_str()), 0);
    EXPECT_TRUE(Eventually([&] { return LookUp(u"0123456") == u"Anna Bianchi"; }));
    EXPECT_EQ(Count(), 2);
    // A card that comes before the others in name order, and one changed
    // by writing it aside and renaming it over, as sync tools do.
    Write(folder + "/0.vcf", Card("Primo", "Zero", "0123456"));
    EXPECT_TRUE(Eventually([&] { return LookUp(u"0123456") == u"Zero Primo"; }));
    Write(folder + "/.c.vcf.tmp", Card("Neri", "Eva", "0789124"));
    ASSERT_EQ(rename((folder + "/.c.vcf.tmp").c_str(), (folder + "/c.vcf").c_str()), 0);
    EXPECT_TRUE(Eventually([&] { return LookUp(u"0789124") == u"Eva Neri"; }));
    EXPECT_EQ(LookUp(u"0789123"), std::nullopt);
    ASSERT_EQ(unlink((folder + "/0.vcf").c_str()), 0);
    EXPECT_TRUE(Eventually([&] { return LookUp(u"0123456") == u"Anna Bianchi"; }));
    EXPECT_EQ(Count(), 2);
    // A collection that comes later, and a card in it.
    ASSERT_EQ(mkdir((folder + "/office").c_str(), 0700), 0);
    Write(folder + "/office/d.vcf", Card("Gialli", "Ugo", "0999888"));
    EXPECT_TRUE(Eventually([&] { return LookUp(u"0999888") == u"Ugo Gialli"; }));
    // The folder "office" comes before "office-b.vcf", as a reading from scratch has it.
    Write(folder + "/office-b.vcf", Card("Dopo", "Ugo", "0999888"));
    EXPECT_TRUE(Eventually([&] { return Count() == 4; }));
    EXPECT_EQ(LookUp(u"0999888"), u"Ugo Gialli");

    UseSource(m_dir.file("empty-folder"));
    ASSERT_EQ(mkdir(m_dir.file("empty-folder").c_str(), 0700), 0);
    EXPECT_TRUE(Eventually([&] { return Count() == 0; }));
}

// Two folder books, the second named first in order of the alphabet: a
// card changed in it is read again in its place, each card counted once,
// and the first book still wins a number both hold.
TEST_F(Contacts, ACardChangedInTheSecondOfTwoFolderBooks) {
    const std::string zeta = m_dir.file("zeta"), alpha = m_dir.file("alpha");
    ASSERT_EQ(mkdir(zeta.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(alpha.c_str(), 0700), 0);
    Write(zeta + "/z.vcf", Card("Zeta", "Zoe", "0111222"));
    Write(alpha + "/a.vcf", Card("Alfa", "Aldo", "0111222") + Card("Beta", "Bea", "0333444"));
    UseSource(zeta + ":" + alpha);
    EXPECT_EQ(Count(), 3);
    EXPECT_EQ(LookUp(u"0111222"), u"Zoe Zeta");
    Write(alpha + "/a.vcf", Card("Alfa", "Aldo", "0111222") + Card("Gamma", "Bea", "0333444"));
    EXPECT_TRUE(Eventually([&] { return LookUp(u"0333444") == u"Bea Gamma"; }));
    EXPECT_EQ(Count(), 3);
    EXPECT_EQ(LookUp(u"0111222"), u"Zoe Zeta");
}

TEST_F(Contacts, WhatIsSkippedIsSaidOnceUnderDebug) {
    const std::string book = m_dir.file("book");
    std::filesystem::create_directories(book + "/a");
    std::filesystem::create_directory_symlink(book, book + "/a/loop");
    std::filesystem::create_symlink(m_dir.file("gone.vcf"), book + "/dangling.vcf");
    Write(book + "/bad.vcf", CardWith("Riga", "Rotta", "garbage\r\nTEL;TYPE=CELL:0123456\r\n") +
                                 "BEGIN:VCARD\r\nN:Senza;Fine\r\n");
    setenv("VANTOR_DEBUG", "1", 1);
    UseSource(book);
    testing::internal::CaptureStderr();
    EXPECT_EQ(LookUp(u"0123456"), u"Rotta Riga");
    Write(book + "/other.vcf", Card("Altro", "A", "0456789")); // a second reading
    EXPECT_TRUE(Eventually([&] { return LookUp(u"0456789") == u"A Altro"; }));
    const std::string said = testing::internal::GetCapturedStderr();
    auto times = [&said](const std::string& what) {
        size_t count = 0;
        for (size_t at = said.find(what); at != std::string::npos; at = said.find(what, at + 1))
            ++count;
        return count;
    };
    EXPECT_EQ(times(book + "/a/loop: a folder met before"), 1u) << said;
    EXPECT_EQ(times(book + "/dangling.vcf: cannot be read"), 1u) << said;
    EXPECT_EQ(times(book + "/bad.vcf: 1 unreadable line(s) or value(s) dropped, 1 card(s) "
                           "without END:VCARD kept"),
              1u)
        << said;
}

TEST_F(Contacts, ObjectsOutliveTheApplicationThatMadeThem) {
    Write(File(), Card("Rossi", "Mario", "0123456"));
    Held<IPOutlookItemCollection> items;
    {
        Session session;
        ASSERT_NE(session.Items(), nullptr);
        session.Items()->AddRef();
        *items.Out() = session.Items();
    }
    Write(File(), ""); // a collection keeps the contacts it was made with
    EXPECT_TRUE(Eventually([] { return Count() == 0; }));
    int count = 0;
    EXPECT_EQ(items->get_Count(&count), S_OK);
    EXPECT_EQ(count, 1);
    Held<IDispatch> item;
    ASSERT_EQ(items->Item(1, item.Out()), S_OK);
    EXPECT_EQ(NameOf(item.Get()), u"Mario Rossi");
}

TEST(ContactsCom, EntryPointsAndTheApplicationRefuseWhatTheyCannotDo) {
    CLSID clsid;
    EXPECT_EQ(CLSIDFromProgID(u"Word.Application", &clsid), CO_E_CLASSSTRING);
    ASSERT_EQ(CLSIDFromProgID(u"pocketoutlook.application", &clsid), S_OK);
    EXPECT_TRUE(IsEqualGUID(clsid, CLSID_Application));

    std::thread([&] {
        void* app = reinterpret_cast<void*>(1);
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp, &app),
                  CO_E_NOTINITIALIZED);
        EXPECT_EQ(app, nullptr);
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), RPC_E_CHANGED_MODE);
        EXPECT_EQ(
            CoCreateInstance(IID_IContact, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp, &app),
            REGDB_E_CLASSNOTREG);
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IContact, &app),
                  E_NOINTERFACE);

        Held<IPOutlookApp> outlook;
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp,
                                   outlook.OutVoid()),
                  S_OK);
        IFolder* folder = reinterpret_cast<IFolder*>(1);
        EXPECT_EQ(outlook->GetDefaultFolder(olFolderContacts, &folder), E_FAIL); // not logged on
        EXPECT_EQ(folder, nullptr);
        CoUninitialize();
        CoUninitialize();
    }).join();
}

TEST_F(Contacts, LookupsFromSeveralThreadsWhileTheSourceChanges) {
    const std::string a = Card("Rossi", "Mario", "0123456");
    const std::string b = Card("Verdi", "Luca", "0123456") + Card("Neri", "Eva", "0456789");
    Write(File(), a);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 50; ++i) {
            Write(m_dir.file("next.vcf"), i % 2 ? a : b);
            rename(m_dir.file("next.vcf").c_str(), File().c_str());
        }
        done = true;
    });
    auto reader = [] {
        for (int i = 0; i < 100; ++i) {
            std::optional<std::u16string> name = LookUp(u"0123456");
            EXPECT_TRUE(name == u"Mario Rossi" || name == u"Luca Verdi");
        }
    };
    std::thread first(reader);
    std::thread second(reader);
    first.join();
    second.join();
    writer.join();
    EXPECT_TRUE(done);
}

} // namespace
