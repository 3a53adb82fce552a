// Face lookup (fontconfig), sizing, shaping (FriBidi and HarfBuzz) and glyph
// rendering (FreeType), with caches of sized fonts, of the faces that stand
// in for characters a font lacks, of shaped lines and of glyphs. FreeType
// faces are not safe to use from two threads at once, so one lock guards the
// whole engine; a line shaped before costs one hash lookup under it.
#include <fontconfig/fontconfig.h>
#include <fribidi.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "gdi/font.h"
#include "kernel/internal.h"

namespace platform::gdi {
namespace {

constexpr const char* kFallbackFamily = "DejaVu Sans";
constexpr const char* kFallbackFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char16_t kDefaultFace[] = u"Tahoma";
constexpr LONG kDefaultHeight = -12;
// Past this many glyphs, or shaped lines, a cache starts again: a bound on
// memory for texts in many sizes, far above what a screen's worth needs.
constexpr size_t kGlyphCacheLimit = 20000;
constexpr size_t kLineCacheLimit = 4000;
constexpr int kLongestCachedLine = 1024;      // units; longer texts are not lines on a screen
constexpr size_t kFallbackCacheLimit = 65536; // code points looked up
// Faces one sized font may draw with, its own included.
constexpr size_t kMaxFaces = 64;
constexpr uint32_t kReplacement = 0xFFFD;

// One font file can hold several faces, hence the index beside the name.
struct FaceChoice {
    std::string file;
    int index = 0;
    bool embolden = false;
};

// A face at the size of one sized font: the font's own, or one that stands
// in for characters it lacks.
struct SizedFace {
    FT_Face face = nullptr;
    bool embolden = false;
    bool slant = false;
    FT_Pos extraAdvance = 0; // 26.6 pixels that emboldening adds to an advance
    hb_font_t* shaper = nullptr;
};

struct SizedState {
    int pixelSize = 0;
    bool bold = false;
    bool italic = false;
    std::vector<SizedFace> faces; // the font's own face first; empty: none found
};

// A face fontconfig gave for a character that some font lacked.
struct Fallback {
    FT_Face face = nullptr;
    bool bold = false;
    bool embolden = false;
};

using FontKey = std::tuple<std::string, LONG, LONG, bool>; // face name, height, weight, italic
using FaceKey = std::tuple<std::string, LONG, bool>;       // face name, weight, italic

// The face fontconfig chose for a name, weight and slant, at any size.
struct FoundFace {
    FT_Face face = nullptr;
    bool embolden = false;
};

struct Engine {
    std::mutex lock;
    bool heldAtExit = false;
    FT_Library library = nullptr;
    std::map<std::pair<std::string, int>, FT_Face> faces;
    std::map<FontKey, std::shared_ptr<SizedFont>> fonts;
    std::map<FaceKey, FoundFace> found; // a match costs fontconfig's substitutions each time
    std::vector<SizedState> states;     // by SizedFont::id
    std::vector<Fallback> fallbacks;
    std::unordered_map<uint64_t, int> fallbackFor; // code point and boldness: index, -1 for none
    std::unordered_map<std::u16string, std::shared_ptr<const ShapedLine>> lines;
    std::unordered_map<uint64_t, std::shared_ptr<const Glyph>> glyphs;
    std::shared_ptr<const Glyph> empty = std::make_shared<Glyph>();
    hb_buffer_t* buffer = hb_buffer_create();
};

Engine& TheEngine() {
    static Engine* engine = new Engine; // lives until the process ends
    return *engine;
}

// fontconfig's start (reading its configuration and the caches of every
// font folder) is some millions of instructions: it runs once, on a thread
// of its own, from the first call here. The program's start makes that call
// before it loads its plug-ins, so the two overlap; a face lookup waits for
// it only if it is not done yet.
const std::shared_future<bool>& FontconfigStart() {
    // Never destroyed, and its thread is not joined: a program that ends
    // while fontconfig is starting does not wait for it.
    static const std::shared_future<bool>* started = [] {
        std::promise<bool> promise;
        auto* future = new std::shared_future<bool>(promise.get_future().share());
        std::thread([promise = std::move(promise)]() mutable {
            promise.set_value(FcInit() == FcTrue);
        }).detach();
        return future;
    }();
    return *started;
}

// ------------------------------------------------------------ faces
FcPattern* Request(LONG weight, bool italic) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight ? weight : FW_NORMAL));
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    return pattern;
}

