/*
 * Makes a uniquely named folder that lives as long as its object, and builds paths inside it in
 * Linux or handheld form.
 */
#include "temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vantor-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so `pattern` then holds the real name.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    m_path = pattern;
}

TempDir::~TempDir() {
    // With an error code remove_all reports failure without throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string TempDir::file(const std::string& name) const {
    return m_path + "/" + name;
}

std::u16string TempDir::handheld(const std::string& name) const {
    std::string linuxPath = name.empty() ? m_path : file(name);
    std::u16string out;
    for (unsigned char c : linuxPath)
        out += c == '/' ? u'\\' : char16_t(c);
    return out;
}
