// Faces, sizes, shaping and the caches behind the text calls. Faces are
// found through fontconfig, and through it too a face for each character
// the chosen one lacks; FriBidi orders right-to-left text, HarfBuzz shapes
// each run, and FreeType draws the glyphs as 8-bit coverage (grey-scale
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

// One glyph of a shaped line.
struct PlacedGlyph {
    std::shared_ptr<const Glyph> glyph;
    int x = 0;       // the glyph's origin on the baseline, from the line's left end
    int y = 0;       // how far above the baseline that origin is
    int advance = 0; // how far it moves the pen
    int cluster = 0; // the first UTF-16 unit of the text it draws
};

// A line as it is drawn: its glyphs from left to right, each character in
// the font that has it, right-to-left runs turned round. Control characters
// (tabs included) have no glyph of their own: a placeholder of no width.
struct ShapedLine {
    std::vector<PlacedGlyph> glyphs;
    // For each UTF-16 unit, in the text's order: its width (a cluster's
    // whole width on its first unit, 0 on the others), and the sum of the
    // widths before it (count + 1 entries, the last one the line's width).
    std::vector<int> advances;
    std::vector<int> offsets;
    // For each unit and one past the last: 1 where a cluster (what is cut
    // or measured as one) starts.
    std::vector<uint8_t> clusterStarts;
    bool leftToRight = true; // no right-to-left run: a unit's offset is where it is drawn

    int Width() const { return offsets.back(); }
};

// Starts fontconfig on a thread of its own, so that it is ready, or nearly,
// when the first font is resolved. Once is enough; later calls do nothing.
void StartFonts();
// Whether fontconfig's start has ended, so that text is drawn without
// waiting for it (starting it if need be); WaitForFonts waits until it has.
bool FontsReady();
void WaitForFonts();

// The sized font for `font` (the same object for equal requests).
std::shared_ptr<const SizedFont> ResolveFont(const LOGFONTW& font);

// `count` UTF-16 units shaped as one line in `font` and the faces that
// stand in for it; kept for the next line with the same text.
std::shared_ptr<const ShapedLine> ShapeLine(const SizedFont& font, const WCHAR* text, int count);

} // namespace platform::gdi