// The best face for `pattern` (which it takes), as fontconfig ranks them.
bool Resolve(FcPattern* pattern, LONG weight, FaceChoice* choice) {
    if (!FontconfigStart().get()) {
        FcPatternDestroy(pattern);
        return false;
    }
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
        choice->file = reinterpret_cast<const char*>(file);
        FcPatternGetInteger(found, FC_INDEX, 0, &choice->index);
        FcBool embolden = FcFalse;
        FcPatternGetBool(found, FC_EMBOLDEN, 0, &embolden);
        int foundWeight = FC_WEIGHT_REGULAR;
        FcPatternGetInteger(found, FC_WEIGHT, 0, &foundWeight);
        // A bold request answered with a regular face is emboldened here.
        choice->embolden = embolden || (weight >= FW_SEMIBOLD && foundWeight < FC_WEIGHT_DEMIBOLD);
    }
    FcPatternDestroy(found);
    return ok;
}

bool Match(const std::string& family, LONG weight, bool italic, FaceChoice* choice) {
    FcPattern* pattern = Request(weight, italic);
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    return Resolve(pattern, weight, choice);
}

// A face that has `codePoint`, outline faces first: colour emoji faces are
// bitmaps that are not drawn here, so emoji come from a monochrome face.
bool MatchCharacter(uint32_t codePoint, LONG weight, FaceChoice* choice) {
    FcPattern* pattern = Request(weight, false);
    FcCharSet* characters = FcCharSetCreate();
    FcCharSetAddChar(characters, codePoint);
    FcPatternAddCharSet(pattern, FC_CHARSET, characters);
    FcCharSetDestroy(characters);
    FcPatternAddBool(pattern, FC_COLOR, FcFalse);
    return Resolve(pattern, weight, choice);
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

SizedFace MakeSizedFace(FT_Face face, int pixelSize, bool embolden, bool italic) {
    SizedFace sized;
    sized.face = face;
    sized.embolden = embolden;
    sized.slant = italic && !(face->style_flags & FT_STYLE_FLAG_ITALIC);
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize));
    if (embolden)
        sized.extraAdvance = FT_MulFix(face->units_per_EM, face->size->metrics.y_scale) / 24;
    sized.shaper = hb_ft_font_create_referenced(face);
    // The advances the shaper gives are those of the glyphs as drawn.
    hb_ft_font_set_load_flags(sized.shaper, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP);
    return sized;
}

// The requested face, else DejaVu Sans by name, else by its usual file.
FT_Face FindFace(Engine& engine, const std::string& family, LONG weight, bool italic,
                 bool* embolden) {
    FT_Face face = nullptr;
    FaceChoice choice;
    for (const std::string& name : {family, std::string(kFallbackFamily)}) {
        if (Match(name, weight, italic, &choice) && (face = OpenFace(engine, choice)))
            break;
    }
    if (!face) {
        choice = FaceChoice{kFallbackFile, 0, weight >= FW_SEMIBOLD};
        face = OpenFace(engine, choice);
    }
    *embolden = choice.embolden;
    return face;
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

void Measure(FT_Face face, SizedFont* font) {
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(font->pixelSize));
    const FT_Size_Metrics& m = face->size->metrics;
    font->ascent = static_cast<int>((m.ascender + 63) >> 6);
    font->descent = static_cast<int>((-m.descender + 63) >> 6);
    font->height = font->ascent + font->descent;
    font->maxWidth = static_cast<int>((m.max_advance + 63) >> 6);
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 && os2->xAvgCharWidth > 0)
        font->averageWidth = static_cast<int>(
            std::lround(double(os2->xAvgCharWidth) * font->pixelSize / face->units_per_EM));
    else
        font->averageWidth = std::max(1, font->pixelSize / 2);
}

