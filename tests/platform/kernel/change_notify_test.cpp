// A file's stamp read straight from its path, and folder change
// notifications, on real files in a temporary folder.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <platform/kernel.h>

#include "temp_dir.h"

namespace {

// Runs attribute queries by path and folder change handles against real files. The plain tests
// make their own temporary folder, while the fixture opens a watch before each test body and
// closes it afterwards. A watch goes round one cycle: a change signals the handle, looks leave it
// signalled, and a rearm clears it for the next change. WriteText creates or truncates a file and
// closes it before it returns, so a change is complete by the time a test looks.
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

TEST(FileAttributesEx, SizeTimeAndFailures) {
    TempDir dir;
    WriteText(dir.file("a.txt"), "hello");
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExW(dir.handheld("a.txt").c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(data.nFileSizeLow, 5u);
    EXPECT_EQ(data.nFileSizeHigh, 0u);
    EXPECT_FALSE(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    // The high half of a FILETIME steps once in 2^32 units of 100 ns, about 430 seconds, so it is
    // zero only for the first minutes of 1601.
    EXPECT_NE(data.ftLastWriteTime.dwHighDateTime, 0u);
    EXPECT_EQ(GetFileAttributesW(dir.handheld("a.txt").c_str()), data.dwFileAttributes);

    // The path as it stands: no search of the folder for another case.
    EXPECT_FALSE(GetFileAttributesExW(dir.handheld("A.TXT").c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(GetFileAttributesExW(nullptr, GetFileExInfoStandard, &data));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(
        GetFileAttributesExW(dir.handheld("a.txt").c_str(), GetFileExInfoStandard, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));

    // The same query answers for a folder, which the directory bit then tells apart from a file.
    ASSERT_TRUE(GetFileAttributesExW(dir.handheld("").c_str(), GetFileExInfoStandard, &data));
    EXPECT_TRUE(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

class ChangeNotification : public ::testing::Test {
protected:
    // The file is written before the watch opens, so its creation is not a pending change when the
    // test starts. A failed ASSERT here skips the test body but not TearDown, which is why that
    // checks the handle first.
    void SetUp() override {
        WriteText(dir.file("a.txt"), "one");
        change = FindFirstChangeNotificationW(
            dir.handheld("").c_str(), FALSE,
            FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE);
        ASSERT_NE(change, INVALID_HANDLE_VALUE);
    }
    void TearDown() override {
        if (change != INVALID_HANDLE_VALUE) {
            EXPECT_TRUE(FindCloseChangeNotification(change));
        }
    }
    // A time-out of zero polls without blocking. Looking must not use up the signal, since the
    // tests look twice in a row.
    bool Signalled() { return WaitForSingleObject(change, 0) == WAIT_OBJECT_0; }

    TempDir dir;
    HANDLE change = INVALID_HANDLE_VALUE;
};

// Each change is seen by the very next look, and the handle stays signalled
// until it is rearmed.
TEST_F(ChangeNotification, SeesEachKindOfChangeAtOnce) {
    // The order of the rows matters: the rename needs the b.txt made before it, and the deletion
    // needs the c.txt that the rename leaves.
    struct Case {
        const char* what;
        void (*make)(TempDir&);
    } cases[] = {
        {"a write", [](TempDir& d) { WriteText(d.file("a.txt"), "two!"); }},
        {"a new file", [](TempDir& d) { WriteText(d.file("b.txt"), "b"); }},
        {"a rename",
         [](TempDir& d) { std::rename(d.file("b.txt").c_str(), d.file("c.txt").c_str()); }},
        {"a deletion", [](TempDir& d) { std::remove(d.file("c.txt").c_str()); }},
    };
    EXPECT_FALSE(Signalled());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make(dir);
        EXPECT_TRUE(Signalled());
        EXPECT_TRUE(Signalled()) << "rearmed without FindNextChangeNotification";
        // A write truncates a.txt and then fills it, so one case may raise several changes; this
        // single rearm has to clear them together.
        ASSERT_TRUE(FindNextChangeNotification(change));
        EXPECT_FALSE(Signalled());
    }
}

TEST_F(ChangeNotification, WakesAThreadThatSleepsOnIt) {
    std::thread writer([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        WriteText(dir.file("a.txt"), "later");
    });
    // The delay in the writer lets this thread fall asleep first. Should the write win, the handle
    // is already signalled and the wait still succeeds.
    DWORD result = WaitForSingleObject(change, 30000);
    writer.join();
    EXPECT_EQ(result, WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(change, 0), WAIT_OBJECT_0);
}

TEST(ChangeNotificationFailures, BadFoldersAndHandles) {
    TempDir dir;
    WriteText(dir.file("file.txt"), "x");
    // Each row breaks one rule and keeps the rest valid, so the expected error can come from that
    // rule alone.
    struct Case {
        std::u16string path;
        BOOL subtree;
        DWORD filter;
        DWORD error;
    } cases[] = {
        {dir.handheld("missing"), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME, ERROR_PATH_NOT_FOUND},
        {dir.handheld("file.txt"), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME, ERROR_DIRECTORY},
        {dir.handheld(""), TRUE, FILE_NOTIFY_CHANGE_FILE_NAME, ERROR_NOT_SUPPORTED},
        {dir.handheld(""), FALSE, 0, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindFirstChangeNotificationW(c.path.c_str(), c.subtree, c.filter),
                  INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.error);
    }
    // A live handle of the wrong kind. The refused close must leave it open, which the CloseHandle
    // at the end proves.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_FALSE(FindNextChangeNotification(event));
    EXPECT_FALSE(FindCloseChangeNotification(event));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_TRUE(CloseHandle(event));
}

} // namespace
