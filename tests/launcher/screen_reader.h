// What the person sees: which theme picture shows at a place of the screen,
// and what the rows of a list on a screen say.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <platform/types.h>

class ScreenReader {
public:
    // Pictures come from the theme folder `themeFolder` (a Linux path).
    explicit ScreenReader(std::string themeFolder);

    // The share of the opaque pixels of picture `name` (its file name
    // without ".png"; its top-left colour is the transparent one) that the
    // screen shows in their colour when the picture is drawn at (x, y),
    // leaving out those under `covered`.
    double PictureShare(const std::string& name, int x, int y, const RECT& covered = {}) const;
    // Of `candidates`, the picture that shows at (x, y); empty when none
    // shows whole.
    std::string PictureAt(const std::vector<std::string>& candidates, int x, int y,
                          const RECT& covered = {}) const;

    // The texts of the rows of list view `id` in the component window
    // titled `title`, `columns` columns a row, top row first.
    static std::vector<std::vector<std::u16string>> ListRows(const std::u16string& title, int id,
                                                             int columns);

private:
    // A picture's pixels as the 16-bit screen stores them.
    struct Picture {
        int width = 0, height = 0;
        std::vector<uint16_t> pixels;
    };
    const Picture& Load(const std::string& name) const;

    std::string m_themeFolder;
    mutable std::map<std::string, Picture> m_pictures;
};