std::string FaceName(const LOGFONTW& font) {
    const WCHAR* name = font.lfFaceName[0] ? font.lfFaceName : kDefaultFace;
    // A name that fills the whole array has no terminator, so the search stops at LF_FACESIZE.
    std::u16string bounded(name, std::find(name, name + LF_FACESIZE, u'\0'));
    return Utf16ToUtf8(bounded.c_str());
}

// ------------------------------------------------------------ fallback faces
bool Has(FT_Face face, uint32_t codePoint) {
    return FT_Get_Char_Index(face, codePoint) != 0;
}

// The index in engine.fallbacks of a face that has `codePoint`: one found
// before if it has it, else fontconfig's choice; -1 when no face has it.
int FallbackFor(Engine& engine, uint32_t codePoint, bool bold) {
    const uint64_t key = codePoint | (uint64_t(bold) << 32);
    auto known = engine.fallbackFor.find(key);
    if (known != engine.fallbackFor.end())
        return known->second;
    int found = -1;
    for (size_t i = 0; i < engine.fallbacks.size() && found < 0; ++i)
        if (engine.fallbacks[i].bold == bold && Has(engine.fallbacks[i].face, codePoint))
            found = static_cast<int>(i);
    FaceChoice choice;
    FT_Face face = nullptr;
    if (found < 0 && MatchCharacter(codePoint, bold ? FW_BOLD : FW_NORMAL, &choice) &&
        (face = OpenFace(engine, choice)) && Has(face, codePoint)) {
        found = static_cast<int>(engine.fallbacks.size());
        engine.fallbacks.push_back(Fallback{face, bold, choice.embolden});
    }
    if (engine.fallbackFor.size() >= kFallbackCacheLimit)
        engine.fallbackFor.clear();
    engine.fallbackFor.emplace(key, found);
    return found;
}

// The slot of `fallback` among the faces of `state`, added when new.
size_t SlotFor(SizedState& state, const Fallback& fallback) {
    for (size_t slot = 1; slot < state.faces.size(); ++slot)
        if (state.faces[slot].face == fallback.face)
            return slot;
    if (state.faces.size() >= kMaxFaces)
        return 0;
    state.faces.push_back(
        MakeSizedFace(fallback.face, state.pixelSize, fallback.embolden, state.italic));
    return state.faces.size() - 1;
}

bool IsMark(uint32_t codePoint) {
    switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), codePoint)) {
    case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_FORMAT:
        return true;
    default:
        return codePoint >= 0xFE00 && codePoint <= 0xFE0F; // variation selectors
    }
}

// Marks and joiners stay in their base's face when it has them; a character
// the font lacks is drawn in the face that drew the one before, if that has
// it, else in a fallback face; one that no face has is the font's own
// missing glyph.
size_t FaceOf(Engine& engine, SizedState& state, uint32_t codePoint, size_t previous) {
    if (codePoint < 0x20)
        return previous;
    const bool mark = IsMark(codePoint);
    if (mark && Has(state.faces[previous].face, codePoint))
        return previous;
    if (Has(state.faces[0].face, codePoint))
        return 0;
    if (previous != 0 && Has(state.faces[previous].face, codePoint))
        return previous;
    const int fallback = FallbackFor(engine, codePoint, state.bold);
    return fallback < 0 ? 0 : SlotFor(state, engine.fallbacks[size_t(fallback)]);
}

// ------------------------------------------------------------ glyphs
std::shared_ptr<const Glyph> Render(const SizedFace& sized, int pixelSize, FT_UInt index) {
    FT_Face face = sized.face;
    auto glyph = std::make_shared<Glyph>();
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) != 0)
        return glyph;
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0)
        return glyph;
    FT_GlyphSlot slot = face->glyph;
    if (sized.embolden)
        FT_GlyphSlot_Embolden(slot);
    if (sized.slant)
        FT_GlyphSlot_Oblique(slot);
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
        return glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    glyph->width = static_cast<int>(bitmap.width);
    glyph->height = static_cast<int>(bitmap.rows);
    glyph->left = slot->bitmap_left;
    glyph->top = slot->bitmap_top;
    glyph->pitch = (glyph->width + kGlyphPitch - 1) / kGlyphPitch * kGlyphPitch;
    glyph->coverage.assign(static_cast<size_t>(glyph->pitch) * glyph->height, 0);
    for (int y = 0; y < glyph->height; ++y) {
        const unsigned char* row = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
        std::copy(row, row + glyph->width, glyph->coverage.begin() + y * glyph->pitch);
    }
    return glyph;
}

