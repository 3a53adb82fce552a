// Faces, sizes and the glyph cache behind the text calls. Faces are found
// through fontconfig and drawn with FreeType as 8-bit coverage (grey-scale
// anti-aliasing). Everything here is safe to call from several threads.
#pragma once

#include <memory>
#include <vector>

#include "platform/gdi.h"

namespace platform::gdi {

// One rendered character. `left` and `top` place the coverage box from the
// pen position on the baseline (top: rows above the baseline).
struct Glyph {
    int width = 0;
    int height = 0;
    int left = 0;
    int top = 0;
    int advance = 0;
    int pitch = 0; // bytes a coverage row: width rounded up to kGlyphPitch, zeros after it
    std::vector<uint8_t> coverage; // pitch x height, 0 = none, 255 = full
};
// Coverage rows are padded to this, so that text drawing can add whole
// chunks of a row at a time.
constexpr int kGlyphPitch = 16;

// A face at one pixel size and weight: what a LOGFONTW comes to (its
// underline and strike-out are drawn by the text calls, from the LOGFONTW).
struct SizedFont {
    int id = 0;        // key of its glyphs in the cache
    int pixelSize = 0; // the em size
    int ascent = 0;
    int descent = 0;
    int height = 0; // ascent + descent: the cell height
    int averageWidth = 0;
    int maxWidth = 0;
    LONG weight = FW_NORMAL;
    bool italic = false;
};

// The sized font for `font` (the same object for equal requests).
std::shared_ptr<const SizedFont> ResolveFont(const LOGFONTW& font);

// The glyphs of `count` UTF-16 units, one per unit; the second unit of a
// surrogate pair gets an empty glyph, the first the whole character.
void LookUpGlyphs(const SizedFont& font, const WCHAR* text, int count,
                  std::vector<std::shared_ptr<const Glyph>>* glyphs);

} // namespace platform::gdi
