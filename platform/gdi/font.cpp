// Face lookup (fontconfig), sizing and glyph rendering (FreeType), with one
// cache of sized fonts and one of glyphs. FreeType faces are not safe to use
// from two threads at once, so one lock guards the whole engine; a cache hit
// costs one hash lookup under it.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_map>

#include "gdi/font.h"
#include "kernel/internal.h"

namespace platform::gdi {
namespace {

// Maps a font request to a sized font and text to rendered glyphs. ResolveFont picks a face,
// measures it and records its state under an id, and LookUpGlyphs uses that id to find the face
// again and to key the glyph cache. A font must therefore come from ResolveFont before glyphs are
// asked for. Sizes share one FreeType face, so the pixel size is set again before each measurement
// or rendering. The helpers expect their caller to hold the engine lock.
constexpr const char* kFallbackFamily = "DejaVu Sans";
constexpr const char* kFallbackFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char16_t kDefaultFace[] = u"Tahoma";
// Negative, so EmSize takes it as an em size of 12 pixels, not as a cell height.
constexpr LONG kDefaultHeight = -12;
// Past this many glyphs the cache starts again: a bound on memory for texts
// in many sizes, far above what a screen's worth of text needs.
constexpr size_t kGlyphCacheLimit = 20000;

// One font file can hold several faces, hence the index beside the name.
struct FaceChoice {
    std::string file;
    int index = 0;
    bool embolden = false;
};

// `face` is borrowed from Engine::faces and may be shared with other sizes. Null means that no
// face was found and its text gets empty glyphs.
struct SizedState {
    FT_Face face = nullptr;
    bool embolden = false;
    bool slant = false;
};

using FontKey = std::tuple<std::string, LONG, LONG, bool>; // face name, height, weight, italic

// `states` only grows, because a font's id is its position there and callers keep ids. Dropping an
// entry would make later ids point at the wrong face.
struct Engine {
    std::mutex lock;
    FT_Library library = nullptr;
    bool fontconfigReady = false;
    std::map<std::pair<std::string, int>, FT_Face> faces;
    std::map<FontKey, std::shared_ptr<SizedFont>> fonts;
    std::vector<SizedState> states; // by SizedFont::id
    std::unordered_map<uint64_t, std::shared_ptr<const Glyph>> glyphs;
    std::shared_ptr<const Glyph> empty = std::make_shared<Glyph>();
};

Engine& TheEngine() {
    static Engine* engine = new Engine; // lives until the process ends
    return *engine;
}

bool Match(Engine& engine, const std::string& family, LONG weight, bool italic,
           FaceChoice* choice) {
    // A failed start is tried again on the next call.
    if (!engine.fontconfigReady)
        engine.fontconfigReady = FcInit();
    if (!engine.fontconfigReady)
        return false;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    // Fontconfig has its own weight scale, so 400 becomes 80 and 700 becomes 200. A request of 0
    // states no preference and counts as normal.
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight ? weight : FW_NORMAL));
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Both substitutions must run before FcFontMatch, which expects a completed pattern. The match
    // is the nearest font, not necessarily the family asked for.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* found = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!found)
        return false;
    FcChar8* file = nullptr;
    const bool ok = FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch;
    if (ok) {
        // The string belongs to `found`, so it is copied before that pattern is destroyed.
        choice->file = reinterpret_cast<const char*>(file);
        FcPatternGetInteger(found, FC_INDEX, 0, &choice->index);
        FcBool embolden = FcFalse;
        FcPatternGetBool(found, FC_EMBOLDEN, 0, &embolden);
        // For a request of 700, a found weight of 80 leads to emboldening, while 200 is already
        // bold enough.
        int foundWeight = FC_WEIGHT_REGULAR;
        FcPatternGetInteger(found, FC_WEIGHT, 0, &foundWeight);
        // A bold request answered with a regular face is emboldened here.
        choice->embolden = embolden || (weight >= FW_SEMIBOLD && foundWeight < FC_WEIGHT_DEMIBOLD);
    }
    FcPatternDestroy(found);
    return ok;
}