std::shared_ptr<const Glyph> GlyphOf(Engine& engine, int fontId, const SizedState& state,
                                     size_t slot, FT_UInt index) {
    const uint64_t key = (uint64_t(uint32_t(fontId)) << 40) | (uint64_t(slot) << 32) | index;
    auto cached = engine.glyphs.find(key);
    if (cached != engine.glyphs.end())
        return cached->second;
    if (engine.glyphs.size() >= kGlyphCacheLimit)
        engine.glyphs.clear();
    auto glyph = Render(state.faces[slot], state.pixelSize, index);
    engine.glyphs.emplace(key, glyph);
    return glyph;
}

// ------------------------------------------------------------ shaping
struct Character {
    uint32_t codePoint = 0;
    int unit = 0; // where it starts in the text
};

std::vector<Character> Decode(const WCHAR* text, int count) {
    std::vector<Character> characters;
    characters.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const uint32_t c = text[i];
        Character character{c, i};
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            character.codePoint = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            character.codePoint = kReplacement; // half a pair
        }
        characters.push_back(character);
    }
    return characters;
}

// The embedding level of each character, the paragraph's direction taken
// from its first strong character. Text with nothing that reads right to
// left is all level 0, without asking FriBidi.
std::vector<FriBidiLevel> Levels(const std::vector<Character>& characters) {
    const auto n = static_cast<FriBidiStrIndex>(characters.size());
    std::vector<FriBidiLevel> levels(characters.size(), 0);
    std::vector<FriBidiChar> codePoints(characters.size());
    std::vector<FriBidiCharType> types(characters.size());
    bool rightToLeft = false;
    for (size_t i = 0; i < characters.size(); ++i) {
        codePoints[i] = characters[i].codePoint;
        types[i] = fribidi_get_bidi_type(codePoints[i]);
        rightToLeft = rightToLeft || FRIBIDI_IS_RTL(types[i]) || FRIBIDI_IS_ARABIC(types[i]) ||
                      FRIBIDI_IS_EXPLICIT(types[i]) || FRIBIDI_IS_ISOLATE(types[i]);
    }
    if (!rightToLeft)
        return levels;
    std::vector<FriBidiBracketType> brackets(characters.size());
    fribidi_get_bracket_types(codePoints.data(), n, types.data(), brackets.data());
    FriBidiParType direction = FRIBIDI_PAR_ON;
    if (!fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &direction,
                                             levels.data()))
        std::fill(levels.begin(), levels.end(), 0);
    return levels;
}

// Each character's script; those common to scripts (spaces, digits,
// punctuation, marks) take their neighbour's, so that runs stay whole.
std::vector<hb_script_t> Scripts(const std::vector<Character>& characters) {
    hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
    std::vector<hb_script_t> scripts(characters.size(), HB_SCRIPT_INVALID);
    hb_script_t last = HB_SCRIPT_INVALID;
    for (size_t i = 0; i < characters.size(); ++i) {
        const hb_script_t script = hb_unicode_script(unicode, characters[i].codePoint);
        if (script != HB_SCRIPT_COMMON && script != HB_SCRIPT_INHERITED &&
            script != HB_SCRIPT_UNKNOWN)
            last = script;
        scripts[i] = last;
    }
    const auto first = std::find_if(scripts.begin(), scripts.end(),
                                    [](hb_script_t s) { return s != HB_SCRIPT_INVALID; });
    std::fill(scripts.begin(), first, first == scripts.end() ? HB_SCRIPT_COMMON : *first);
    return scripts;
}

// A stretch of text in one face, one script and one direction.
struct Run {
    int start = 0; // units
    int end = 0;
    FriBidiLevel level = 0;
    size_t face = 0;
    hb_script_t script = HB_SCRIPT_COMMON;
};

