// The registry file: a private folder, a private file, replaced atomically
// so that a crash or a full disk never leaves half a registry behind.
#include "kernel/registry_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace platform {
namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;
constexpr char kTemporaryPrefix[] = "registry.reg.tmp-";

std::atomic<bool> g_failNextSave{false};

std::string Environment(const char* name) {
    const char* value = getenv(name);
    return value ? value : "";
}

std::string HomeFolder() {
    std::string home = Environment("HOME");
    if (home.empty()) {
        if (passwd* user = getpwuid(getuid()))
            home = user->pw_dir ? user->pw_dir : "";
    }
    return home.empty() ? "/" : home;
}

void TightenOpen(int fd, const struct stat& info, mode_t mode) {
    if (info.st_mode & 07777 & ~mode)
        fchmod(fd, info.st_mode & mode);
}

// mkdir -p, every new folder private. Folders that were there keep their
// mode: only what Vantor made is Vantor's to change.
bool MakeFolders(const std::string& folder) {
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        std::string part = folder.substr(0, slash);
        if (mkdir(part.c_str(), kFolderMode) == 0)
            chmod(part.c_str(), kFolderMode); // whatever the umask took away
        else if (errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    return true;
}

// A group of the user's own: named after the user and with no other
// members, as the user private groups of umask-002 systems are. Writing
// rights of that group are the user's alone.
bool IsPrivateGroup(gid_t gid) {
    std::vector<char> buffer(16384);
    passwd user, *foundUser = nullptr;
    group team, *foundGroup = nullptr;
    if (getpwuid_r(geteuid(), &user, buffer.data(), buffer.size() / 2, &foundUser) != 0 ||
        !foundUser ||
        getgrgid_r(gid, &team, buffer.data() + buffer.size() / 2, buffer.size() / 2, &foundGroup) !=
            0 ||
        !foundGroup)
        return false;
    return strcmp(user.pw_name, team.gr_name) == 0 && (!team.gr_mem || !team.gr_mem[0]);
}

// Why the settings must not live in `folder`: it belongs to another user or
// others may write in it, so that they could put a file of their own in the
// registry's place. Empty for a folder that is fine or not there yet.
std::string FolderProblem(const std::string& folder) {
    struct stat info;
    if (stat(folder.c_str(), &info) != 0)
        return "";
    char text[96];
    if (!S_ISDIR(info.st_mode))
        return "it is not a folder";
    if (info.st_uid != geteuid()) {
        snprintf(text, sizeof text, "it belongs to user %u", unsigned(info.st_uid));
        return text;
    }
    if ((info.st_mode & S_IWOTH) || ((info.st_mode & S_IWGRP) && !IsPrivateGroup(info.st_gid))) {
        snprintf(text, sizeof text, "others may write in it (mode %04o)",
                 unsigned(info.st_mode & 07777));
        return text;
    }
    return "";
}

enum class ReadResult { kRead, kMissing, kFailed, kNotAFile };

// Reads the registry file itself, never what a symbolic link in its place
// points to, and nothing that is not a regular file (a FIFO would block).
// Rights wider than the file's own are taken away on the open file.
ReadResult ReadRegistryText(const std::string& path, std::string& text, int& error) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        error = errno;
        if (error == ENOENT)
            return ReadResult::kMissing;
        return error == ELOOP ? ReadResult::kNotAFile : ReadResult::kFailed;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return ReadResult::kNotAFile;
    }
    TightenOpen(fd, info, kFileMode);
    char buffer[65536];
    ssize_t count;
    while ((count = read(fd, buffer, sizeof buffer)) != 0) {
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            error = errno;
            close(fd);
            return ReadResult::kFailed;
        }
        text.append(buffer, size_t(count));
    }
    close(fd);
    return ReadResult::kRead;
}

// A temporary file that no save holds locked was left by a program that
// ended before its rename; it is removed. A save in progress in another
// process holds its lock until the rename, so its file stays.
void RemoveStaleTemporaries(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    int dirFd = dirfd(dir);
    while (dirent* entry = readdir(dir)) {
        if (strncmp(entry->d_name, kTemporaryPrefix, sizeof kTemporaryPrefix - 1) != 0)
            continue;
        int fd =
            openat(dirFd, entry->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) {
            if (errno == ELOOP)
                unlinkat(dirFd, entry->d_name, 0); // a link by that name is none of ours
            continue;
        }
        struct stat info;
        if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0)
            unlinkat(dirFd, entry->d_name, 0);
        close(fd);
    }
    closedir(dir);
}

std::string Timestamp() {
    time_t now = time(nullptr);
    tm local;
    localtime_r(&now, &local);
    char buffer[32];
    strftime(buffer, sizeof buffer, "%Y%m%d-%H%M%S", &local);
    return buffer;
}

