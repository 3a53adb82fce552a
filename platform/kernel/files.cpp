// Files and folders: handheld paths mapped to Linux, open files as kernel
// objects in the handle table.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "kernel/files_internal.h"

namespace platform {
namespace {

class FileObject : public KernelObject {
public:
    explicit FileObject(int fd) : m_fd(fd) {}
    ~FileObject() override { close(m_fd); }
    int Descriptor() const { return m_fd; }

private:
    int m_fd;
};

int OpenFlags(DWORD access, DWORD creation, bool& valid) {
    valid = true;
    bool reads = access & GENERIC_READ;
    bool writes = access & GENERIC_WRITE;
    int flags = O_CLOEXEC | (writes ? (reads ? O_RDWR : O_WRONLY) : O_RDONLY);
    switch (creation) {
    case CREATE_NEW:
        return flags | O_CREAT | O_EXCL;
    case CREATE_ALWAYS:
        return flags | O_CREAT | O_TRUNC;
    case OPEN_EXISTING:
        return flags;
    case OPEN_ALWAYS:
        return flags | O_CREAT;
    case TRUNCATE_EXISTING:
        valid = writes;
        return flags | O_TRUNC;
    default:
        valid = false;
        return flags;
    }
}

std::shared_ptr<FileObject> LookupFile(HANDLE file) {
    auto object = LookupHandleAs<FileObject>(file);
    if (!object)
        SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

bool IsDirectory(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

bool ParentExists(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return true;
    return IsDirectory(slash == 0 ? "/" : path.substr(0, slash));
}

DWORD ErrorFromErrno(int error, const std::string& path) {
    switch (error) {
    case ENOENT:
        return ParentExists(path) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    case ENOTDIR:
    case ELOOP:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
        return ERROR_ACCESS_DENIED;
    case EEXIST:
        return ERROR_FILE_EXISTS;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
    case EDQUOT:
        return ERROR_DISK_FULL;
    case ENAMETOOLONG:
    case EINVAL:
        return ERROR_INVALID_NAME;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    default:
        return ERROR_INVALID_FUNCTION;
    }
}

DWORD AttributesOf(const std::string& name, const struct stat& info) {
    DWORD attributes = 0;
    if (S_ISDIR(info.st_mode))
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    if (!(info.st_mode & S_IWUSR))
        attributes |= FILE_ATTRIBUTE_READONLY;
    if (name.size() > 1 && name[0] == '.' && name != "..")
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

FILETIME ToFileTime(const timespec& time) {
    constexpr uint64_t kEpochDifference = 116444736000000000ULL;
    uint64_t ticks =
        kEpochDifference + uint64_t(time.tv_sec) * 10000000ULL + uint64_t(time.tv_nsec) / 100;
    return FILETIME{DWORD(ticks), DWORD(ticks >> 32)};
}

} // namespace platform

using platform::ErrorFromErrno;

HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD creation,
                   DWORD flags, HANDLE) {
    if (!path || !*path) {
        SetLastError(path ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    bool valid;
    int openFlags = platform::OpenFlags(access, creation, valid);
    if (!valid) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::string linuxPath = platform::ToLinuxPath(path);
    bool existed = ::access(linuxPath.c_str(), F_OK) == 0;
    mode_t mode = (flags & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    int fd;
    do
        fd = open(linuxPath.c_str(), openFlags, mode);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        SetLastError(ErrorFromErrno(errno, linuxPath));
        return INVALID_HANDLE_VALUE;
    }
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        close(fd); // folders are not opened as files
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE handle = platform::RegisterHandle(std::make_shared<platform::FileObject>(fd));
    bool reportExisting = creation == CREATE_ALWAYS || creation == OPEN_ALWAYS;
    SetLastError(reportExisting && existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPVOID) {
    if (read)
        *read = 0;
    auto object = platform::LookupFile(file);
    if (!object)
        return FALSE;
    if (!buffer && toRead) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD total = 0;
    while (total < toRead) {
        ssize_t count =
            ::read(object->Descriptor(), static_cast<char*>(buffer) + total, toRead - total);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            SetLastError(errno == EISDIR ? ERROR_ACCESS_DENIED : ERROR_READ_FAULT);
            if (read)
                *read = total;
            return FALSE;
        }
        if (count == 0)
            break; // the end of the file: a short read, not a failure
        total += DWORD(count);
    }
    if (read)
        *read = total;
    return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPVOID) {
    if (written)
        *written = 0;
    auto object = platform::LookupFile(file);
    if (!object)
        return FALSE;
    if (!buffer && toWrite) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD total = 0;
    while (total < toWrite) {
        ssize_t count = ::write(object->Descriptor(), static_cast<const char*>(buffer) + total,
                                toWrite - total);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            SetLastError(errno == ENOSPC || errno == EDQUOT ? ERROR_DISK_FULL
                         : errno == EBADF                   ? ERROR_ACCESS_DENIED
                                                            : ERROR_WRITE_FAULT);
            if (written)
                *written = total;
            return FALSE;
        }
        total += DWORD(count);
    }
    if (written)
        *written = total;
    return TRUE;
}

DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh) {
    auto object = platform::LookupFile(file);
    struct stat info;
    if (!object || fstat(object->Descriptor(), &info) != 0) {
        if (object)
            SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_FILE_SIZE;
    }
    uint64_t size = uint64_t(info.st_size);
    if (sizeHigh)
        *sizeHigh = DWORD(size >> 32);
    if (DWORD(size) == INVALID_FILE_SIZE)
        SetLastError(ERROR_SUCCESS); // a real size that looks like the failure value
    return DWORD(size);
}

DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method) {
    auto object = platform::LookupFile(file);
    if (!object)
        return INVALID_SET_FILE_POINTER;
    int whence = method == FILE_BEGIN     ? SEEK_SET
                 : method == FILE_CURRENT ? SEEK_CUR
                 : method == FILE_END     ? SEEK_END
                                          : -1;
    int64_t offset = distanceHigh
                         ? int64_t((uint64_t(uint32_t(*distanceHigh)) << 32) | uint32_t(distance))
                         : int64_t(distance);
    off_t position = whence < 0 ? -1 : lseek(object->Descriptor(), off_t(offset), whence);
    if (position < 0) {
        SetLastError(ERROR_INVALID_PARAMETER); // an unknown method or a seek before the start
        return INVALID_SET_FILE_POINTER;
    }
    if (distanceHigh)
        *distanceHigh = LONG(uint64_t(position) >> 32);
    SetLastError(ERROR_SUCCESS);
    return DWORD(position);
}

BOOL DeleteFileW(LPCWSTR path) {
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string linuxPath = platform::ToLinuxPath(path);
    if (platform::IsDirectory(linuxPath)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (unlink(linuxPath.c_str()) != 0) {
        SetLastError(ErrorFromErrno(errno, linuxPath));
        return FALSE;
    }
    return TRUE;
}

BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES) {
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string linuxPath = platform::ToLinuxPath(path);
    if (mkdir(linuxPath.c_str(), 0777) != 0) {
        SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS : ErrorFromErrno(errno, linuxPath));
        return FALSE;
    }
    return TRUE;
}

BOOL GetFileAttributesExW(LPCWSTR path, GET_FILEEX_INFO_LEVELS level, LPVOID information) {
    if (!path || !information || level != GetFileExInfoStandard) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string linuxPath = platform::ToLinuxPath(path);
    struct stat info;
    if (stat(linuxPath.c_str(), &info) != 0) {
        SetLastError(ErrorFromErrno(errno, linuxPath));
        return FALSE;
    }
    size_t slash = linuxPath.find_last_of('/');
    auto* data = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(information);
    data->dwFileAttributes = platform::AttributesOf(
        slash == std::string::npos ? linuxPath : linuxPath.substr(slash + 1), info);
    data->ftCreationTime = platform::ToFileTime(info.st_ctim);
    data->ftLastAccessTime = platform::ToFileTime(info.st_atim);
    data->ftLastWriteTime = platform::ToFileTime(info.st_mtim);
    const uint64_t size = S_ISDIR(info.st_mode) ? 0 : uint64_t(info.st_size);
    data->nFileSizeHigh = DWORD(size >> 32);
    data->nFileSizeLow = DWORD(size);
    return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    return GetFileAttributesExW(path, GetFileExInfoStandard, &data) ? data.dwFileAttributes
                                                                    : INVALID_FILE_ATTRIBUTES;
}

BOOL FlushFileBuffers(HANDLE file) {
    auto object = platform::LookupFile(file);
    if (!object)
        return FALSE;
    if (fsync(object->Descriptor()) != 0) {
        SetLastError(errno == EBADF ? ERROR_INVALID_HANDLE : ERROR_WRITE_FAULT);
        return FALSE;
    }
    return TRUE;
}

namespace platform {
namespace {

bool SyncFolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? "."
                         : slash == 0               ? "/"
                                                    : path.substr(0, slash);
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool synced = fsync(fd) == 0;
    close(fd);
    return synced;
}

} // namespace
} // namespace platform

BOOL MoveFileExW(LPCWSTR existing, LPCWSTR target, DWORD flags) {
    if (!existing || !target) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string from = platform::ToLinuxPath(existing);
    std::string to = platform::ToLinuxPath(target);
    unsigned how = (flags & MOVEFILE_REPLACE_EXISTING) ? 0 : RENAME_NOREPLACE;
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), how) != 0) {
        SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS : ErrorFromErrno(errno, from));
        return FALSE;
    }
    if ((flags & MOVEFILE_WRITE_THROUGH) && !platform::SyncFolderOf(to)) {
        SetLastError(ERROR_WRITE_FAULT);
        return FALSE;
    }
    return TRUE;
}
