// The current user's registry and its file.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <platform/kernel.h>
#include <platform/test/kernel.h>

#include "kernel/internal.h"
#include "kernel/registry_file.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

constexpr char kHeader[] = "Windows Registry Editor Version 5.00\n";

// A registry file holding one chain of keys `depth` deep, every level with
// a section of its own, as the registry writes it.
std::string Chain(size_t depth, const std::string& name = "k") {
    std::string text = std::string(kHeader) + "\n", path = "HKEY_CURRENT_USER";
    for (size_t level = 0; level < depth; ++level) {
        path += "\\" + name;
        text += "[" + path + "]\n\n";
    }
    return text;
}

mode_t ModeOf(const std::string& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

// Each test gets a configuration folder of its own that does not exist yet.
class Registry : public testing::Test {
protected:
    void SetUp() override {
        m_previous = getenv("VANTOR_CONFIG_HOME");
        setenv("VANTOR_CONFIG_HOME", Folder().c_str(), 1);
        platform::test::ReloadRegistry();
    }
    void TearDown() override {
        setenv("VANTOR_CONFIG_HOME", m_previous.c_str(), 1);
        platform::test::ReloadRegistry();
    }
    std::string Folder() const { return m_dir.file("config"); }
    std::string File() const { return Folder() + "/registry.reg"; }
    // As Vantor would make it, whatever the umask.
    void MakeFolder() const {
        fs::create_directories(Folder());
        chmod(Folder().c_str(), 0700);
    }

    static HKEY Create(HKEY parent, LPCWSTR name, DWORD* disposition = nullptr) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(parent, name, 0, nullptr, 0, 0, nullptr, &key, disposition),
                  ERROR_SUCCESS);
        return key;
    }
    static LONG SetDword(HKEY key, LPCWSTR name, DWORD value) {
        return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
    }
    static LONG SetText(HKEY key, LPCWSTR name, const std::u16string& text) {
        return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                              DWORD((text.size() + 1) * 2));
    }
    static DWORD GetDword(HKEY key, LPCWSTR name, LONG expected = ERROR_SUCCESS) {
        DWORD value = 0xDEAD, type = 0, size = 4;
        EXPECT_EQ(
            RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
            expected);
        if (expected == ERROR_SUCCESS) {
            EXPECT_EQ(type, DWORD(REG_DWORD));
            EXPECT_EQ(size, 4u);
        }
        return value;
    }
    static std::u16string GetText(HKEY key, LPCWSTR name) {
        char16_t buffer[256] = {};
        DWORD type = 0, size = sizeof buffer;
        EXPECT_EQ(
            RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size),
            ERROR_SUCCESS);
        EXPECT_EQ(type, DWORD(REG_SZ));
        return buffer;
    }
    static HKEY Open(LPCWSTR path) {
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, 0, &key), ERROR_SUCCESS);
        return key;
    }

    TempDir m_dir;
    std::string m_previous;
};

