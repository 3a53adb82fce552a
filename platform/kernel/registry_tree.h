// The registry held in memory, and its text form: the classic registry
// export ("Windows Registry Editor Version 5.00", [key] sections, "name"=
// value lines), in UTF-8.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/kernel.h"

namespace platform {

// Limits of the classic registry, kept by the calls and by the file reader.
constexpr size_t kMaxRegistryNameLength = 255;
constexpr size_t kMaxRegistryDepth = 512;

// A key or value name the registry keeps: at most 255 characters and none
// that would break the lines of the registry file.
bool IsValidRegistryName(const std::u16string& name);

struct RegistryValue {
    std::u16string name;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// Names compare without regard to case and keep their first spelling.
struct RegistryKey {
    std::u16string name;
    RegistryKey* parent = nullptr;
    std::vector<std::unique_ptr<RegistryKey>> children;
    std::vector<RegistryValue> values;

    RegistryKey* Child(const std::u16string& childName) const;
    RegistryKey* AddChild(const std::u16string& childName);
    // Index into `values`, or -1.
    int ValueIndex(const std::u16string& valueName) const;
    void SetValue(RegistryValue value);
    // Keys between this one and HKEY_CURRENT_USER, this one included.
    size_t Depth() const;
};

// The whole tree under HKEY_CURRENT_USER as the text of a registry file.
std::string FormatRegistry(const RegistryKey& root);

// Reads a registry file into `root` (which should be empty). False, with a
// short description in `error`, when the text is not a registry file.
bool ParseRegistry(const std::string& text, RegistryKey& root, std::string& error);

} // namespace platform
