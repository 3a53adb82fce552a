// Where the registry file lives and how it is read and replaced.
#pragma once

#include <string>

#include "kernel/registry_tree.h"

namespace platform {

// $VANTOR_CONFIG_HOME, else $XDG_CONFIG_HOME/vantor, else ~/.config/vantor.
std::string ConfigurationFolder();
std::string RegistryFile(const std::string& folder);

struct RegistryLoad {
    // False when the file is there but could be neither read nor moved
    // aside, is a symbolic link or no regular file (left as it is), or when
    // the folder may be written by others: no write then replaces what could
    // not be kept, nor trusts a folder that others may change.
    bool writable = true;
    // The file was damaged and moved aside; what was read before the damage
    // is in the tree and is to be written back as the file.
    bool rewrite = false;
};

// Reads the registry file of `folder` into `root`. A missing file leaves
// `root` empty. A file that is no registry file (keys deeper than 512
// levels and names longer than 255 characters included) is moved aside
// (never over another file) with one warning on stderr, and what was read
// before its first wrong line is kept. A folder that belongs to another
// user or that group or others may write is said on stderr and not used.
// Temporary files of saves that never finished are removed first.
RegistryLoad LoadRegistryFile(const std::string& folder, RegistryKey& root);

// Replaces the registry file with `text` atomically (a temporary file in the
// same folder, written, synced, renamed over the old one, folder synced).
// A missing folder is made private; an existing one keeps its mode. False,
// with errno set, when any step fails; the old file is then untouched.
bool SaveRegistryFile(const std::string& folder, const std::string& text);

// Test hook: the next save fails midway, as on a full disk.
void FailNextRegistrySave();

} // namespace platform