TEST_F(Registry, FirstWriteCreatesThePrivateClassicFile) {
    HKEY software = Open(u"SOFTWARE"); // there on a fresh registry
    EXPECT_EQ(platform::test::RegistryFilePath(), File());
    EXPECT_FALSE(fs::exists(File())); // reading writes nothing
    DWORD disposition = 0;
    HKEY company = Create(software, u"Ombrel", &disposition);
    EXPECT_EQ(disposition, DWORD(REG_CREATED_NEW_KEY));
    HKEY product = Create(company, u"Vantor", &disposition);
    EXPECT_EQ(SetDword(product, u"WhenConnect", 1), ERROR_SUCCESS);
    EXPECT_EQ(ReadText(File()), "Windows Registry Editor Version 5.00\n"
                                "\n"
                                "[HKEY_CURRENT_USER\\SOFTWARE]\n"
                                "\n"
                                "[HKEY_CURRENT_USER\\SOFTWARE\\Ombrel]\n"
                                "\n"
                                "[HKEY_CURRENT_USER\\SOFTWARE\\Ombrel\\Vantor]\n"
                                "\"WhenConnect\"=dword:00000001\n"
                                "\n");
    EXPECT_EQ(ModeOf(Folder()), 0700u);
    EXPECT_EQ(ModeOf(File()), 0600u);

    HKEY again = Create(software, u"ombrel\\VANTOR", &disposition);
    EXPECT_EQ(disposition, DWORD(REG_OPENED_EXISTING_KEY));
    EXPECT_EQ(GetDword(again, u"whenconnect"), 1u);
    for (HKEY key : {software, company, product, again})
        EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(Registry, ValuesSurviveANewProcess) {
    HKEY key = Create(HKEY_CURRENT_USER, u"SOFTWARE\\Ombrel\\Vantor");
    const std::u16string odd = u"C:\\temi \"Blu\" caff\u00e8 \U0001F600";
    const std::u16string lines = u"two\nlines";
    const BYTE bytes[] = {0, 1, 0xFE, 0xFF};
    EXPECT_EQ(SetDword(key, u"WhenConnect", 0), ERROR_SUCCESS);
    EXPECT_EQ(SetText(key, u"Title \"x\\y\"", odd), ERROR_SUCCESS);
    EXPECT_EQ(SetText(key, u"Lines", lines), ERROR_SUCCESS);
    EXPECT_EQ(SetText(key, nullptr, u"default"), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(key, u"Blob", 0, REG_BINARY, bytes, 4), ERROR_SUCCESS);
    EXPECT_EQ(SetDword(key, u"Gone", 7), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(key, u"GONE"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(key, u"Gone"), ERROR_FILE_NOT_FOUND);

    platform::test::ReloadRegistry();
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE); // a handle of the old process
    key = Open(u"software\\OMBREL\\vantor");
    EXPECT_EQ(GetDword(key, u"WhenConnect"), 0u); // a stored 0 reads 0
    EXPECT_EQ(GetText(key, u"Title \"x\\y\""), odd);
    EXPECT_EQ(GetText(key, u"Lines"), lines);
    EXPECT_EQ(GetText(key, u""), u"default");
    BYTE read[8] = {};
    DWORD type = 0, size = sizeof read;
    EXPECT_EQ(RegQueryValueExW(key, u"Blob", nullptr, &type, read, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_BINARY));
    EXPECT_EQ(std::vector<BYTE>(read, read + size), std::vector<BYTE>(bytes, bytes + 4));
    GetDword(key, u"Gone", ERROR_FILE_NOT_FOUND);
    EXPECT_NE(ReadText(File()).find("[HKEY_CURRENT_USER\\SOFTWARE\\Ombrel\\Vantor]"),
              std::string::npos);
}

TEST_F(Registry, QuerySizesAndFailures) {
    HKEY key = Create(HKEY_CURRENT_USER, u"SOFTWARE\\Test");
    ASSERT_EQ(SetText(key, u"Name", u"abcdef"), ERROR_SUCCESS);
    DWORD type = 0, size = 0;
    EXPECT_EQ(RegQueryValueExW(key, u"Name", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 14u);
    BYTE small[4];
    size = sizeof small;
    EXPECT_EQ(RegQueryValueExW(key, u"Name", nullptr, &type, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 14u);
    EXPECT_EQ(RegQueryValueExW(key, u"Missing", nullptr, &type, nullptr, &size),
              ERROR_FILE_NOT_FOUND);

    const BYTE three[3] = {1, 2, 3};
    EXPECT_EQ(RegSetValueExW(key, u"Bad", 0, REG_DWORD, three, 3), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(SetText(key, u"new\nline", u"x"), ERROR_INVALID_PARAMETER);
    HKEY other = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Missing", 0, 0, &other),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE", 0, 0, &other), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"X", 0, nullptr, 0, 0, nullptr, &other, nullptr),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCreateKeyExW(key, u"bad\nname", 0, nullptr, 0, 0, nullptr, &other, nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(SetDword(key, u"After", 1), ERROR_INVALID_HANDLE);
}

TEST_F(Registry, ADamagedFileIsKeptAsideAndWhatCameBeforeTheDamageStays) {
    MakeFolder();
    const std::string damaged =
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\SOFTWARE]\n\"x\"=dword:zz\n";
    std::ofstream(File()) << damaged;
    // Earlier damaged copies with the names this one could get stay as they are.
    std::vector<std::string> earlier;
    for (int second = 0; second < 3; ++second) {
        time_t when = time(nullptr) + second;
        tm local;
        localtime_r(&when, &local);
        char stamp[32];
        strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
        earlier.push_back(File() + ".corrupt-" + stamp);
        std::ofstream(earlier.back()) << "earlier " << second;
    }
    testing::internal::CaptureStderr();
    HKEY software = Open(u"SOFTWARE");
    std::string warning = testing::internal::GetCapturedStderr();
    EXPECT_NE(warning.find("damaged"), std::string::npos) << warning;
    EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), 1);
    GetDword(software, u"x", ERROR_FILE_NOT_FOUND);
    int keptCopies = 0;
    for (const auto& entry : fs::directory_iterator(Folder())) {
        std::string path = entry.path().string();
        auto known = std::find(earlier.begin(), earlier.end(), path);
        if (known != earlier.end())
            EXPECT_EQ(ReadText(path), "earlier " + std::to_string(known - earlier.begin()));
        else if (ReadText(path) == damaged)
            ++keptCopies;
    }
    EXPECT_EQ(keptCopies, 1);
    EXPECT_EQ(SetDword(software, u"Fresh", 5), ERROR_SUCCESS); // writing works again
}

