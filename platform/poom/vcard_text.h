// The value encodings of vCard texts: quoted-printable, character sets and
// backslash escapes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::vcard {

// "=XX" becomes the byte XX; nothing when an '=' starts no such pair.
std::optional<std::string> DecodeQuotedPrintable(std::string_view text);

// Base64 with or without padding, spaces ignored; nothing when broken.
std::optional<std::string> DecodeBase64(std::string_view text);

// `charset` is the CHARSET parameter, empty when there is none. Any charset
// iconv knows is read with it, bytes it cannot convert becoming U+FFFD.
// Without a charset, or with one iconv does not know, the bytes are read as
// UTF-8 when they are valid UTF-8 and as Windows-1252 otherwise, as old
// phones and desktop exports write them.
std::u16string DecodeCharset(std::string_view bytes, std::string_view charset);

// The text of a whole file as UTF-8: a UTF-8 byte-order mark is dropped, a
// UTF-16 or UTF-32 one (or UTF-16 without one, seen by its zero bytes)
// converts the rest. Fed in pieces of any size.
class FileDecoder {
public:
    FileDecoder();
    ~FileDecoder();
    FileDecoder(const FileDecoder&) = delete;
    FileDecoder& operator=(const FileDecoder&) = delete;

    // Appends to `out` what `bytes` completes; `last` for the final piece.
    void Decode(std::string_view bytes, bool last, std::string& out);

private:
    void Start();
    void Convert(bool last, std::string& out);

    std::string m_pending; // bytes not yet converted
    bool m_started = false;
    void* m_converter = nullptr; // iconv_t; none for UTF-8
    size_t m_unit = 2;           // bytes of one code unit of the file's encoding
};

// A name as it may be shown: characters that are not text (NUL, controls,
// bidirectional overrides, isolates and marks, unpaired surrogates) removed;
// tabs and line breaks become spaces.
std::u16string ShownText(std::u16string_view text);

// Splits at every `separator` that is not escaped with a backslash.
std::vector<std::u16string_view> SplitUnescaped(std::u16string_view text, char16_t separator);

// "\n" and "\N" become a line break; "\\", "\;", "\," and "\:" the character
// itself; any other backslash stays as written.
std::u16string Unescape(std::u16string_view text);

bool EqualsIgnoringCase(std::string_view a, std::string_view b);

} // namespace platform::vcard