std::vector<Run> Itemise(Engine& engine, SizedState& state, const std::vector<Character>& chars,
                         int count) {
    const std::vector<FriBidiLevel> levels = Levels(chars);
    const std::vector<hb_script_t> scripts = Scripts(chars);
    std::vector<Run> runs;
    size_t face = 0;
    for (size_t i = 0; i < chars.size(); ++i) {
        face = FaceOf(engine, state, chars[i].codePoint, face);
        const bool same = !runs.empty() && runs.back().level == levels[i] &&
                          runs.back().face == face && runs.back().script == scripts[i];
        if (!same)
            runs.push_back(Run{chars[i].unit, 0, levels[i], face, scripts[i]});
        runs.back().end = i + 1 < chars.size() ? chars[i + 1].unit : count;
    }
    return runs;
}

// Runs in the order they are drawn: from the highest level down to the
// lowest odd one (one above the lowest level when that is even), every
// stretch of runs at that level or above is reversed.
void ToVisualOrder(std::vector<Run>* runs) {
    // FriBidi's level is a signed char: the bounds are ints, or 255 would
    // start below every level.
    int highest = 0, lowest = 255;
    for (const Run& run : *runs) {
        highest = std::max(highest, int(run.level));
        lowest = std::min(lowest, int(run.level));
    }
    const int lowestOdd = lowest | 1;
    for (int level = highest; level >= lowestOdd; --level) {
        for (auto it = runs->begin(); it != runs->end();) {
            if (it->level < level) {
                ++it;
                continue;
            }
            auto end = std::find_if(it, runs->end(), [&](const Run& r) { return r.level < level; });
            std::reverse(it, end);
            it = end;
        }
    }
}

void ShapeRun(Engine& engine, int fontId, const SizedState& state, const WCHAR* text, int count,
              const Run& run, FT_Pos* pen, std::vector<FT_Pos>* advances, ShapedLine* line) {
    const SizedFace& sized = state.faces[run.face];
    hb_buffer_t* buffer = engine.buffer;
    hb_buffer_clear_contents(buffer);
    // The whole text goes in as context, so that letters join across runs.
    hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text), count,
                        static_cast<unsigned>(run.start), run.end - run.start);
    hb_buffer_set_direction(buffer, run.level & 1 ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer, run.script);
    hb_buffer_set_language(buffer, hb_language_get_default());
    // Every size of a face shares its FT_Face, whose size the shaper reads.
    FT_Set_Pixel_Sizes(sized.face, 0, static_cast<FT_UInt>(state.pixelSize));
    hb_shape(sized.shaper, buffer, nullptr, 0);
    unsigned glyphCount = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &glyphCount);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &glyphCount);
    for (unsigned g = 0; g < glyphCount; ++g) {
        const int cluster = static_cast<int>(infos[g].cluster);
        const bool control = text[cluster] < 0x20;
        FT_Pos advance = control ? 0 : positions[g].x_advance;
        if (advance != 0)
            advance += sized.extraAdvance;
        PlacedGlyph placed;
        placed.glyph =
            control ? engine.empty : GlyphOf(engine, fontId, state, run.face, infos[g].codepoint);
        placed.x = static_cast<int>((*pen + positions[g].x_offset + 32) >> 6);
        placed.y = static_cast<int>((positions[g].y_offset + 32) >> 6);
        placed.advance =
            static_cast<int>((*pen + advance + 32) >> 6) - static_cast<int>((*pen + 32) >> 6);
        placed.cluster = cluster;
        line->glyphs.push_back(std::move(placed));
        (*advances)[static_cast<size_t>(cluster)] += advance;
        *pen += advance;
    }
}

// HarfBuzz frees its languages and shapers in exit handlers it registers
// while it shapes for the first time. Registered after those, so run before
// them, this one takes the engine's lock for good: a thread that draws text
// while the program ends (the shell's clock, a window's painting) stops at
// the lock instead of shaping with freed memory. Called under the lock.
void HoldAtExit(Engine& engine) {
    if (std::exchange(engine.heldAtExit, true))
        return;
    std::atexit([] { TheEngine().lock.lock(); });
}