// Settings that a damage (a disk that filled up, a file cut short) leaves
// whole before it are the registry again, in the file too; the damaged file
// is kept aside.
TEST_F(Registry, SettingsReadBeforeTheDamageAreKept) {
    const std::string start = std::string(kHeader) +
                              "\n[HKEY_CURRENT_USER\\SOFTWARE\\Ombrel\\Vantor]\n"
                              "\"WhenConnect\"=dword:00000000\n\"Theme\"=\"Blu\"\n\n";
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::u16string> keys; // under SOFTWARE, there after the load
        std::vector<std::u16string> missing;
    } cases[] = {
        {"a text cut short", start + "\"Title\"=\"Vantor Vi", {}, {}},
        {"a key line cut short", start + "[HKEY_CURRENT_USER\\SOFTWARE\\Ne", {}, {u"Ne", u"New"}},
        {"a key in the middle that is wrong",
         start + "[HKEY_CURRENT_USER\\SOFTWARE\\A]\n\n[HKEY_CURRENT_USER\\SOFTWARE\\B\\\tX]\n\n"
                 "[HKEY_CURRENT_USER\\SOFTWARE\\C]\n",
         {u"A"},
         {u"B", u"C"}},
        {"a dword cut short", start + "\"Count\"=dword:", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Folder());
        MakeFolder();
        std::ofstream(File()) << c.text;
        platform::test::ReloadRegistry();
        testing::internal::CaptureStderr();
        HKEY vantor = Open(u"SOFTWARE\\Ombrel\\Vantor");
        std::string warning = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), 1) << warning;
        for (int load = 0; load < 2; ++load) { // as read, then as written back
            EXPECT_EQ(GetDword(vantor, u"WhenConnect"), 0u);
            EXPECT_EQ(GetText(vantor, u"Theme"), u"Blu");
            GetDword(vantor, u"Title", ERROR_FILE_NOT_FOUND);
            GetDword(vantor, u"Count", ERROR_FILE_NOT_FOUND);
            HKEY key = nullptr;
            for (const std::u16string& name : c.keys)
                EXPECT_EQ(RegOpenKeyExW(Open(u"SOFTWARE"), name.c_str(), 0, 0, &key),
                          ERROR_SUCCESS);
            for (const std::u16string& name : c.missing)
                EXPECT_EQ(RegOpenKeyExW(Open(u"SOFTWARE"), name.c_str(), 0, 0, &key),
                          ERROR_FILE_NOT_FOUND);
            platform::test::ReloadRegistry();
            vantor = Open(u"SOFTWARE\\Ombrel\\Vantor");
        }
        int copies = 0;
        for (const auto& entry : fs::directory_iterator(Folder()))
            copies += ReadText(entry.path()) == c.text;
        EXPECT_EQ(copies, 1);
    }
}

