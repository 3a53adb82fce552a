// The module list "VantorPreLoad.txt": 8-bit text naming the plug-in
// libraries to load, in order.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace launcher {

// Only this many bytes of the file are read.
constexpr size_t kModuleListMaxBytes = 10249;
// Names longer than this are skipped whole: a name cut short could name
// another library.
constexpr size_t kModuleNameMaxLength = 55;

// The names of `text`, in order. A name is the run of bytes between two
// separators (NUL, LF, CR, ';'), taken as it is, spaces included; runs of
// one or two bytes are skipped, and so is a last run that no separator ends.
std::vector<std::string> ReadModuleNames(const char* text, size_t length);

} // namespace launcher