std::shared_ptr<ShapedLine> Shape(Engine& engine, int fontId, SizedState& state, const WCHAR* text,
                                  int count) {
    auto line = std::make_shared<ShapedLine>();
    const auto n = static_cast<size_t>(count);
    line->offsets.assign(n + 1, 0);
    line->advances.assign(n, 0);
    line->clusterStarts.assign(n + 1, 0);
    line->clusterStarts[n] = 1;
    if (state.faces.empty())
        return line;
    std::vector<Run> runs = Itemise(engine, state, Decode(text, count), count);
    for (const Run& run : runs)
        line->leftToRight = line->leftToRight && !(run.level & 1);
    ToVisualOrder(&runs);
    std::vector<FT_Pos> advances(n, 0);
    FT_Pos pen = 0;
    for (const Run& run : runs)
        ShapeRun(engine, fontId, state, text, count, run, &pen, &advances, line.get());
    HoldAtExit(engine);
    FT_Pos sum = 0;
    for (size_t i = 0; i < n; ++i) {
        sum += advances[i];
        line->offsets[i + 1] = static_cast<int>((sum + 32) >> 6);
        line->advances[i] = line->offsets[i + 1] - line->offsets[i];
    }
    for (const PlacedGlyph& glyph : line->glyphs)
        line->clusterStarts[static_cast<size_t>(glyph.cluster)] = 1;
    return line;
}

} // namespace

void StartFonts() {
    FontconfigStart();
}

bool FontsReady() {
    return FontconfigStart().wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

void WaitForFonts() {
    FontconfigStart().wait();
}

std::shared_ptr<const SizedFont> ResolveFont(const LOGFONTW& request) {
    Engine& engine = TheEngine();
    const bool italic = request.lfItalic != 0;
    FontKey key{FaceName(request), request.lfHeight, request.lfWeight, italic};
    std::lock_guard guard(engine.lock);
    auto known = engine.fonts.find(key);
    if (known != engine.fonts.end())
        return known->second;
    auto [chosen, added] =
        engine.found.try_emplace(FaceKey{std::get<0>(key), request.lfWeight, italic});
    if (added)
        chosen->second.face =
            FindFace(engine, std::get<0>(key), request.lfWeight, italic, &chosen->second.embolden);
    FT_Face face = chosen->second.face;
    const bool embolden = chosen->second.embolden;
    auto font = std::make_shared<SizedFont>();
    font->id = static_cast<int>(engine.states.size());
    font->weight = request.lfWeight ? request.lfWeight : FW_NORMAL;
    font->italic = italic;
    SizedState state;
    state.bold = font->weight >= FW_SEMIBOLD;
    state.italic = italic;
    if (face) {
        font->pixelSize = EmSize(face, request.lfHeight);
        state.pixelSize = font->pixelSize;
        Measure(face, font.get());
        state.faces.push_back(MakeSizedFace(face, font->pixelSize, embolden, italic));
    } else {
        std::fprintf(stderr, "gdi: no usable font face found; text is not drawn\n");
    }
    engine.states.push_back(std::move(state));
    engine.fonts.emplace(key, font);
    return font;
}

std::shared_ptr<const ShapedLine> ShapeLine(const SizedFont& font, const WCHAR* text, int count) {
    Engine& engine = TheEngine();
    if (count > kLongestCachedLine) {
        std::lock_guard guard(engine.lock);
        return Shape(engine, font.id, engine.states[static_cast<size_t>(font.id)], text, count);
    }
    std::u16string key;
    key.reserve(static_cast<size_t>(count) + 2);
    key.push_back(static_cast<char16_t>(font.id & 0xFFFF));
    key.push_back(static_cast<char16_t>(uint32_t(font.id) >> 16));
    key.append(text, static_cast<size_t>(count));
    std::lock_guard guard(engine.lock);
    auto cached = engine.lines.find(key);
    if (cached != engine.lines.end())
        return cached->second;
    std::shared_ptr<const ShapedLine> line =
        Shape(engine, font.id, engine.states[static_cast<size_t>(font.id)], text, count);
    if (engine.lines.size() >= kLineCacheLimit)
        engine.lines.clear();
    engine.lines.emplace(std::move(key), line);
    return line;
}

} // namespace platform::gdi