// Where each user has a group of their own (umask 002), the folders the
// user makes are group-writable, and still the user's alone.
TEST_F(Registry, AFolderWritableByTheUsersOwnGroupIsUsed) {
    group* own = getgrgid(getegid());
    passwd* user = getpwuid(geteuid());
    if (!own || !user || std::string(own->gr_name) != user->pw_name ||
        (own->gr_mem && own->gr_mem[0]))
        GTEST_SKIP() << "the user has no group of their own";
    MakeFolder();
    chmod(Folder().c_str(), 0775);
    testing::internal::CaptureStderr();
    EXPECT_EQ(SetDword(Create(HKEY_CURRENT_USER, u"SOFTWARE\\A"), u"v", 3), ERROR_SUCCESS);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    platform::test::ReloadRegistry();
    EXPECT_EQ(GetDword(Open(u"SOFTWARE\\A"), u"v"), 3u);
    EXPECT_EQ(ModeOf(Folder()), 0775u);
}

TEST_F(Registry, AFailedWriteKeepsTheOldFileAndTheOldValues) {
    HKEY key = Create(HKEY_CURRENT_USER, u"SOFTWARE\\Ombrel\\Vantor");
    ASSERT_EQ(SetDword(key, u"WhenConnect", 1), ERROR_SUCCESS);
    const std::string before = ReadText(File());

    testing::internal::CaptureStderr();
    platform::test::FailNextRegistryWrite();
    EXPECT_EQ(SetDword(key, u"WhenConnect", 2), ERROR_CANTWRITE);
    EXPECT_EQ(GetDword(key, u"WhenConnect"), 1u);
    platform::test::FailNextRegistryWrite();
    EXPECT_EQ(SetDword(key, u"Other", 2), ERROR_CANTWRITE);
    GetDword(key, u"Other", ERROR_FILE_NOT_FOUND);
    platform::test::FailNextRegistryWrite();
    HKEY created = nullptr;
    EXPECT_EQ(RegCreateKeyExW(key, u"New\\Deeper", 0, nullptr, 0, 0, nullptr, &created, nullptr),
              ERROR_CANTWRITE);
    HKEY opened = nullptr;
    EXPECT_EQ(RegOpenKeyExW(key, u"New", 0, 0, &opened), ERROR_FILE_NOT_FOUND);
    platform::test::FailNextRegistryWrite();
    EXPECT_EQ(RegDeleteValueW(key, u"WhenConnect"), ERROR_CANTWRITE);
    EXPECT_EQ(GetDword(key, u"WhenConnect"), 1u);
    std::string warning = testing::internal::GetCapturedStderr();
    EXPECT_NE(warning.find("cannot save the settings to " + File()), std::string::npos) << warning;
    EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), 1) << "said once: " << warning;

    EXPECT_EQ(ReadText(File()), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(Folder()), fs::directory_iterator()), 1)
        << "temporary files left behind";
    platform::test::ReloadRegistry();
    EXPECT_EQ(GetDword(Open(u"SOFTWARE\\Ombrel\\Vantor"), u"WhenConnect"), 1u);
}

