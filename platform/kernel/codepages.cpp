// UTF-16 <-> UTF-8 for the system's code, on the platform's own conversion.
#include <cstring>
#include <string>
#include <string_view>

#include "kernel/internal.h"
#include "platform/kernel.h"

namespace {

// The text the length names: up to its terminator, which counts, for -1.
template <typename Char> std::basic_string_view<Char> Input(const Char* text, int length) {
    if (length >= 0)
        return {text, size_t(length)};
    return {text, std::char_traits<Char>::length(text) + 1};
}

// The whole of `converted` into `out`, or its size when `size` is 0.
template <typename Char> int Output(const std::basic_string<Char>& converted, Char* out, int size) {
    if (converted.size() > size_t(INT32_MAX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const int needed = int(converted.size());
    if (size == 0)
        return needed;
    if (size < needed || !out) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(out, converted.data(), converted.size() * sizeof(Char));
    return needed;
}

bool Usable(UINT codePage, const void* text, int length, int size) {
    if (codePage == CP_UTF8 && text && length >= -1 && size >= 0)
        return true;
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
}

} // namespace

int WideCharToMultiByte(UINT codePage, DWORD, LPCWSTR wide, int wideLength, LPSTR multi,
                        int multiLength, LPCSTR, LPBOOL usedDefault) {
    if (usedDefault)
        *usedDefault = FALSE;
    if (!Usable(codePage, wide, wideLength, multiLength))
        return 0;
    return Output(platform::Utf16ToUtf8(Input(wide, wideLength)), multi, multiLength);
}

int MultiByteToWideChar(UINT codePage, DWORD, LPCSTR multi, int multiLength, LPWSTR wide,
                        int wideLength) {
    if (!Usable(codePage, multi, multiLength, wideLength))
        return 0;
    return Output(platform::Utf8ToUtf16(std::string(Input(multi, multiLength))), wide, wideLength);
}
