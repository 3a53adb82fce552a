// The registry held in memory, and its text form: the classic registry
// export ("Windows Registry Editor Version 5.00", [key] sections, "name"=
// value lines), in UTF-8.
#pragma once

#include <cstdint>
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

struct RegistryKey;

// Where each name of a list of keys or values sits, by the hash of its
// case-folded form: open addressing over positions, so that a name is found
// at once among a million, for a few words each. Short lists go without and
// are searched in order.
class RegistryNameIndex {
public:
    template <class List> int Find(const List& list, const std::u16string& name) const;
    // The list grew by one name at its end.
    template <class List> void Added(const List& list);
    // The list changed otherwise.
    template <class List> void Rebuild(const List& list);

private:
    void Grow();
    void Place(uint32_t hash, size_t position);

    // The low half of the name's hash above its position + 1; 0 is a free
    // slot. A name looked for is compared only where the hash matches.
    std::vector<uint64_t> m_slots;
};

// Names compare without regard to case and keep their first spelling.
// `children` and `values` keep the order of the file; read them freely but
// change them only through the calls below, which keep each name's index,
// so that a key with a million siblings or values is still found at once.
struct RegistryKey {
    std::u16string name;
    RegistryKey* parent = nullptr;
    std::vector<std::unique_ptr<RegistryKey>> children;
    std::vector<RegistryValue> values;

    RegistryKey* Child(const std::u16string& childName) const;
    RegistryKey* AddChild(const std::u16string& childName);
    // Undoes the last AddChild.
    void RemoveLastChild();
    // Index into `values`, or -1.
    int ValueIndex(const std::u16string& valueName) const;
    void SetValue(RegistryValue value);
    RegistryValue RemoveValue(size_t index);
    void InsertValue(size_t index, RegistryValue value);
    // Keys between this one and HKEY_CURRENT_USER, this one included.
    size_t Depth() const;

private:
    RegistryNameIndex m_childIndex;
    RegistryNameIndex m_valueIndex;
};

// The whole tree under HKEY_CURRENT_USER as the text of a registry file.
std::string FormatRegistry(const RegistryKey& root);

// Reads a registry file into `root` (which should be empty). False, with a
// short description in `error`, when the text is not a registry file; `root`
// then holds every key and value read before the line that is wrong.
bool ParseRegistry(const std::string& text, RegistryKey& root, std::string& error);

} // namespace platform