// Renames without ever replacing an existing file.
bool RenameNoReplace(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without RENAME_NOREPLACE: a hard link refuses to replace too.
    return link(from.c_str(), to.c_str()) == 0 && unlink(from.c_str()) == 0;
}

bool MoveAside(const std::string& file, std::string& movedTo) {
    std::string base = file + ".corrupt-" + Timestamp();
    for (int attempt = 1; attempt < 1000; ++attempt) {
        movedTo = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        if (RenameNoReplace(file, movedTo))
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool WriteAll(int fd, const std::string& text) {
    size_t length = text.size();
    if (g_failNextSave.exchange(false)) {
        length /= 2; // a disk that fills up halfway through
        if (write(fd, text.data(), length) < 0)
            return false;
        errno = ENOSPC;
        return false;
    }
    for (size_t done = 0; done < length;) {
        ssize_t count = write(fd, text.data() + done, length - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        done += size_t(count);
    }
    return true;
}

bool SyncFolder(const std::string& folder) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool synced = fsync(fd) == 0;
    close(fd);
    return synced;
}

} // namespace

std::string ConfigurationFolder() {
    std::string folder = Environment("VANTOR_CONFIG_HOME");
    if (!folder.empty())
        return folder;
    std::string xdg = Environment("XDG_CONFIG_HOME");
    if (!xdg.empty() && xdg[0] == '/') // relative values are to be ignored
        return xdg + "/vantor";
    return HomeFolder() + "/.config/vantor";
}

std::string RegistryFile(const std::string& folder) {
    return folder + "/registry.reg";
}

RegistryLoad LoadRegistryFile(const std::string& folder, RegistryKey& root) {
    RegistryLoad load;
    std::string file = RegistryFile(folder);
    if (std::string problem = FolderProblem(folder); !problem.empty()) {
        load.writable = false;
        fprintf(stderr,
                "vantor: the configuration folder %s is not used for the settings: %s; the "
                "registry starts empty and settings will not be saved\n",
                folder.c_str(), problem.c_str());
        return load;
    }
    RemoveStaleTemporaries(folder);
    std::string text;
    int error = 0;
    switch (ReadRegistryText(file, text, error)) {
    case ReadResult::kRead:
        break;
    case ReadResult::kMissing:
        return load;
    case ReadResult::kNotAFile:
        load.writable = false;
        fprintf(stderr,
                "vantor: the registry file %s is a symbolic link or not a regular file; it is left "
                "alone, the registry starts empty and settings will not be saved\n",
                file.c_str());
        return load;
    case ReadResult::kFailed:
        load.writable = false;
        fprintf(stderr,
                "vantor: cannot read the registry file %s (%s); settings will not be saved\n",
                file.c_str(), strerror(error));
        return load;
    }
    std::string problem;
    if (ParseRegistry(text, root, problem))
        return load;
    std::string movedTo;
    if (MoveAside(file, movedTo)) {
        load.rewrite = !root.children.empty() || !root.values.empty();
        fprintf(stderr,
                "vantor: the registry file %s is damaged (%s); kept as %s, the settings read "
                "before the damage stay\n",
                file.c_str(), problem.c_str(), movedTo.c_str());
    } else {
        load.writable = false;
        fprintf(stderr,
                "vantor: the registry file %s is damaged (%s) and cannot be moved aside (%s); "
                "the settings read before the damage stay, settings will not be saved\n",
                file.c_str(), problem.c_str(), strerror(errno));
    }
    return load;
}

bool SaveRegistryFile(const std::string& folder, const std::string& text) {
    if (!MakeFolders(folder))
        return false;
    if (!FolderProblem(folder).empty()) { // made by another in the meantime
        errno = EACCES;
        return false;
    }
    std::string file = RegistryFile(folder);
    std::string temporary = folder + "/" + kTemporaryPrefix + "XXXXXX";
    int fd = mkostemp(temporary.data(), O_CLOEXEC); // created 0600
    if (fd < 0)
        return false;
    // Locked until renamed, so that a starting program does not take it
    // for one left behind. The rename replaces a symbolic link put in the
    // file's place, never what it points to.
    bool renamed = flock(fd, LOCK_EX) == 0 && WriteAll(fd, text) && fchmod(fd, kFileMode) == 0 &&
                   fsync(fd) == 0 && rename(temporary.c_str(), file.c_str()) == 0;
    int saved = errno;
    close(fd);
    if (!renamed) {
        unlink(temporary.c_str());
        errno = saved;
        return false;
    }
    SyncFolder(folder); // the rename is done; a failed folder sync loses nothing
    return true;
}

void FailNextRegistrySave() {
    g_failNextSave = true;
}

} // namespace platform
