// Text between the handheld's UTF-16 and Linux's UTF-8, for the code around
// the system (the platform itself, its tests, the demo and the tools): the
// one conversion of the tree. What is not valid in the source (a lone
// surrogate, a bad UTF-8 sequence) becomes U+FFFD.
#pragma once

#include <string>

#include "platform/types.h"

namespace platform {

std::string Utf16ToUtf8(LPCWSTR text);
std::u16string Utf8ToUtf16(const std::string& text);

} // namespace platform
