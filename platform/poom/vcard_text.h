// The value encodings of vCard texts: quoted-printable, character sets and
// backslash escapes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::vcard {

// "=XX" becomes the byte XX; an '=' that starts no such pair stays.
std::string DecodeQuotedPrintable(std::string_view text);

// `charset` is the CHARSET parameter, empty when there is none. UTF-8 and
// the Latin-1 family (ISO-8859-1, Windows-1252, US-ASCII) are known; without
// a known charset the bytes are read as UTF-8 when they are valid UTF-8 and
// as Windows-1252 otherwise, as old phones and desktop exports write them.
std::u16string DecodeCharset(std::string_view bytes, std::string_view charset);

// Splits at every `separator` that is not escaped with a backslash.
std::vector<std::u16string_view> SplitUnescaped(std::u16string_view text, char16_t separator);

// "\n" and "\N" become a line break; "\\", "\;", "\," and "\:" the character
// itself; any other backslash stays as written.
std::u16string Unescape(std::u16string_view text);

bool EqualsIgnoringCase(std::string_view a, std::string_view b);

} // namespace platform::vcard