FT_Face OpenFace(Engine& engine, const FaceChoice& choice) {
    // Only faces that opened are remembered, so a failed file is tried again next time.
    auto key = std::make_pair(choice.file, choice.index);
    auto known = engine.faces.find(key);
    if (known != engine.faces.end())
        return known->second;
    if (!engine.library && FT_Init_FreeType(&engine.library) != 0)
        return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Face(engine.library, choice.file.c_str(), choice.index, &face) != 0)
        return nullptr;
    // Sizing divides by units_per_EM, which has a meaning only for scalable faces. The rejected
    // face is closed because no cache entry will own it.
    if (!FT_IS_SCALABLE(face)) {
        FT_Done_Face(face);
        return nullptr;
    }
    engine.faces.emplace(key, face);
    return face;
}

// The requested face, else DejaVu Sans by name, else by its usual file.
SizedState FindFace(Engine& engine, const std::string& family, LONG weight, bool italic) {
    SizedState state;
    FaceChoice choice;
    for (const std::string& name : {family, std::string(kFallbackFamily)}) {
        if (Match(engine, name, weight, italic, &choice) && (state.face = OpenFace(engine, choice)))
            break;
    }
    if (!state.face) {
        // The fallback file is a regular face, so a bold request has to be emboldened.
        choice = FaceChoice{kFallbackFile, 0, weight >= FW_SEMIBOLD};
        state.face = OpenFace(engine, choice);
    }
    state.embolden = choice.embolden;
    // An upright face that answers an italic request is slanted when its glyphs are rendered.
    state.slant = italic && state.face && !(state.face->style_flags & FT_STYLE_FLAG_ITALIC);
    return state;
}

int EmSize(FT_Face face, LONG height) {
    if (height == 0)
        height = kDefaultHeight;
    if (height < 0)
        return static_cast<int>(-height);
    // A positive height is the cell: ascender plus descender.
    const int cell = face->ascender - face->descender;
    if (cell <= 0)
        return static_cast<int>(height);
    // With 2048 units per em, ascender 1900 and descender -500, the cell is 2400 units. A height
    // of 16 then gives 16 * 2048 / 2400 = 13.65, rounded to an em of 14.
    return std::max(1, static_cast<int>(std::lround(double(height) * face->units_per_EM / cell)));
}

void Measure(const SizedState& state, SizedFont* font) {
    FT_Face face = state.face;
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(font->pixelSize));
    const FT_Size_Metrics& m = face->size->metrics;
    // FreeType metrics are in 64ths of a pixel. Adding 63 rounds up so that no row is cut off: 705
    // becomes 768 >> 6 = 12. The descender is negative below the baseline, so it is negated first.
    font->ascent = static_cast<int>((m.ascender + 63) >> 6);
    font->descent = static_cast<int>((-m.descender + 63) >> 6);
    font->height = font->ascent + font->descent;
    font->maxWidth = static_cast<int>((m.max_advance + 63) >> 6);
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // The average is in font units: 1038 at 12 pixels and 2048 units per em gives 6. Without a
    // usable table entry, half the em stands in.
    if (os2 && os2->xAvgCharWidth > 0)
        font->averageWidth = static_cast<int>(
            std::lround(double(os2->xAvgCharWidth) * font->pixelSize / face->units_per_EM));
    else
        font->averageWidth = std::max(1, font->pixelSize / 2);
}

// Never returns null. A failure yields a glyph without coverage, which the caller caches like any
// other.
std::shared_ptr<const Glyph> Render(const SizedState& state, int pixelSize, uint32_t codePoint) {
    FT_Face face = state.face;
    auto glyph = std::make_shared<Glyph>();
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) != 0)
        return glyph;
    // A character the face lacks gives index 0, which draws the face's missing-glyph shape.
    const FT_UInt index = FT_Get_Char_Index(face, codePoint);
    // Embedded bitmaps are skipped because slanting works on outlines.
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0)
        return glyph;
    FT_GlyphSlot slot = face->glyph;
    if (state.embolden)
        FT_GlyphSlot_Embolden(slot);
    if (state.slant)
        FT_GlyphSlot_Oblique(slot);
    // Read after emboldening, which can widen the advance, and before rendering, so a glyph that
    // fails to render still moves the pen. Adding 32 rounds to the nearest pixel: 437 becomes 7.
    glyph->advance = static_cast<int>((slot->advance.x + 32) >> 6);
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
        return glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    glyph->width = static_cast<int>(bitmap.width);
    glyph->height = static_cast<int>(bitmap.rows);
    glyph->left = slot->bitmap_left;
    glyph->top = slot->bitmap_top;
    // Rounds the row length up to a multiple of kGlyphPitch. If that were 8, a width of 9 would
    // take 16 bytes, with the padding left at zero.
    glyph->pitch = (glyph->width + kGlyphPitch - 1) / kGlyphPitch * kGlyphPitch;
    glyph->coverage.assign(static_cast<size_t>(glyph->pitch) * glyph->height, 0);
    for (int y = 0; y < glyph->height; ++y) {
        // The slot is overwritten by the next load, so its rows are copied out. Its own pitch may
        // differ from the width and can be negative.
        const unsigned char* row = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
        std::copy(row, row + glyph->width, glyph->coverage.begin() + y * glyph->pitch);
    }
    return glyph;
}

