#include "ModuleList.h"

namespace launcher {
namespace {

bool IsSeparator(char c) {
    return c == '\0' || c == '\n' || c == '\r' || c == ';';
}

bool Counts(const std::string& name) {
    return name.size() > 2 && name.size() <= kModuleNameMaxLength;
}

} // namespace

std::vector<std::string> ReadModuleNames(const char* text, size_t length) {
    std::vector<std::string> names;
    if (!text)
        return names;
    if (length > kModuleListMaxBytes)
        length = kModuleListMaxBytes;
    std::string name;
    for (size_t i = 0; i < length; ++i) {
        if (!IsSeparator(text[i])) {
            name += text[i];
            continue;
        }
        if (Counts(name))
            names.push_back(name);
        name.clear();
    }
    return names;
}

} // namespace launcher
