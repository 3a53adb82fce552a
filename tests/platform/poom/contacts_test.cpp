// The contacts object model over vCard files written by the tests, driven
// through the COM calls in the order the contacts service makes them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

#include "platform/kernel.h"
#include "platform/poom.h"
#include "poom/source.h"
#include "temp_dir.h"

namespace {

std::string Card(const std::string& last, const std::string& first, const std::string& mobile) {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nN:" + last + ";" + first +
           ";;;\r\nTEL;TYPE=CELL:" + mobile + "\r\nEND:VCARD\r\n";
}

void Write(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Moves the file's times an hour back, as for a file written long before
// the lookup (files written in the last moments are always reread).
void Age(const std::string& path, int minutesBack = 60) {
    timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= minutesBack * 60;
    times[1] = times[0];
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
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
    void SetUp() override { UseSource(m_dir.file("contacts.vcf")); }
    void TearDown() override { unsetenv("VANTOR_CONTACTS"); }
    void UseSource(const std::string& path) { setenv("VANTOR_CONTACTS", path.c_str(), 1); }
    std::string File() const { return m_dir.file("contacts.vcf"); }

    TempDir m_dir;
};

TEST_F(Contacts, FindsTheNameOfTheExactNumberOnly) {
    Write(File(), Card("Rossi", "Mario", "0123456") + Card("Bianchi", "Anna", "+39 333 111") +
                      Card("Verdi", "Luca", "+390244"));
    EXPECT_EQ(LookUp(u"0123456"), u"Mario Rossi");
    EXPECT_EQ(LookUp(u"+39 333 111"), u"Anna Bianchi");
    EXPECT_EQ(LookUp(u"+39333111"), std::nullopt); // stored with spaces
    EXPECT_EQ(LookUp(u"0244"), std::nullopt);      // stored with the international prefix
    EXPECT_EQ(LookUp(u"01234567"), std::nullopt);  // no prefix matching either
    EXPECT_EQ(LookUp(u"999"), std::nullopt);
    EXPECT_EQ(LookUp(u""), std::nullopt);

    // The restriction may be a plain buffer, not a BSTR: what lies before
    // it (here what a BSTR would read as a length of one character) is no
    // part of it.
    struct {
        uint32_t before = 2;
        WCHAR text[64];
    } buffer;
    wsprintfW(buffer.text, u"[MobileTelephoneNumber] = \"%s\"", u"0123456");
    Session session;
    ASSERT_NE(session.Items(), nullptr);
    Held<IDispatch> item;
    ASSERT_EQ(session.Items()->Find(buffer.text, item.Out()), S_OK);
    ASSERT_NE(item.Get(), nullptr);
    EXPECT_EQ(NameOf(item.Get()), u"Mario Rossi");
}

TEST_F(Contacts, NamesWithAccentsInUtf8AndInQuotedPrintableLatin1) {
    Write(File(), Card("Rossi", "Niccol\xC3\xB2", "01") +
                      "BEGIN:VCARD\r\nVERSION:2.1\r\n"
                      "N;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:Rossi;Niccol=F2;;;\r\n"
                      "TEL;CELL:02\r\nEND:VCARD\r\n");
    EXPECT_EQ(LookUp(u"01"), u"Niccol\u00F2 Rossi");
    EXPECT_EQ(LookUp(u"02"), u"Niccol\u00F2 Rossi");
}

TEST_F(Contacts, AnEmptyNameGivesOneSpace) {
    Write(File(), Card("", "", "0123"));
    EXPECT_EQ(LookUp(u"0123"), u" ");
}

TEST_F(Contacts, ANumberHoldingAQuoteFindsNothing) {
    Write(File(), Card("Rossi", "Mario", "0123") + Card("Quote", "Q", "01\"23"));
    Session session;
    ASSERT_NE(session.Items(), nullptr);
    for (const char16_t* restriction :
         {u"[MobileTelephoneNumber] = \"01\"23\"",
          u"[MobileTelephoneNumber] = \"x\" OR [MobileTelephoneNumber] = \"0123\"",
          u"[MobileTelephoneNumber] = \"\" \"0123\""}) {
        BSTR text = SysAllocString(restriction);
        IDispatch* item = reinterpret_cast<IDispatch*>(1);
        EXPECT_EQ(session.Items()->Find(text, &item), E_INVALIDARG);
        EXPECT_EQ(item, nullptr);
        SysFreeString(text);
    }
}

TEST_F(Contacts, TwoContactsWithOneNumberGiveTheFirst) {
    Write(File(), Card("Primo", "Uno", "0123") + Card("Secondo", "Due", "0123"));
    EXPECT_EQ(LookUp(u"0123"), u"Uno Primo");
}

TEST_F(Contacts, CountsTheCardsThatCanBeReadAndSkipsMalformedOnes) {
    Write(File(), Card("A", "1", "01") +
                      "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Broken;X\r\nno colon\r\n" + "END:VCARD\r\n" +
                      Card("B", "2", "02") + "BEGIN:VCARD\r\nN:Unclosed;Y\r\n" +
                      Card("C", "3", "03"));
    EXPECT_EQ(Count(), 3);
    EXPECT_EQ(LookUp(u"03"), u"3 C"); // the card after an unclosed one still counts

    Session session;
    ASSERT_NE(session.Items(), nullptr);
    Held<IDispatch> second;
    ASSERT_EQ(session.Items()->Item(2, second.Out()), S_OK);
    EXPECT_EQ(NameOf(second.Get()), u"2 B");
    for (int outside : {0, 4, -1}) {
        IDispatch* item = reinterpret_cast<IDispatch*>(1);
        EXPECT_EQ(session.Items()->Item(outside, &item), E_INVALIDARG);
        EXPECT_EQ(item, nullptr);
    }
}

TEST_F(Contacts, AnEmptySourceCountsZero) {
    Write(File(), "");
    EXPECT_EQ(Count(), 0);
}

TEST_F(Contacts, AMissingOrUnreadableSourceMakesLogonFail) {
    Session missing;
    EXPECT_EQ(missing.Logon(), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(Count(), std::nullopt);
    EXPECT_EQ(LookUp(u"0123"), std::nullopt);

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
        Write(File(), Card("Rossi", "Mario", "0123"));
        chmod(File().c_str(), 0);
        UseSource(File());
        EXPECT_EQ(Session().Logon(), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
    }
}

TEST_F(Contacts, TheDefaultSourceIsInTheDataFolder) {
    unsetenv("VANTOR_CONTACTS");
    const char* previous = getenv("XDG_DATA_HOME");
    const std::string saved = previous ? previous : "";
    const std::string home = getenv("HOME") ? getenv("HOME") : "";
    setenv("XDG_DATA_HOME", m_dir.path().c_str(), 1);
    EXPECT_EQ(platform::ContactsSourcePath(), m_dir.file("vantor/contacts.vcf"));
    mkdir(m_dir.file("vantor").c_str(), 0700);
    Write(m_dir.file("vantor/contacts.vcf"), Card("Rossi", "Mario", "0123"));
    EXPECT_EQ(LookUp(u"0123"), u"Mario Rossi");
    setenv("XDG_DATA_HOME", "relative/ignored", 1);
    setenv("HOME", m_dir.path().c_str(), 1);
    EXPECT_EQ(platform::ContactsSourcePath(), m_dir.file(".local/share/vantor/contacts.vcf"));
    setenv("HOME", home.c_str(), 1);
    if (previous)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

TEST_F(Contacts, TheNextLookupSeesAChangedSource) {
    Write(File(), Card("Rossi", "Mario", "0123"));
    EXPECT_EQ(LookUp(u"0123"), u"Mario Rossi");
    // Rewritten in place at once with a text of the same size, again and
    // again: on file systems with coarse times they may not show it.
    for (int i = 0; i < 40; ++i) {
        Write(File(), Card(i % 2 ? "Rossi" : "Rosso", i % 2 ? "Mario" : "Maria", "0123"));
        ASSERT_EQ(LookUp(u"0123"), i % 2 ? u"Mario Rossi" : u"Maria Rosso") << i;
    }
    // Replaced by another file, as editors and sync tools save.
    Write(m_dir.file("new.vcf"), Card("Verdi", "Luca", "0456"));
    ASSERT_EQ(rename(m_dir.file("new.vcf").c_str(), File().c_str()), 0);
    EXPECT_EQ(LookUp(u"0123"), std::nullopt);
    EXPECT_EQ(LookUp(u"0456"), u"Luca Verdi");
    ASSERT_EQ(unlink(File().c_str()), 0);
    EXPECT_TRUE(FAILED(Session().Logon()));
    Write(File(), Card("Neri", "Eva", "0789"));
    EXPECT_EQ(LookUp(u"0789"), u"Eva Neri");
}

TEST_F(Contacts, AnUnchangedSourceIsNotParsedAgain) {
    Write(File(), Card("Rossi", "Mario", "0123"));
    Age(File());
    EXPECT_EQ(LookUp(u"0123"), u"Mario Rossi");
    const size_t parsed = platform::test::ContactFilesParsed();
    EXPECT_EQ(LookUp(u"0123"), u"Mario Rossi");
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(platform::test::ContactFilesParsed(), parsed);

    Write(File(), Card("Rossi", "Mario", "0123") + Card("Verdi", "Luca", "0456"));
    Age(File(), 30);
    EXPECT_EQ(LookUp(u"0456"), u"Luca Verdi");
    EXPECT_EQ(platform::test::ContactFilesParsed(), parsed + 1);
}

TEST_F(Contacts, AFolderOfVcfFilesInNameOrder) {
    const std::string folder = m_dir.file("cards");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    Write(folder + "/b.vcf", Card("Bianchi", "Anna", "0123"));
    Write(folder + "/a.VCF", Card("Rossi", "Mario", "0123") + Card("Verdi", "Luca", "0456"));
    Write(folder + "/.partial.vcf", Card("Hidden", "H", "0789"));
    Write(folder + "/notes.txt", Card("Text", "T", "0789"));
    ASSERT_EQ(mkdir((folder + "/sub.vcf").c_str(), 0700), 0);
    UseSource(folder);
    EXPECT_EQ(Count(), 3);
    EXPECT_EQ(LookUp(u"0123"), u"Mario Rossi"); // a.VCF comes before b.vcf
    EXPECT_EQ(LookUp(u"0789"), std::nullopt);

    Write(folder + "/c.vcf", Card("Neri", "Eva", "0789"));
    EXPECT_EQ(LookUp(u"0789"), u"Eva Neri");
    ASSERT_EQ(unlink((folder + "/a.VCF").c_str()), 0);
    EXPECT_EQ(LookUp(u"0123"), u"Anna Bianchi");
    EXPECT_EQ(Count(), 2);

    UseSource(m_dir.file("empty-folder"));
    ASSERT_EQ(mkdir(m_dir.file("empty-folder").c_str(), 0700), 0);
    EXPECT_EQ(Count(), 0);
}

TEST_F(Contacts, ObjectsOutliveTheApplicationThatMadeThem) {
    Write(File(), Card("Rossi", "Mario", "0123"));
    Held<IPOutlookItemCollection> items;
    {
        Session session;
        ASSERT_NE(session.Items(), nullptr);
        session.Items()->AddRef();
        *items.Out() = session.Items();
    }
    Write(File(), ""); // a collection keeps the contacts it was made with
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
    const std::string a = Card("Rossi", "Mario", "0123");
    const std::string b = Card("Verdi", "Luca", "0123") + Card("Neri", "Eva", "0456");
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
            std::optional<std::u16string> name = LookUp(u"0123");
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