std::string FaceName(const LOGFONTW& font) {
    const WCHAR* name = font.lfFaceName[0] ? font.lfFaceName : kDefaultFace;
    // A name that fills the whole array has no terminator, so the search stops at LF_FACESIZE.
    std::u16string bounded(name, std::find(name, name + LF_FACESIZE, u'\0'));
    return Utf16ToUtf8(bounded.c_str());
}

bool IsHighSurrogate(WCHAR c) {
    return c >= 0xD800 && c < 0xDC00;
}
bool IsLowSurrogate(WCHAR c) {
    return c >= 0xDC00 && c < 0xE000;
}

} // namespace

std::shared_ptr<const SizedFont> ResolveFont(const LOGFONTW& request) {
    Engine& engine = TheEngine();
    const bool italic = request.lfItalic != 0;
    // The key holds the raw request, so heights 0 and -12 get separate entries although both give
    // the same size.
    FontKey key{FaceName(request), request.lfHeight, request.lfWeight, italic};
    std::lock_guard guard(engine.lock);
    auto known = engine.fonts.find(key);
    if (known != engine.fonts.end())
        return known->second;
    SizedState state = FindFace(engine, std::get<0>(key), request.lfWeight, italic);
    auto font = std::make_shared<SizedFont>();
    // The id is the index that push_back fills below, which holds only because the lock covers
    // both steps.
    font->id = static_cast<int>(engine.states.size());
    font->weight = request.lfWeight ? request.lfWeight : FW_NORMAL;
    font->italic = italic;
    if (state.face) {
        font->pixelSize = EmSize(state.face, request.lfHeight);
        Measure(state, font.get());
    } else {
        // The font is still cached without a face, so the message appears once for each distinct
        // request.
        std::fprintf(stderr, "gdi: no usable font face found; text is not drawn\n");
    }
    engine.states.push_back(state);
    engine.fonts.emplace(key, font);
    return font;
}

// Gives one glyph for each UTF-16 unit, so positions in `glyphs` match those in `text`.
void LookUpGlyphs(const SizedFont& font, const WCHAR* text, int count,
                  std::vector<std::shared_ptr<const Glyph>>* glyphs) {
    Engine& engine = TheEngine();
    glyphs->clear();
    glyphs->reserve(static_cast<size_t>(count));
    std::lock_guard guard(engine.lock);
    // The reference stays valid because ResolveFont cannot grow `states` while the lock is held.
    const SizedState& state = engine.states[static_cast<size_t>(font.id)];
    for (int i = 0; i < count; ++i) {
        uint32_t codePoint = text[i];
        // A pair is drawn at its first unit: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        // The second unit becomes 0 and gets the empty glyph, so the pair is not drawn twice.
        if (IsHighSurrogate(text[i]) && i + 1 < count && IsLowSurrogate(text[i + 1]))
            codePoint = 0x10000 + ((text[i] - 0xD800u) << 10) + (text[i + 1] - 0xDC00u);
        else if (IsLowSurrogate(text[i]) && i > 0 && IsHighSurrogate(text[i - 1]))
            codePoint = 0;
        if (codePoint < 0x20 || !state.face) {
            glyphs->push_back(engine.empty);
            continue;
        }
        // The font id fills the upper half: id 3 with code point 0x41 gives 0x0000000300000041.
        const uint64_t key = (uint64_t(uint32_t(font.id)) << 32) | codePoint;
        auto cached = engine.glyphs.find(key);
        if (cached != engine.glyphs.end()) {
            glyphs->push_back(cached->second);
            continue;
        }
        // Glyphs already handed out survive this, since their holders share ownership.
        if (engine.glyphs.size() >= kGlyphCacheLimit)
            engine.glyphs.clear();
        auto glyph = Render(state, font.pixelSize, codePoint);
        engine.glyphs.emplace(key, glyph);
        glyphs->push_back(std::move(glyph));
    }
}

} // namespace platform::gdi
