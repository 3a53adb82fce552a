// Wide texts as printable narrow ones, so that failures show the characters.
#pragma once

#include <cstdio>
#include <string>

#include <platform/types.h>

inline std::string Printable(const WCHAR* text) {
    if (!text)
        return "<null>";
    std::string result;
    for (; *text; ++text) {
        if (*text >= 0x20 && *text < 0x7F) {
            result += static_cast<char>(*text);
        } else {
            char escaped[16];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", unsigned(*text));
            result += escaped;
        }
    }
    return result;
}
