// Where the registry file lives and how it is read and replaced.
#pragma once

#include <string>

#include "kernel/registry_tree.h"

namespace platform {

// $VANTOR_CONFIG_HOME, else $XDG_CONFIG_HOME/vantor, else ~/.config/vantor.
std::string ConfigurationFolder();
std::string RegistryFile(const std::string& folder);

// Reads the registry file of `folder` into `root`. A missing file leaves
// `root` empty. A file that is no registry file (keys deeper than 512
// levels and names longer than 255 characters included) is moved aside
// (never over another file) with one warning on stderr. `writable` turns
// false when the file is there but could be neither read nor moved aside,
// or is a symbolic link or no regular file, which is left as it is, so that
// no write replaces what could not be kept. Temporary files of saves that
// never finished are removed first.
void LoadRegistryFile(const std::string& folder, RegistryKey& root, bool& writable);

// Replaces the registry file with `text` atomically (a temporary file in the
// same folder, written, synced, renamed over the old one, folder synced).
// False when any step fails; the old file is then untouched.
bool SaveRegistryFile(const std::string& folder, const std::string& text);

// Test hook: the next save fails midway, as on a full disk.
void FailNextRegistrySave();

} // namespace platform
