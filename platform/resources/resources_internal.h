// Shared by the resource calls: the table of a module and its entries.
#pragma once

#include <vector>

#include "platform/resources.h"
#include "resources/table.h"

namespace platform::resources {

// The table of `module` (null: the program); null when it has none or it
// is of another layout.
const Table* TableOf(HMODULE module);
// The entry `resource` stands for, when it is one of `module`'s.
const TableEntry* EntryOf(HMODULE module, HRSRC resource);
// The entry of that name and type; null (last error set) when none.
const TableEntry* Find(HMODULE module, LPCWSTR name, LPCWSTR type);

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels; // straight alpha 0xAARRGGBB, top row first
};
// An RT_ICON or RT_BITMAP entry; false when its data are not of that layout.
bool ReadPicture(const TableEntry& entry, Picture* picture);

} // namespace platform::resources
