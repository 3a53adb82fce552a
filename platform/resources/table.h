// The layout of a library's resource table: what the resource compiler
// writes into the library and what the platform reads back. The compiler
// spells the same structures out in the code it generates (kTableSource);
// the magic and version catch a table from another layout.
#pragma once

#include <cstdint>

namespace platform::resources {

constexpr uint32_t kTableMagic = 0x53455256; // "VRES"
constexpr uint32_t kTableVersion = 1;
constexpr const char* kTableSymbol = "vantor_resource_table";

struct TableEntry {
    uint32_t typeId;          // 0 when the type is a name
    uint32_t nameId;          // 0 when the resource is named
    const char16_t* typeName; // upper case; null for a numbered type
    const char16_t* name;     // upper case; null for a numbered resource
    const unsigned char* data;
    uint32_t size;
};

struct Table {
    uint32_t magic;
    uint32_t version;
    uint32_t count;
    const TableEntry* entries;
};

// The same declarations as C++ source, for the generated files.
constexpr const char* kTableSource = R"(struct VantorResourceEntry {
    uint32_t typeId;
    uint32_t nameId;
    const char16_t* typeName;
    const char16_t* name;
    const unsigned char* data;
    uint32_t size;
};
struct VantorResourceTable {
    uint32_t magic;
    uint32_t version;
    uint32_t count;
    const VantorResourceEntry* entries;
};
)";

// ------------------------------------------------------------ data layouts
// RT_ICON and RT_BITMAP data: width, height (uint32 each), then width x
// height straight-alpha pixels 0xAARRGGBB (uint32), top row first.
// RT_GROUP_ICON data: uint16 count, then count x {uint16 width, uint16
// height, uint16 RT_ICON id}; the first entry is the icon's main picture.
// RT_STRING data: block n holds strings (n - 1) * 16 to n * 16 - 1, each as
// a uint16 length followed by that many UTF-16 units.
// Everything little-endian.
constexpr uint32_t kStringsPerBlock = 16;

} // namespace platform::resources
