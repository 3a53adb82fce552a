// Arbitrary bytes as a module list: every name is a run of the input that
// holds no separator, of 3 to 55 bytes, and the names come in input order.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "ModuleList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    std::string_view input(
        text, size < launcher::kModuleListMaxBytes ? size : launcher::kModuleListMaxBytes);
    size_t from = 0;
    for (const std::string& name : launcher::ReadModuleNames(text, size)) {
        if (name.size() < 3 || name.size() > launcher::kModuleNameMaxLength)
            std::abort();
        if (name.find_first_of(std::string_view("\0\n\r;", 4)) != std::string::npos)
            std::abort();
        size_t at = input.find(name, from);
        if (at == std::string_view::npos)
            std::abort();
        from = at + name.size();
    }
    return 0;
}
