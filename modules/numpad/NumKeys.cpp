#include "NumKeys.h"

#include <charconv>
#include <string>

#include <platform/kernel.h>
#include <platform/wstr.h>

namespace {

// A table is a few hundred bytes; anything far larger is not one.
constexpr DWORD kMostBytes = 64 * 1024;
constexpr long kPadSize = 240;
constexpr COLORREF kDefaultInk = RGB(255, 255, 255);

struct KeyName {
    std::string_view name;
    WCHAR symbol;
};

constexpr KeyName kNames[] = {
    {"0", u'0'},
    {"1", u'1'},
    {"2", u'2'},
    {"3", u'3'},
    {"4", u'4'},
    {"5", u'5'},
    {"6", u'6'},
    {"7", u'7'},
    {"8", u'8'},
    {"9", u'9'},
    {"star", u'*'},
    {"hash", u'#'},
    {"delete", NumKeys::kDelete},
    {"call", NumKeys::kCall},
};

std::string_view Trim(std::string_view text) {
    const char* blanks = " \t\r\n";
    size_t begin = text.find_first_not_of(blanks);
    if (begin == std::string_view::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(blanks) - begin + 1);
}

// The next word of `text`, which loses it.
std::string_view NextWord(std::string_view& text) {
    text = Trim(text);
    size_t end = text.find_first_of(" \t");
    std::string_view word = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end);
    return word;
}

bool ReadNumber(std::string_view word, LONG& value) {
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    return error == std::errc() && end == word.data() + word.size();
}

bool ReadRect(std::string_view rest, RECT& rect) {
    LONG values[4] = {};
    for (LONG& value : values) {
        if (!ReadNumber(NextWord(rest), value) || value < 0 || value > kPadSize)
            return false;
    }
    if (!Trim(rest).empty() || values[0] >= values[2] || values[1] >= values[3])
        return false;
    rect = RECT{values[0], values[1], values[2], values[3]};
    return true;
}

bool ReadColour(std::string_view rest, COLORREF& colour) {
    std::string_view word = NextWord(rest);
    if (!Trim(rest).empty() || word.size() != 7 || word[0] != '#')
        return false;
    unsigned value = 0;
    auto [end, error] = std::from_chars(word.data() + 1, word.data() + 7, value, 16);
    if (error != std::errc() || end != word.data() + 7)
        return false;
    colour = RGB((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
    return true;
}

void SaySkipped(const WCHAR* source, size_t number, std::string_view line) {
    WCHAR head[64] = {};
    swprintf(head, 64, u":%d: skipped, not a key: ", int(number));
    std::u16string said = u"vantor: ";
    said += source ? source : u"num.keys";
    said += head;
    for (char c : line.substr(0, 80))
        said += WCHAR(static_cast<unsigned char>(c) < 0x80 ? c : '?');
    said += u"\n";
    OutputDebugStringW(said.c_str());
}

} // namespace

NumKeys::NumKeys() : m_rcDisplay{}, m_crInk(kDefaultInk) {
}

bool NumKeys::Load(const WCHAR* path) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    std::string text;
    DWORD size = GetFileSize(file, nullptr);
    bool read = size != INVALID_FILE_SIZE && size <= kMostBytes;
    if (read) {
        text.resize(size);
        DWORD got = 0;
        read = ReadFile(file, text.data(), size, &got, nullptr) && got == size;
    }
    CloseHandle(file);
    return read && Parse(text, path);
}

bool NumKeys::Parse(std::string_view text, const WCHAR* source) {
    std::vector<Key> keys;
    RECT display{};
    COLORREF ink = kDefaultInk;
    size_t number = 0;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = Trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++number;
        if (line.empty() || line[0] == '#')
            continue;
        if (!ParseLine(line, keys, display, ink))
            SaySkipped(source, number, line);
    }
    if (keys.empty())
        return false;
    m_keys = std::move(keys);
    m_rcDisplay = display;
    m_crInk = ink;
    return true;
}

bool NumKeys::ParseLine(std::string_view line, std::vector<Key>& keys, RECT& display,
                        COLORREF& ink) const {
    std::string_view name = NextWord(line);
    if (name == "ink")
        return ReadColour(line, ink);
    RECT place{};
    if (!ReadRect(line, place))
        return false;
    if (name == "display") {
        display = place;
        return true;
    }
    for (const KeyName& known : kNames) {
        if (known.name == name) {
            keys.push_back(Key{known.symbol, place});
            return true;
        }
    }
    return false;
}

// The key named last wins where two overlap, as it is drawn over the other.
WCHAR NumKeys::KeyAt(long x, long y) const {
    for (auto key = m_keys.rbegin(); key != m_keys.rend(); ++key) {
        const RECT& r = key->place;
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return key->symbol;
    }
    return 0;
}
