// Folder searches: FindFirstFileW reads the whole folder at once, keeps the
// matching entries in a kernel object and hands them out one by one.
#include <dirent.h>
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <vector>

#include "kernel/files_internal.h"

namespace platform {
namespace {

struct FoundEntry {
    std::u16string name;
    DWORD attributes = 0;
    uint64_t size = 0;
    FILETIME written{};
    FILETIME accessed{};
    FILETIME changed{};
};

class FindObject : public KernelObject {
public:
    std::mutex lock; // guards next
    std::vector<FoundEntry> entries;
    size_t next = 0;
};

// Case-insensitive match of '*' (any run) and '?' (one character), as the
// handheld's file system does; "*.*" matches names without a dot too.
bool Matches(const char16_t* pattern, const char16_t* name) {
    const char16_t* star = nullptr;
    const char16_t* resume = nullptr;
    while (*name) {
        if (*pattern == u'*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == u'?' || (*pattern && towlower(*pattern) == towlower(*name))) {
            ++pattern;
            ++name;
        } else if (star) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == u'*')
        ++pattern;
    return !*pattern;
}

bool MatchesPattern(const std::u16string& pattern, const std::u16string& name) {
    if (pattern == u"*.*")
        return true;
    return Matches(pattern.c_str(), name.c_str());
}

FoundEntry MakeEntry(const std::string& name, const struct stat& info) {
    FoundEntry entry;
    entry.name = Utf8ToUtf16(name);
    entry.attributes = AttributesOf(name, info);
    entry.size = S_ISDIR(info.st_mode) ? 0 : uint64_t(info.st_size);
    entry.written = ToFileTime(info.st_mtim);
    entry.accessed = ToFileTime(info.st_atim);
    entry.changed = ToFileTime(info.st_ctim);
    return entry;
}

bool StatAt(int folder, const char* name, struct stat& info) {
    // A dangling link is still listed, as what it is.
    return fstatat(folder, name, &info, 0) == 0 ||
           fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0;
}

// The handheld's file system has no "." and ".." entries, and callers that
// list folders take every folder found for a real one.
bool IsDotEntry(const char* name) {
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// The names in case-insensitive order.
bool ListedBefore(const FoundEntry& a, const FoundEntry& b) {
    int folded = _wcsicmp(a.name.c_str(), b.name.c_str());
    return folded != 0 ? folded < 0 : a.name < b.name;
}

// Reads `folder` and keeps the entries that match; false with the last
// error set when the folder cannot be read.
bool ReadFolder(const std::string& folder, const std::u16string& pattern,
                std::vector<FoundEntry>& found) {
    DIR* directory = opendir(folder.c_str());
    if (!directory) {
        SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND
                                                         : ErrorFromErrno(errno, folder));
        return false;
    }
    while (dirent* item = readdir(directory)) {
        if (IsDotEntry(item->d_name))
            continue;
        struct stat info;
        std::u16string name = Utf8ToUtf16(item->d_name);
        if (MatchesPattern(pattern, name) && StatAt(dirfd(directory), item->d_name, info))
            found.push_back(MakeEntry(item->d_name, info));
    }
    closedir(directory);
    std::sort(found.begin(), found.end(), ListedBefore);
    return true;
}

// A name without wildcards that exists as written is the one entry found,
// without reading the whole folder; only a name written in another case
// than the file's needs the folder read.
bool FindExact(const std::string& folder, const std::u16string& name,
               std::vector<FoundEntry>& found) {
    std::string exact = Utf16ToUtf8(name.c_str());
    struct stat info;
    if (IsDotEntry(exact.c_str()) || exact.find('/') != std::string::npos ||
        !StatAt(AT_FDCWD, (folder + "/" + exact).c_str(), info))
        return false;
    found.push_back(MakeEntry(exact, info));
    return true;
}

void Fill(const FoundEntry& entry, WIN32_FIND_DATAW& data) {
    data = WIN32_FIND_DATAW{};
    data.dwFileAttributes = entry.attributes;
    data.ftCreationTime = entry.changed;
    data.ftLastAccessTime = entry.accessed;
    data.ftLastWriteTime = entry.written;
    data.nFileSizeHigh = DWORD(entry.size >> 32);
    data.nFileSizeLow = DWORD(entry.size);
    size_t length = std::min(entry.name.size(), size_t(MAX_PATH - 1));
    entry.name.copy(data.cFileName, length);
    data.cFileName[length] = 0;
}

bool HasWildcards(const std::u16string& text) {
    return text.find_first_of(u"*?") != std::u16string::npos;
}

} // namespace
} // namespace platform

HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data) {
    if (!pattern || !data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // "folder\pattern": wildcards only in the last element.
    std::u16string full = pattern;
    size_t split = full.find_last_of(u"\\/");
    bool bare = split == std::u16string::npos;
    std::u16string folderPart = bare ? u"" : full.substr(0, split);
    std::u16string last = bare ? full : full.substr(split + 1);
    if (last.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    if (platform::HasWildcards(folderPart)) {
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    std::string folder = bare                 ? "."
                         : folderPart.empty() ? "/"
                                              : platform::ToLinuxPath(folderPart.c_str());
    auto search = std::make_shared<platform::FindObject>();
    bool exact =
        !platform::HasWildcards(last) && platform::FindExact(folder, last, search->entries);
    if (!exact && !platform::ReadFolder(folder, last, search->entries))
        return INVALID_HANDLE_VALUE;
    if (search->entries.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    platform::Fill(search->entries[0], *data);
    search->next = 1;
    return platform::RegisterHandle(std::move(search));
}

BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data) {
    auto search = platform::LookupHandleAs<platform::FindObject>(find);
    if (!search || !data) {
        SetLastError(search ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard guard(search->lock);
    if (search->next >= search->entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    platform::Fill(search->entries[search->next++], *data);
    return TRUE;
}

BOOL FindClose(HANDLE find) {
    if (!platform::LookupHandleAs<platform::FindObject>(find) ||
        !platform::UnregisterHandle(find)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