// Only the folders Vantor makes are Vantor's to change: one that was there
// keeps its mode (as root, VANTOR_CONFIG_HOME=/tmp must never make /tmp
// private), and one that another user owns or others may write is not used.
TEST_F(Registry, AFolderThatWasThereKeepsItsModeAndOneOthersMayChangeIsNotUsed) {
    const std::string text =
        std::string(kHeader) + "\n[HKEY_CURRENT_USER\\SOFTWARE\\A]\n\"v\"=dword:00000003\n";
    // A group of others: one that is not named after the user.
    const gid_t shared = 1;
    struct Case {
        mode_t mode;
        uid_t owner;
        gid_t group;
        bool used;
    } cases[] = {
        {0755, geteuid(), getegid(), true},      {0750, geteuid(), getegid(), true},
        {0775, geteuid(), shared, false},        {02770, geteuid(), shared, false},
        {0777, geteuid(), getegid(), false},     {01777, geteuid(), getegid(), false},
        {0700, geteuid() + 1, getegid(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::oct << c.mode << std::dec << " owner " << c.owner
                                        << " group " << c.group);
        fs::remove_all(Folder());
        MakeFolder();
        std::ofstream(File()) << text;
        chmod(File().c_str(), 0644);
        if ((c.owner != geteuid() || c.group != getegid()) &&
            chown(Folder().c_str(), c.owner, c.group) != 0)
            GTEST_SKIP() << "only root may give a folder to another user or group";
        chmod(Folder().c_str(), c.mode);
        platform::test::ReloadRegistry();
        testing::internal::CaptureStderr();
        HKEY software = Open(u"SOFTWARE");
        std::string warning = testing::internal::GetCapturedStderr();
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyExW(software, u"A", 0, 0, &key),
                  c.used ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(SetDword(software, u"w", 1), c.used ? ERROR_SUCCESS : ERROR_CANTWRITE);
        EXPECT_EQ(SetDword(software, u"w", 2), c.used ? ERROR_SUCCESS : ERROR_CANTWRITE);
        EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), c.used ? 0 : 1) << warning;
        if (!c.used) {
            EXPECT_NE(warning.find(Folder()), std::string::npos) << warning;
        }
        struct stat info {};
        stat(Folder().c_str(), &info);
        EXPECT_EQ(info.st_mode & 07777, c.mode);
        EXPECT_EQ(ModeOf(File()), c.used ? 0600u : 0644u);
        EXPECT_EQ(ReadText(File()).find("\"w\"") != std::string::npos, c.used);
    }
}

TEST_F(Registry, AFileNestedTooDeepIsKeptAsideAndTheCallsStopAtTheSameDepth) {
    MakeFolder();
    const std::string deep = Chain(4000);
    std::ofstream(File()) << deep;
    testing::internal::CaptureStderr();
    HKEY software = Open(u"SOFTWARE");
    std::string warning = testing::internal::GetCapturedStderr();
    EXPECT_NE(warning.find("deeper than 512 levels"), std::string::npos) << warning;
    EXPECT_EQ(ReadText(File()), Chain(512)); // the levels before the damage
    ASSERT_EQ(std::distance(fs::directory_iterator(Folder()), fs::directory_iterator()), 2);
    int copies = 0;
    for (const auto& entry : fs::directory_iterator(Folder()))
        copies += ReadText(entry.path()) == deep;
    EXPECT_EQ(copies, 1);

    // SOFTWARE is level 1: 511 more levels reach the limit, one more passes it.
    std::u16string path;
    for (int level = 0; level < 511; ++level)
        path += u"k\\";
    HKEY key = nullptr;
    EXPECT_EQ(
        RegCreateKeyExW(software, (path + u"k").c_str(), 0, nullptr, 0, 0, nullptr, &key, nullptr),
        ERROR_INVALID_PARAMETER);
    key = Create(software, path.c_str());
    ASSERT_TRUE(key);
    EXPECT_EQ(SetDword(key, u"v", 7), ERROR_SUCCESS);
    platform::test::ReloadRegistry();
    EXPECT_EQ(GetDword(Open((u"SOFTWARE\\" + path).c_str()), u"v"), 7u);
}

TEST_F(Registry, TemporaryFilesLeftBehindAreRemovedAtTheNextStart) {
    MakeFolder();
    std::ofstream(File()) << kHeader << "\n[HKEY_CURRENT_USER\\SOFTWARE\\A]\n\"v\"=dword:3\n";
    const std::string stale = File() + ".tmp-AbC123", busy = File() + ".tmp-Busy00";
    std::ofstream(stale) << "half a registry";
    std::ofstream(busy) << "a save in progress";
    fs::create_symlink(File(), File() + ".tmp-Link00");
    int saving = open(busy.c_str(), O_RDONLY);
    ASSERT_EQ(flock(saving, LOCK_EX), 0); // as another program's save holds it
    platform::test::ReloadRegistry();
    EXPECT_EQ(GetDword(Open(u"SOFTWARE\\A"), u"v"), 3u);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_FALSE(fs::is_symlink(File() + ".tmp-Link00"));
    EXPECT_TRUE(fs::exists(busy));
    close(saving);
    EXPECT_EQ(SetDword(Open(u"SOFTWARE\\A"), u"v", 4), ERROR_SUCCESS);
    EXPECT_TRUE(fs::exists(busy)); // only a start cleans up
    platform::test::ReloadRegistry();
    EXPECT_EQ(GetDword(Open(u"SOFTWARE\\A"), u"v"), 4u);
    EXPECT_FALSE(fs::exists(busy));
}

