// The resource list of a library: one resource a line.
//
//   # a comment
//   icon   101 arrow.icon            an icon: every picture of a pixel map file
//   bitmap 102 logo.icon             the first picture of a pixel map, as a bitmap
//   string 1 "VANTORLOADER"          a string (UTF-8; escapes \" \\ \n \t)
//   image  200 picture.png           a file's bytes as RT_RCDATA (pictures to decode)
//   data   PNG 201 picture.png       a file's bytes under a type of its own
//
// Names and types are numbers from 1 to 65535 or names of letters, digits
// and '_' (kept in upper case). Files are relative to the list's folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantor_rc {

struct ResourceName {
    uint32_t id = 0;     // 0: named
    std::u16string name; // upper case, when id is 0
    bool operator<(const ResourceName& other) const {
        return id != other.id ? id < other.id : name < other.name;
    }
    bool operator==(const ResourceName& other) const {
        return id == other.id && name == other.name;
    }
};

enum class EntryKind { Icon, Bitmap, String, Image, Data };

struct ListEntry {
    EntryKind kind = EntryKind::Data;
    ResourceName type; // for Data
    ResourceName name;
    std::string file;    // full path, for every kind but String
    std::u16string text; // for String
    int line = 0;
};

// On a fault returns false with `error` = "line N: what is wrong".
bool ParseResourceList(const std::string& text, const std::string& folder,
                       std::vector<ListEntry>* entries, std::string* error);

} // namespace vantor_rc
