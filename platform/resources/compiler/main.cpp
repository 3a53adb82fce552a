// vantor_rc: compiles a library's resource list into the C++ source of its
// resource table.
//   vantor_rc <resource list> <output .cpp> [<depfile>]
// The depfile names every file read, for the build to know when to run again.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "resource_list.h"
#include "table_writer.h"

namespace {

int Fail(const std::string& where, const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", where.c_str(), what.c_str());
    return 1;
}

std::string DepfilePath(const std::string& path) {
    std::string out;
    for (char c : path) {
        if (c == ' ' || c == '#' || c == '$')
            out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

// Writes `text` through a temporary file, so that a failed run leaves no half file.
bool WriteWhole(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!(out << text) || !out.flush())
            return false;
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    return !error;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: vantor_rc <resource list> <output .cpp> [<depfile>]\n");
        return 2;
    }
    const std::filesystem::path list = std::filesystem::absolute(argv[1]);
    std::ifstream in(list, std::ios::binary);
    if (!in)
        return Fail(list.string(), "cannot read the resource list");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<vantor_rc::ListEntry> entries;
    std::vector<vantor_rc::Resource> resources;
    std::vector<std::string> inputs{list.string()};
    std::string error;
    if (!vantor_rc::ParseResourceList(text, list.parent_path().string(), &entries, &error) ||
        !vantor_rc::BuildResources(entries, &resources, &inputs, &error))
        return Fail(list.string(), error);
    if (!WriteWhole(argv[2], vantor_rc::TableSource(resources, list.string())))
        return Fail(argv[2], "cannot write the table");
    if (argc == 4) {
        std::string deps = DepfilePath(argv[2]) + ":";
        for (const std::string& input : inputs)
            deps += " \\\n  " + DepfilePath(input);
        if (!WriteWhole(argv[3], deps + "\n"))
            return Fail(argv[3], "cannot write the depfile");
    }
    return 0;
}
