// Any text as a resource list and as the pixel map and picture files it
// names, through the whole resource compiler: the list, the files it reads,
// the resources built and the table source written. The input is the list,
// a NUL, the pixel map "art.icon", a NUL, the bytes of "picture.png".
// Entries that name other files are left out: the compiler reads what the
// list names, wherever it is, and a fuzzer must not read /dev/zero.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "resource_list.h"
#include "table_writer.h"

namespace {

const std::string& Folder() {
    static const std::string folder = [] {
        std::string name =
            (std::filesystem::temp_directory_path() / "vantor-rc-fuzz-XXXXXX").string();
        if (!mkdtemp(name.data()))
            abort();
        return name;
    }();
    return folder;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string NextSection(const std::string& text, size_t& start) {
    if (start >= text.size())
        return "";
    size_t end = text.find('\0', start);
    if (end == std::string::npos)
        end = text.size();
    std::string part = text.substr(start, end - start);
    start = end + 1;
    return part;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    const std::string list = NextSection(input, start);
    const std::string art = Folder() + "/art.icon", picture = Folder() + "/picture.png";
    WriteFile(art, NextSection(input, start));
    WriteFile(picture, start < input.size() ? input.substr(start) : "");

    std::vector<vantor_rc::ListEntry> entries, kept;
    std::string error;
    if (!vantor_rc::ParseResourceList(list, Folder(), &entries, &error)) {
        if (error.empty())
            abort();
        return 0;
    }
    for (const auto& entry : entries)
        if (entry.kind == vantor_rc::EntryKind::String || entry.file == art ||
            entry.file == picture)
            kept.push_back(entry);
    std::vector<vantor_rc::Resource> resources;
    std::vector<std::string> inputs;
    if (vantor_rc::BuildResources(kept, &resources, &inputs, &error))
        vantor_rc::TableSource(resources, Folder() + "/list.rc");
    return 0;
}