TEST_F(Registry, ASymbolicLinkInPlaceOfTheFileIsNeitherFollowedNorReplaced) {
    MakeFolder();
    const std::string target = m_dir.file("elsewhere.reg");
    const std::string text =
        std::string(kHeader) + "\n[HKEY_CURRENT_USER\\SOFTWARE\\A]\n\"v\"=dword:3\n";
    std::ofstream(target) << text;
    chmod(target.c_str(), 0644);
    fs::create_symlink(target, File());
    testing::internal::CaptureStderr();
    HKEY software = Open(u"SOFTWARE");
    std::string warning = testing::internal::GetCapturedStderr();
    EXPECT_NE(warning.find("symbolic link"), std::string::npos) << warning;
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(software, u"A", 0, 0, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(SetDword(software, u"v", 5), ERROR_CANTWRITE);
    EXPECT_TRUE(fs::is_symlink(File()));
    EXPECT_EQ(ReadText(target), text);
    EXPECT_EQ(ModeOf(target), 0644u);
}

TEST_F(Registry, WritesFromManyThreads) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            HKEY key = Create(HKEY_CURRENT_USER, u"SOFTWARE\\Threads");
            for (int i = 0; i < 10; ++i) {
                std::u16string name =
                    u"v" + std::u16string(1, char16_t(u'a' + t)) + char16_t(u'0' + i);
                EXPECT_EQ(SetDword(key, name.c_str(), DWORD(t * 100 + i)), ERROR_SUCCESS);
            }
            RegCloseKey(key);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    platform::test::ReloadRegistry();
    HKEY key = Open(u"SOFTWARE\\Threads");
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 10; ++i) {
            std::u16string name = u"v" + std::u16string(1, char16_t(u'a' + t)) + char16_t(u'0' + i);
            EXPECT_EQ(GetDword(key, name.c_str()), DWORD(t * 100 + i));
        }
    }
}

TEST(RegistryText, AcceptsWhatRegistryFilesHoldAndRejectsTheRest) {
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {
        {"Windows Registry Editor Version "
         "5.00\r\n\r\n[HKEY_CURRENT_USER\\SOFTWARE]\r\n\"a\"=\"b\"\r\n",
         true},
        {"\xEF\xBB\xBFWindows Registry Editor Version 5.00\n; a "
         "comment\n[hkey_current_user\\X]\n@=dword:1\n",
         true},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\X]\n\"b\"=hex:01,02,\\\n  "
         "03\n\"c\"=hex(7):00,00\n",
         true},
        {"", false},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\X]\n", false},
        {"Windows Registry Editor Version 5.00\n\"a\"=dword:00000001\n", false},
        {"Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\X]\n", false},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\X\n", false},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\X]\n\"a\"=dword:123456789\n",
         false},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\X]\n\"a\"=\"open\n", false},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\X]\n\"a\"=hex:1,2\n", false},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\X]\n\"a\"=\"x\" junk\n", false},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\X]\nplain words\n", false},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\X]\n\"a\\n\"=\"x\"\n", false},
    };
    for (const Case& c : cases) {
        platform::RegistryKey root;
        std::string error;
        EXPECT_EQ(platform::ParseRegistry(c.text, root, error), c.valid)
            << c.text << " -> " << error;
        EXPECT_EQ(error.empty(), c.valid) << c.text;
    }
    platform::RegistryKey root;
    std::string error;
    ASSERT_TRUE(platform::ParseRegistry(cases[2].text, root, error));
    const platform::RegistryValue& bytes = root.Child(u"x")->values[0];
    EXPECT_EQ(bytes.data, (std::vector<BYTE>{1, 2, 3}));
    EXPECT_EQ(root.Child(u"X")->values[1].type, 7u);
}

