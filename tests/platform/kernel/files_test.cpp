// Files and folder searches on real files in a temporary folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <vector>

#include <platform/kernel.h>

#include "kernel/internal.h"
#include "temp_dir.h"

namespace {

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

std::u16string Join(const std::u16string& folder, const char16_t* rest) {
    return folder + rest;
}

TEST(Files, CreateWriteReadSeek) {
    TempDir dir;
    std::u16string path = dir.handheld("data.bin");
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD count = 0;
    ASSERT_TRUE(WriteFile(file, "hello world", 11, &count, nullptr));
    EXPECT_EQ(count, 11u);
    EXPECT_EQ(GetFileSize(file, nullptr), 11u);
    EXPECT_EQ(SetFilePointer(file, 6, nullptr, FILE_BEGIN), 6u);
    char buffer[32] = {};
    ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &count, nullptr));
    EXPECT_EQ(std::string(buffer, count), "world");
    ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &count, nullptr)); // at the end
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(SetFilePointer(file, -5, nullptr, FILE_END), 6u);
    EXPECT_EQ(SetFilePointer(file, -100, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_TRUE(CloseHandle(file));

    EXPECT_FALSE(CloseHandle(file)); // stale
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(ReadFile(file, buffer, 1, &count, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GetFileSize(file, nullptr), INVALID_FILE_SIZE);
}

TEST(Files, CreationDispositions) {
    TempDir dir;
    std::u16string existing = dir.handheld("existing.txt");
    std::u16string missing = dir.handheld("missing.txt");
    WriteText(dir.file("existing.txt"), "12345");
    struct Case {
        const std::u16string& path;
        DWORD access;
        DWORD creation;
        DWORD error; // ERROR_SUCCESS: opens
        DWORD sizeAfter;
    } cases[] = {
        {existing, GENERIC_READ, OPEN_EXISTING, ERROR_SUCCESS, 5},
        {missing, GENERIC_READ, OPEN_EXISTING, ERROR_FILE_NOT_FOUND, 0},
        {existing, GENERIC_WRITE, CREATE_NEW, ERROR_FILE_EXISTS, 5},
        {existing, GENERIC_WRITE, OPEN_ALWAYS, ERROR_ALREADY_EXISTS, 5},
        {existing, GENERIC_WRITE, TRUNCATE_EXISTING, ERROR_SUCCESS, 0},
        {missing, GENERIC_WRITE, TRUNCATE_EXISTING, ERROR_FILE_NOT_FOUND, 0},
        {missing, GENERIC_WRITE, CREATE_ALWAYS, ERROR_SUCCESS, 0},
        {missing, GENERIC_WRITE, CREATE_ALWAYS, ERROR_ALREADY_EXISTS, 0},
        {existing, GENERIC_READ, 99, ERROR_INVALID_PARAMETER, 0},
    };
    for (const Case& c : cases) {
        SetLastError(12345);
        HANDLE file = CreateFileW(c.path.c_str(), c.access, 0, nullptr, c.creation, 0, nullptr);
        bool opens = c.error == ERROR_SUCCESS || c.error == ERROR_ALREADY_EXISTS;
        EXPECT_EQ(file != INVALID_HANDLE_VALUE, opens) << c.creation;
        EXPECT_EQ(GetLastError(), c.error) << c.creation;
        if (file != INVALID_HANDLE_VALUE) {
            EXPECT_EQ(GetFileSize(file, nullptr), c.sizeAfter);
            CloseHandle(file);
        }
    }
    std::u16string deep = dir.handheld("no/such/folder/x.txt");
    EXPECT_EQ(CreateFileW(deep.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(
        CreateFileW(dir.handheld().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
        INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
}

TEST(Files, FoldersAttributesAndDeletion) {
    TempDir dir;
    std::u16string folder = dir.handheld("sub");
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    EXPECT_FALSE(CreateDirectoryW(folder.c_str(), nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    EXPECT_FALSE(CreateDirectoryW(dir.handheld("a/b").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));

    WriteText(dir.file("plain.txt"), "x");
    WriteText(dir.file(".hidden"), "x");
    WriteText(dir.file("locked.txt"), "x");
    chmod(dir.file("locked.txt").c_str(), 0444);
    EXPECT_EQ(GetFileAttributesW(folder.c_str()), DWORD(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(GetFileAttributesW(dir.handheld("plain.txt").c_str()), DWORD(FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributesW(dir.handheld(".hidden").c_str()), DWORD(FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(GetFileAttributesW(dir.handheld("locked.txt").c_str()),
              DWORD(FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(GetFileAttributesW(dir.handheld("gone").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));

    EXPECT_TRUE(DeleteFileW(dir.handheld("plain.txt").c_str()));
    EXPECT_FALSE(DeleteFileW(dir.handheld("plain.txt").c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(DeleteFileW(folder.c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
}

struct Listed {
    std::string name;
    DWORD attributes;
    DWORD size;
    bool operator==(const Listed&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Listed& e) {
    return out << e.name << "/" << e.attributes << "/" << e.size;
}

std::vector<Listed> List(const std::u16string& pattern, DWORD& error) {
    std::vector<Listed> found;
    WIN32_FIND_DATAW data;
    SetLastError(0);
    HANDLE find = FindFirstFileW(pattern.c_str(), &data);
    error = GetLastError();
    if (find == INVALID_HANDLE_VALUE)
        return found;
    do
        found.push_back(
            {platform::Utf16ToUtf8(data.cFileName), data.dwFileAttributes, data.nFileSizeLow});
    while (FindNextFileW(find, &data));
    error = GetLastError();
    EXPECT_TRUE(FindClose(find));
    EXPECT_FALSE(FindClose(find));
    EXPECT_FALSE(FindNextFileW(find, &data));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    return found;
}

TEST(Files, FlushAndMoveInOneStep) {
    TempDir dir;
    std::u16string from = dir.handheld("new.tmp");
    std::u16string to = dir.handheld("kept.txt");
    HANDLE file = CreateFileW(from.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD count = 0;
    ASSERT_TRUE(WriteFile(file, "new", 3, &count, nullptr));
    EXPECT_TRUE(FlushFileBuffers(file));
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_FALSE(FlushFileBuffers(file));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));

    WriteText(dir.file("kept.txt"), "old");
    EXPECT_FALSE(MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    EXPECT_TRUE(
        MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    EXPECT_EQ(GetFileAttributesW(from.c_str()), INVALID_FILE_ATTRIBUTES);
    std::ifstream in(dir.file("kept.txt"));
    std::string text;
    in >> text;
    EXPECT_EQ(text, "new");
    EXPECT_FALSE(MoveFileExW(from.c_str(), to.c_str(), 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST(Find, PatternsAndFailures) {
    TempDir dir;
    std::u16string themes = dir.handheld("themes");
    CreateDirectoryW(themes.c_str(), nullptr);
    CreateDirectoryW(Join(themes, u"\\Default").c_str(), nullptr);
    CreateDirectoryW(Join(themes, u"\\blu").c_str(), nullptr);
    WriteText(dir.file("themes/readme.txt"), "four");
    WriteText(dir.file("themes/.cache"), "");
    WriteText(dir.file("themes/Notes"), "12");
    WriteText(dir.file("themes/!first"), "1");

    const DWORD folderAttr = FILE_ATTRIBUTE_DIRECTORY;
    // No "." or "..": a theme list takes every folder found for a theme.
    const std::vector<Listed> everything = {
        {"!first", FILE_ATTRIBUTE_NORMAL, 1},
        {".cache", FILE_ATTRIBUTE_HIDDEN, 0},
        {"blu", folderAttr, 0},
        {"Default", folderAttr, 0},
        {"Notes", FILE_ATTRIBUTE_NORMAL, 2},
        {"readme.txt", FILE_ATTRIBUTE_NORMAL, 4},
    };
    DWORD error;
    EXPECT_EQ(List(Join(themes, u"\\*.*"), error), everything);
    EXPECT_EQ(error, DWORD(ERROR_NO_MORE_FILES));
    EXPECT_EQ(List(Join(themes, u"\\*"), error), everything);
    EXPECT_EQ(List(Join(themes, u"\\*.TXT"), error),
              (std::vector<Listed>{{"readme.txt", FILE_ATTRIBUTE_NORMAL, 4}}));
    EXPECT_EQ(List(Join(themes, u"\\?lu"), error), (std::vector<Listed>{{"blu", folderAttr, 0}}));
    EXPECT_EQ(List(Join(themes, u"\\default"), error),
              (std::vector<Listed>{{"Default", folderAttr, 0}}));

    EXPECT_EQ(List(Join(themes, u"\\.*"), error),
              (std::vector<Listed>{{".cache", FILE_ATTRIBUTE_HIDDEN, 0}}));
    CreateDirectoryW(Join(themes, u"\\empty").c_str(), nullptr);
    EXPECT_TRUE(List(Join(themes, u"\\empty\\*.*"), error).empty());
    EXPECT_EQ(error, DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(List(Join(themes, u"\\*.png"), error).empty());
    EXPECT_EQ(error, DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(List(dir.handheld("missing\\*.*"), error).empty());
    EXPECT_EQ(error, DWORD(ERROR_PATH_NOT_FOUND));
    EXPECT_TRUE(List(dir.handheld("themes\\readme.txt\\*.*"), error).empty());
    EXPECT_EQ(error, DWORD(ERROR_PATH_NOT_FOUND));
}

// A name without wildcards that exists as written is that one file, also
// beside a name that differs only in case; in another case it finds every
// name that matches.
TEST(Find, ANameAsWrittenIsThatFile) {
    TempDir dir;
    WriteText(dir.file("A.png"), "1");
    WriteText(dir.file("a.png"), "22");
    DWORD error;
    EXPECT_EQ(List(dir.handheld("a.png"), error),
              (std::vector<Listed>{{"a.png", FILE_ATTRIBUTE_NORMAL, 2}}));
    EXPECT_EQ(List(dir.handheld("A.png"), error),
              (std::vector<Listed>{{"A.png", FILE_ATTRIBUTE_NORMAL, 1}}));
    EXPECT_EQ(List(dir.handheld("A.PNG"), error),
              (std::vector<Listed>{{"A.png", FILE_ATTRIBUTE_NORMAL, 1},
                                   {"a.png", FILE_ATTRIBUTE_NORMAL, 2}}));
    EXPECT_TRUE(List(dir.handheld("."), error).empty());
    EXPECT_EQ(error, DWORD(ERROR_FILE_NOT_FOUND));
}

} // namespace
