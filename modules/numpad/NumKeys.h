// Where a theme's keypad picture has its keys: a small text file beside
// num.png, one "name left top right bottom" a line in the pad's pixels
// (right and bottom outside), the number's field as "display", and the
// colour of its digits as "ink #rrggbb". Lines starting with '#' are notes.
// A line that cannot be read is skipped and said on the debug output.
#pragma once

#include <string_view>
#include <vector>

#include <platform/types.h>

class NumKeys {
public:
    // What a key enters: a digit, '*' or '#', or one of these.
    static constexpr WCHAR kDelete = u'\b';
    static constexpr WCHAR kCall = u'\r';

    NumKeys();

    // Reads the table at `path` (handheld form); false, leaving the table as
    // it was, when the file cannot be read or places no key.
    bool Load(const WCHAR* path);
    // The same from the file's text; `source` names it in debug lines.
    bool Parse(std::string_view text, const WCHAR* source);

    // The key under (x, y), or 0.
    WCHAR KeyAt(long x, long y) const;
    const RECT& Display() const { return m_rcDisplay; }
    COLORREF Ink() const { return m_crInk; }
    size_t Count() const { return m_keys.size(); }

private:
    struct Key {
        WCHAR symbol;
        RECT place;
    };

    bool ParseLine(std::string_view line, std::vector<Key>& keys, RECT& display,
                   COLORREF& ink) const;

    std::vector<Key> m_keys;
    RECT m_rcDisplay;
    COLORREF m_crInk;
};