// Key lines that share the start of their paths, in every spelling and
// order, find the same keys as lines read on their own would.
TEST(RegistryText, KeyLinesSharingTheirStartFindTheirKeys) {
    const std::string text = std::string(kHeader) + "[HKEY_CURRENT_USER\\A\\B]\n\"v\"=dword:1\n"
                                                    "[HKEY_CURRENT_USER\\A\\BC]\n\"v\"=dword:2\n"
                                                    "[HKEY_CURRENT_USER\\A]\n\"v\"=dword:3\n"
                                                    "[hkey_current_user\\a\\b\\D]\n\"v\"=dword:4\n"
                                                    "[HKEY_CURRENT_USER\\A\\B]\n\"w\"=dword:5\n"
                                                    "[HKEY_CURRENT_USER]\n\"v\"=dword:6\n"
                                                    "[HKEY_CURRENT_USER\\A\\B\\D]\n\"w\"=dword:7\n";
    platform::RegistryKey root;
    std::string error;
    ASSERT_TRUE(platform::ParseRegistry(text, root, error)) << error;
    EXPECT_EQ(platform::FormatRegistry(root),
              std::string(kHeader) + "\n[HKEY_CURRENT_USER]\n\"v\"=dword:00000006\n\n"
                                     "[HKEY_CURRENT_USER\\A]\n\"v\"=dword:00000003\n\n"
                                     "[HKEY_CURRENT_USER\\A\\B]\n\"v\"=dword:00000001\n"
                                     "\"w\"=dword:00000005\n\n"
                                     "[HKEY_CURRENT_USER\\A\\B\\D]\n\"v\"=dword:00000004\n"
                                     "\"w\"=dword:00000007\n\n"
                                     "[HKEY_CURRENT_USER\\A\\BC]\n\"v\"=dword:00000002\n\n");
}

// Many siblings and many values, the spelling of each looked up in another
// case: each found, none twice.
TEST(RegistryText, ManySiblingsAndValuesAreEachFoundOnce) {
    std::string text = std::string(kHeader) + "[HKEY_CURRENT_USER\\Many]\n";
    for (int i = 0; i < 300; ++i)
        text += "\"Value" + std::to_string(i) + "\"=dword:" + std::to_string(i) + "\n";
    for (int i = 0; i < 300; ++i)
        text += "[HKEY_CURRENT_USER\\Many\\Key" + std::to_string(i) + "]\n";
    for (int i = 0; i < 300; i += 7)
        text += "[HKEY_CURRENT_USER\\MANY\\KEY" + std::to_string(i) + "]\n\"VALUE\"=dword:1\n";
    platform::RegistryKey root;
    std::string error;
    ASSERT_TRUE(platform::ParseRegistry(text, root, error)) << error;
    platform::RegistryKey* many = root.Child(u"many");
    ASSERT_TRUE(many);
    EXPECT_EQ(many->children.size(), 300u);
    EXPECT_EQ(many->values.size(), 300u);
    for (int i = 0; i < 300; ++i) {
        std::u16string number = platform::Utf8ToUtf16(std::to_string(i));
        EXPECT_EQ(many->ValueIndex(u"VALUE" + number), i);
        platform::RegistryKey* key = many->Child(u"kEy" + number);
        ASSERT_TRUE(key);
        EXPECT_EQ(key->values.size(), i % 7 ? 0u : 1u);
    }
    EXPECT_EQ(many->ValueIndex(u"Value300"), -1);
    EXPECT_EQ(many->Child(u"Key300"), nullptr);
    platform::RegistryValue removed = many->RemoveValue(0);
    EXPECT_EQ(removed.name, u"Value0");
    EXPECT_EQ(many->ValueIndex(u"value0"), -1);
    EXPECT_EQ(many->ValueIndex(u"value299"), 298);
    many->InsertValue(0, removed);
    EXPECT_EQ(many->ValueIndex(u"value0"), 0);
    EXPECT_EQ(many->ValueIndex(u"value299"), 299);
}

