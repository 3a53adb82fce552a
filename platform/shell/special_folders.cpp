// The user's folders by kind, as the XDG base directories name them.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include <platform/kernel.h>
#include <platform/shell.h>

#include "kernel/internal.h"

namespace {

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home && *home)
        return home;
    passwd* user = getpwuid(getuid());
    return user && user->pw_dir ? user->pw_dir : "/";
}

std::string DataFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/') // a relative value is to be ignored
        return data;
    return HomeFolder() + "/.local/share";
}

// Makes the folder and the missing folders above it.
bool MakeFolders(const std::string& path) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string prefix = path.substr(0, slash);
        if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

BOOL SHGetSpecialFolderPath(HWND, LPWSTR path, int folder, BOOL create) {
    if (!path || folder != CSIDL_APPDATA) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string linuxPath = DataFolder();
    while (linuxPath.size() > 1 && linuxPath.back() == '/')
        linuxPath.pop_back();
    if (create && !MakeFolders(linuxPath)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    std::u16string handheld = platform::ToHandheldPath(linuxPath);
    if (handheld.size() >= MAX_PATH) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    handheld.copy(path, handheld.size());
    path[handheld.size()] = u'\0';
    return TRUE;
}
