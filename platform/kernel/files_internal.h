// Shared by the file and folder-search calls.
#pragma once

#include <sys/stat.h>

#include <string>

#include "kernel/internal.h"

namespace platform {

// The handheld error for a failed file call on `path` (Linux form): a
// missing file in an existing folder is ERROR_FILE_NOT_FOUND, a missing
// folder ERROR_PATH_NOT_FOUND.
DWORD ErrorFromErrno(int error, const std::string& path);
bool ParentExists(const std::string& path);
// FILE_ATTRIBUTE_* of an entry named `name` (a leading dot hides it).
DWORD AttributesOf(const std::string& name, const struct stat& info);
// A Linux file time in the handheld form: 100 ns units since 1601-01-01.
FILETIME ToFileTime(const timespec& time);

} // namespace platform
