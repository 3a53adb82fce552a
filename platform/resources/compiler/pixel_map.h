// Pixel maps: the text form of the project's icon and bitmap art. A file
// holds one palette and any number of pictures, each of its own size:
//
//   # a comment
//   palette
//   . none             one character a colour: none, #RRGGBB or #RRGGBBAA
//   k #000000
//   picture 16 16      width and height
//   ................   one row a line, one palette character a pixel
//
// Outside pictures '#' starts a comment; inside one every line is a row, so
// neither '#' nor a space can be a palette character. Pictures are kept as
// straight-alpha pixels 0xAARRGGBB, top row first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantor_rc {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

// Reads the pictures of `text`; on a fault returns false and sets `error`
// to "line N: what is wrong".
bool ParsePixelMap(const std::string& text, std::vector<Picture>* pictures, std::string* error);

} // namespace vantor_rc
