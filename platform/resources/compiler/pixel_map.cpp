/*
 * Turns the text of a pixel map into pictures, line by line. ParsePixelMap feeds numbered lines to
 * Parser::Line, whose state decides their meaning: while rows are owed, a line is pixels;
 * otherwise it is a comment, a keyword or, after "palette", a colour. StartPicture appends a
 * picture and sets the number of rows owed, and Row fills it through the palette gathered so far.
 * The first fault sets the error and stops the reading; Finish must run after the last line to
 * find a picture cut short.
 */
#include "pixel_map.h"

#include <map>
#include <sstream>

namespace vantor_rc {
namespace {

// Bounds each side, so a picture has at most 1024 * 1024 pixels and the size passed to reserve
// stays small.
constexpr int kMaxSide = 1024;

// Carriage returns are trimmed too, so files with CRLF line ends give rows of the right width.
std::string Trim(const std::string& s) {
    const size_t first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "none", "#RRGGBB" or "#RRGGBBAA" as 0xAARRGGBB.
bool ParseColour(const std::string& text, uint32_t* argb) {
    if (text == "none") {
        *argb = 0;
        return true;
    }
    if (text.size() != 7 && text.size() != 9)
        return false;
    if (text[0] != '#')
        return false;
    uint32_t value = 0;
    for (size_t i = 1; i < text.size(); ++i) {
        const int digit = HexDigit(text[i]);
        if (digit < 0)
            return false;
        value = (value << 4) | static_cast<uint32_t>(digit);
    }
    *argb = text.size() == 7 ? (0xFF000000u | value) : ((value >> 8) | (value << 24));
    return true;
}

class Parser {
public:
    Parser(std::vector<Picture>* pictures, std::string* error)
        : pictures_(pictures), error_(error) {}

    bool Line(int number, const std::string& raw) {
        number_ = number;
        const std::string line = Trim(raw);
        // Rows are tested for first: inside a picture a row may begin with '#' or look like a
        // keyword, and an empty line is a row of the wrong width, not a gap.
        if (inPicture())
            return Row(line);
        if (line.empty() || line[0] == '#')
            return true;
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "palette") {
            inPalette_ = true;
            return true;
        }
        if (word == "picture")
            return StartPicture(words);
        if (inPalette_)
            return PaletteEntry(line);
        return Fail("expected 'palette' or 'picture'");
    }

    bool Finish() {
        if (inPicture())
            return Fail("the last picture has too few rows");
        if (pictures_->empty())
            return Fail("no picture");
        return true;
    }

private:
    bool inPicture() const { return rowsLeft_ > 0; }

    bool Fail(const std::string& what) {
        *error_ = "line " + std::to_string(number_) + ": " + what;
        return false;
    }

    bool PaletteEntry(const std::string& line) {
        const char key = line[0];
        uint32_t argb = 0;
        // The length test comes first because line[1] and substr(2) rely on it.
        if (line.size() < 3 || (line[1] != ' ' && line[1] != '\t') ||
            !ParseColour(Trim(line.substr(2)), &argb))
            return Fail("a palette entry is a character, a space and none, #RRGGBB or #RRGGBBAA");
        // The palette is never cleared, so a character from an earlier palette section cannot be
        // given again in a later one.
        if (palette_.count(key))
            return Fail(std::string("palette character '") + key + "' given twice");
        palette_[key] = argb;
        return true;
    }

    bool StartPicture(std::istringstream& words) {
        Picture picture;
        std::string rest;
        // The extra read must fail: anything after the two numbers is a fault.
        if (!(words >> picture.width >> picture.height) || (words >> rest) || picture.width <= 0 ||
            picture.height <= 0 || picture.width > kMaxSide || picture.height > kMaxSide)
            return Fail("'picture' takes a width and a height from 1 to 1024");
        if (palette_.empty())
            return Fail("the palette must come before the pictures");
        // Colours after a picture need a new "palette" line, though the known ones stay usable.
        inPalette_ = false;
        picture.pixels.reserve(static_cast<size_t>(picture.width) * picture.height);
        pictures_->push_back(std::move(picture));
        rowsLeft_ = pictures_->back().height;
        return true;
    }

    bool Row(const std::string& line) {
        Picture& picture = pictures_->back();
        if (static_cast<int>(line.size()) != picture.width)
            return Fail("a row of " + std::to_string(line.size()) + " pixels in a picture " +
                        std::to_string(picture.width) + " wide");
        // Pixels are appended row after row, so the width check above is what keeps the pixel
        // count equal to width times height.
        for (char c : line) {
            auto colour = palette_.find(c);
            if (colour == palette_.end())
                return Fail(std::string("character '") + c + "' is not in the palette");
            picture.pixels.push_back(colour->second);
        }
        --rowsLeft_;
        return true;
    }

    std::vector<Picture>* pictures_;
    std::string* error_;
    std::map<char, uint32_t> palette_;
    bool inPalette_ = false;
    int rowsLeft_ = 0;
    int number_ = 0;
};

} // namespace

bool ParsePixelMap(const std::string& text, std::vector<Picture>* pictures, std::string* error) {
    // Pictures read before a fault stay in the list, so the result must be checked before they are
    // used.
    pictures->clear();
    Parser parser(pictures, error);
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line))
        if (!parser.Line(++number, line))
            return false;
    return parser.Finish();
}

} // namespace vantor_rc