// The file's reader keeps the limits of the calls: 512 levels of keys,
// names of at most 255 characters.
TEST(RegistryText, KeysDeeperOrNamesLongerThanTheCallsAllowAreRefused) {
    const std::string longest(255, 'n'), tooLong(256, 'n');
    const std::string key = std::string(kHeader) + "[HKEY_CURRENT_USER\\";
    struct Case {
        std::string text;
        bool valid;
    } cases[] = {
        {Chain(512), true},
        {Chain(513), false},
        {key + longest + "]\n\"" + longest + "\"=dword:1\n", true},
        {key + tooLong + "]\n", false},
        {key + "X]\n\"" + tooLong + "\"=dword:1\n", false},
        {key + "X\tY]\n", false},
    };
    for (const Case& c : cases) {
        platform::RegistryKey root;
        std::string error;
        EXPECT_EQ(platform::ParseRegistry(c.text, root, error), c.valid)
            << c.text.substr(0, 80) << " -> " << error;
    }
}

// Each key is written as one section naming its own path, from a loop, not
// a recursion: a chain at the depth limit comes back exactly as it was.
TEST(RegistryText, AChainAtTheDepthLimitIsWrittenBackAsItWasRead) {
    const std::string text = Chain(512, "level");
    platform::RegistryKey root;
    std::string error;
    ASSERT_TRUE(platform::ParseRegistry(text, root, error)) << error;
    EXPECT_EQ(platform::FormatRegistry(root), text);
}

// Every registry call ends a name at its first NUL, so the file's reader
// does too: what it reads is written back the same, and reads the same again.
TEST(RegistryText, ANameEndsAtItsFirstNul) {
    using namespace std::string_literals;
    const std::string text = "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Ke\0y]\n"
                             "\"\0hidden\"=dword:1\n\"na\0me\"=dword:2\n"s;
    platform::RegistryKey root;
    std::string error;
    ASSERT_TRUE(platform::ParseRegistry(text, root, error)) << error;
    ASSERT_EQ(root.children.size(), 1u);
    const platform::RegistryKey& key = *root.children[0];
    EXPECT_EQ(key.name, u"Ke");
    ASSERT_EQ(key.values.size(), 2u);
    EXPECT_EQ(key.values[0].name, u"");
    EXPECT_EQ(key.values[1].name, u"na");

    const std::string written = platform::FormatRegistry(root);
    platform::RegistryKey again;
    ASSERT_TRUE(platform::ParseRegistry(written, again, error)) << error;
    EXPECT_EQ(platform::FormatRegistry(again), written);

    platform::RegistryKey rejected;
    EXPECT_FALSE(platform::ParseRegistry(
        "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\\0X]\n"s, rejected, error));
    EXPECT_NE(error.find("empty key name"), std::string::npos) << error;
}

TEST(RegistryText, TheConfigurationFolderFollowsTheEnvironment) {
    std::string saved[3] = {getenv("VANTOR_CONFIG_HOME") ?: "", getenv("XDG_CONFIG_HOME") ?: "",
                            getenv("HOME") ?: ""};
    setenv("HOME", "/home/u", 1);
    struct Case {
        const char* vantor;
        const char* xdg;
        const char* folder;
    } cases[] = {
        {"/v", "/x", "/v"},
        {"", "/x", "/x/vantor"},
        {"", "relative", "/home/u/.config/vantor"},
        {"", "", "/home/u/.config/vantor"},
    };
    for (const Case& c : cases) {
        setenv("VANTOR_CONFIG_HOME", c.vantor, 1);
        setenv("XDG_CONFIG_HOME", c.xdg, 1);
        EXPECT_EQ(platform::ConfigurationFolder(), c.folder);
    }
    setenv("VANTOR_CONFIG_HOME", saved[0].c_str(), 1);
    setenv("XDG_CONFIG_HOME", saved[1].c_str(), 1);
    setenv("HOME", saved[2].c_str(), 1);
}

} // namespace
