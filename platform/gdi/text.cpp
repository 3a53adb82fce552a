// Text: fonts as objects, measuring, line layout for DrawTextW, and glyph
// coverage blended onto surfaces in the DC's text colour.
#include <algorithm>
#include <cstring>
#include <string>

#include "gdi/blit.h"
#include "gdi/font.h"
#include "gdi/objects.h"
#include "gdi/pixels.h"
#include "platform/kernel.h"

namespace platform::gdi {
namespace {

constexpr char16_t kEllipsis[] = u"...";
constexpr int kTabColumns = 8;

// ------------------------------------------------------------ blending
// dst = dst + (colour - dst) * coverage, per channel at the depth's own
// precision; coverage 255 gives the colour exactly. Branch-free so that the
// compiler vectorises it.
inline int Mix(int d, int s, int a) {
    return d + (((s - d) * a) >> 8);
}

// Out of line, with a copy for AVX2 chosen when the library loads.
VANTOR_VECTOR_CLONES void BlendSpan565(uint8_t* __restrict dst, const uint8_t* __restrict coverage,
                                       int n, uint32_t rgb) {
    const int sr = (rgb >> 19) & 31, sg = (rgb >> 10) & 63, sb = (rgb >> 3) & 31;
    for (int i = 0; i < n; ++i) {
        const int a = coverage[i] + (coverage[i] >> 7);
        const int d = Format<16>::Load(dst + 2 * i);
        const int r = Mix(d >> 11, sr, a), g = Mix((d >> 5) & 63, sg, a), b = Mix(d & 31, sb, a);
        Format<16>::Store(dst + 2 * i, static_cast<uint16_t>((r << 11) | (g << 5) | b));
    }
}

template <int Bits> void BlendSpan(uint8_t* dst, const uint8_t* coverage, int n, uint32_t rgb) {
    if constexpr (Bits == 16) {
        BlendSpan565(dst, coverage, n, rgb);
    } else {
        constexpr int bytes = Bits / 8;
        const int s[3] = {int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF)};
        for (int i = 0; i < n; ++i) {
            const int a = coverage[i] + (coverage[i] >> 7);
            for (int c = 0; c < 3; ++c)
                dst[i * bytes + c] = static_cast<uint8_t>(Mix(dst[i * bytes + c], s[c], a));
        }
    }
}

using BlendFn = void (*)(uint8_t*, const uint8_t*, int, uint32_t);
BlendFn BlendFor(int bits) {
    return bits == 16 ? BlendSpan<16> : bits == 24 ? BlendSpan<24> : BlendSpan<32>;
}

// ------------------------------------------------------------ drawing state
struct TextState {
    std::shared_ptr<const SizedFont> font;
    Target target;
    COLORREF textColour = 0;
    COLORREF bkColour = 0;
    bool opaque = false;
    bool underline = false;
    bool strikeOut = false;
};

bool Prepare(HDC handle, TextState* state) {
    auto dc = LookupDC(handle);
    if (!dc || !dc->font || !TargetOf(*dc, &state->target))
        return false;
    state->font = ResolveFont(dc->font->logFont);
    state->textColour = dc->textColour & 0xFFFFFF;
    state->bkColour = dc->bkColour & 0xFFFFFF;
    state->opaque = dc->bkMode == OPAQUE;
    state->underline = dc->font->logFont.lfUnderline != 0;
    state->strikeOut = dc->font->logFont.lfStrikeOut != 0;
    return true;
}

std::shared_ptr<const SizedFont> FontOf(HDC handle) {
    auto dc = LookupDC(handle);
    return dc && dc->font ? ResolveFont(dc->font->logFont) : nullptr;
}

// A line as shaped, with tabs taken to their stops or the caller's spacing
// applied: where each glyph is drawn, and where each unit starts in the
// text's order (Offset(n) being the width). Without tabs or spacing, the
// shaped line's own figures are used as they are.
class Shaped {
public:
    Shaped(const SizedFont& font, const WCHAR* text, int n, bool expandTabs, const INT* dx)
        : line_(ShapeLine(font, text, n)) {
        if (dx)
            Space(dx, n);
        else if (expandTabs && std::find(text, text + n, u'\t') != text + n)
            ExpandTabs(text, std::max(1, kTabColumns * font.averageWidth));
    }
    const std::vector<PlacedGlyph>& Glyphs() const { return line_->glyphs; }
    int X(size_t glyph) const { return xs_.empty() ? line_->glyphs[glyph].x : xs_[glyph]; }
    int Offset(size_t unit) const {
        return offsets_.empty() ? line_->offsets[unit] : offsets_[unit];
    }
    int Width() const { return Offset(line_->advances.size()); }
    bool ClusterStart(size_t unit) const { return line_->clusterStarts[unit] != 0; }
    // Where the character at `unit` is drawn: from its glyphs' left to their right.
    std::pair<int, int> Span(size_t unit) const {
        while (unit > 0 && !ClusterStart(unit))
            --unit;
        int left = INT32_MAX, right = INT32_MIN;
        for (size_t g = 0; g < Glyphs().size(); ++g)
            if (static_cast<size_t>(Glyphs()[g].cluster) == unit) {
                left = std::min(left, X(g));
                right = std::max(right, X(g) + Glyphs()[g].advance);
            }
        return left <= right ? std::pair{left, right} : std::pair{Offset(unit), Offset(unit)};
    }

private:
    // Each character gets the width the caller gives it, clusters laid out
    // from left to right in the order they are drawn.
    void Space(const INT* dx, int n) {
        offsets_.assign(static_cast<size_t>(n) + 1, 0);
        for (int i = 0; i < n; ++i)
            offsets_[i + 1] = offsets_[i] + dx[i];
        xs_.resize(Glyphs().size());
        int pen = 0, cluster = -1, clusterPen = 0, clusterLeft = 0;
        for (size_t g = 0; g < Glyphs().size(); ++g) {
            const PlacedGlyph& glyph = Glyphs()[g];
            if (glyph.cluster != cluster) {
                cluster = glyph.cluster;
                clusterPen = pen;
                clusterLeft = glyph.x;
                size_t end = static_cast<size_t>(cluster) + 1;
                while (!ClusterStart(end))
                    ++end;
                pen += offsets_[end] - offsets_[static_cast<size_t>(cluster)];
            }
            xs_[g] = clusterPen + glyph.x - clusterLeft;
        }
    }
    // A tab moves what follows it, in drawing order, to the next stop.
    void ExpandTabs(const WCHAR* text, int stop) {
        std::vector<int> extra(line_->advances.size(), 0);
        xs_.resize(Glyphs().size());
        int shift = 0;
        for (size_t g = 0; g < Glyphs().size(); ++g) {
            const PlacedGlyph& glyph = Glyphs()[g];
            xs_[g] = glyph.x + shift;
            if (text[glyph.cluster] == u'\t') {
                const int moved = (xs_[g] / stop + 1) * stop - xs_[g];
                shift += moved;
                extra[static_cast<size_t>(glyph.cluster)] += moved;
            }
        }
        offsets_.assign(line_->offsets.size(), 0);
        for (size_t i = 0; i < extra.size(); ++i)
            offsets_[i + 1] = offsets_[i] + line_->advances[i] + extra[i];
    }

    std::shared_ptr<const ShapedLine> line_;
    std::vector<int> xs_;
    std::vector<int> offsets_;
};

int UnderlineThickness(const SizedFont& font) {
    return std::max(1, font.pixelSize / 14);
}

void FillDevice(const TextState& state, RECT device, const RECT& clip, COLORREF colour) {
    device = {device.left + state.target.origin.x, device.top + state.target.origin.y,
              device.right + state.target.origin.x, device.bottom + state.target.origin.y};
    const RECT area = Intersect(device, clip);
    if (IsEmpty(area))
        return;
    SurfaceLocks lock(*state.target.surface);
    FillPixels(*state.target.surface, area,
               EncodePixel(state.target.surface->bitsPerPixel, colour));
}

// Adds one chunk of glyph coverage, saturating, as one vector operation: a
// lane that wrapped round is smaller than what it started from.
using Chunk = uint8_t __attribute__((vector_size(kGlyphPitch)));
inline void AddChunk(uint8_t* to, const uint8_t* from) {
    Chunk a, b;
    std::memcpy(&a, to, sizeof a);
    std::memcpy(&b, from, sizeof b);
    Chunk sum = a + b;
    sum |= reinterpret_cast<Chunk>(sum < a);
    std::memcpy(to, &sum, sizeof sum);
}

// The coverage of a whole line, gathered glyph by glyph and then blended
// in long rows, which is where the vectorised blend pays. Rows carry room
// for one more chunk, so that a glyph's padded rows can be added whole.
class LineCoverage {
public:
    // An empty area (surface coordinates) for the line.
    explicit LineCoverage(const RECT& area)
        : area_(area), width_(area.right - area.left), pitch_(width_ + kGlyphPitch),
          coverage_(static_cast<size_t>(pitch_) * (area.bottom - area.top), 0) {}

    // Adds a glyph whose coverage box has its top-left corner at (gx, gy).
    void Add(const Glyph& glyph, int gx, int gy) {
        const RECT box = Intersect(area_, RECT{gx, gy, gx + glyph.width, gy + glyph.height});
        if (IsEmpty(box))
            return;
        const bool whole = box.left == gx && box.right == gx + glyph.width;
        for (int y = box.top; y < box.bottom; ++y) {
            const uint8_t* from = glyph.coverage.data() + (y - gy) * glyph.pitch + (box.left - gx);
            uint8_t* to = Row(y) + (box.left - area_.left);
            if (whole) {
                for (int i = 0; i < glyph.pitch; i += kGlyphPitch)
                    AddChunk(to + i, from + i);
            } else {
                for (int i = 0; i < box.right - box.left; ++i)
                    to[i] = static_cast<uint8_t>(std::min(255, to[i] + from[i]));
            }
        }
    }
    void BlendOnto(Surface& s, uint32_t rgb) {
        const BlendFn blend = BlendFor(s.bitsPerPixel);
        for (int y = area_.top; y < area_.bottom; ++y)
            blend(s.Row(y) + area_.left * s.BytesPerPixel(), Row(y), width_, rgb);
    }

private:
    uint8_t* Row(int y) { return &coverage_[static_cast<size_t>(y - area_.top) * pitch_]; }

    RECT area_;
    int width_;
    int pitch_;
    std::vector<uint8_t> coverage_;
};

// The box around the glyphs' ink, device (x, y) being the cell's corner.
RECT InkBox(const Shaped& shaped, int ox, int baseline) {
    RECT box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (size_t i = 0; i < shaped.Glyphs().size(); ++i) {
        const PlacedGlyph& placed = shaped.Glyphs()[i];
        const Glyph& g = *placed.glyph;
        if (g.width <= 0)
            continue;
        const int gx = ox + shaped.X(i) + g.left, gy = baseline - placed.y - g.top;
        box = {std::min<LONG>(box.left, gx), std::min<LONG>(box.top, gy),
               std::max<LONG>(box.right, gx + g.width), std::max<LONG>(box.bottom, gy + g.height)};
    }
    return box;
}

void BlendGlyphs(const TextState& state, const Shaped& shaped, int ox, int baseline,
                 const RECT& clip) {
    const RECT area = Intersect(InkBox(shaped, ox, baseline), clip);
    if (IsEmpty(area))
        return;
    LineCoverage line(area);
    for (size_t i = 0; i < shaped.Glyphs().size(); ++i) {
        const PlacedGlyph& placed = shaped.Glyphs()[i];
        const Glyph& g = *placed.glyph;
        if (g.width > 0)
            line.Add(g, ox + shaped.X(i) + g.left, baseline - placed.y - g.top);
    }
    SurfaceLocks lock(*state.target.surface);
    line.BlendOnto(*state.target.surface, EncodePixel(32, state.textColour));
}

// Draws one line with its cell's top-left corner at device (x, y), limited
// to `clip` (surface coordinates). `underline` marks a character to
// underline (-1: none).
void DrawLine(const TextState& state, int x, int y, int n, const Shaped& shaped, const RECT& clip,
              int underline) {
    const SizedFont& font = *state.font;
    if (state.opaque)
        FillDevice(state, RECT{x, y, x + shaped.Width(), y + font.height}, clip, state.bkColour);
    const int ox = x + state.target.origin.x, baseline = y + state.target.origin.y + font.ascent;
    BlendGlyphs(state, shaped, ox, baseline, clip);
    const int thickness = UnderlineThickness(font);
    const int lineY = y + font.ascent + std::max(1, font.descent / 3);
    auto rule = [&](int from, int to, int top) {
        FillDevice(state, RECT{x + from, top, x + to, top + thickness}, clip, state.textColour);
    };
    if (state.underline)
        rule(0, shaped.Width(), lineY);
    if (state.strikeOut)
        rule(0, shaped.Width(), y + font.ascent - font.ascent / 3);
    if (underline >= 0 && underline < n) {
        const auto [left, right] = shaped.Span(static_cast<size_t>(underline));
        rule(left, right, lineY);
    }
}

RECT DeviceToSurface(const TextState& state, const RECT& r) {
    const POINT o = state.target.origin;
    return {r.left + o.x, r.top + o.y, r.right + o.x, r.bottom + o.y};
}

// ------------------------------------------------------------ DrawTextW layout
struct Line {
    std::u16string text;
    int underline = -1;
    int width = 0;
};

// Removes the '&' prefix marks; returns the index of the character to underline.
int StripPrefixes(std::u16string* text) {
    std::u16string out;
    int underline = -1;
    for (size_t i = 0; i < text->size(); ++i) {
        if ((*text)[i] == u'&' && i + 1 < text->size()) {
            ++i;
            if ((*text)[i] != u'&')
                underline = static_cast<int>(out.size());
        } else if ((*text)[i] == u'&') {
            continue;
        }
        out.push_back((*text)[i]);
    }
    *text = std::move(out);
    return underline;
}

std::vector<Line> SplitParagraphs(const std::u16string& text, int underline, bool single) {
    std::vector<Line> lines(1);
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (static_cast<int>(i) == underline)
            lines.back().underline = static_cast<int>(lines.back().text.size());
        if (!single && (c == u'\n' || c == u'\r')) {
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            lines.emplace_back();
        } else {
            lines.back().text.push_back(c);
        }
    }
    return lines;
}

struct Layout {
    const SizedFont& font;
    bool expandTabs;
    int Width(const std::u16string& s) const {
        return Shaped(font, s.data(), static_cast<int>(s.size()), expandTabs, nullptr).Width();
    }
};

// Greedy word wrap: breaks after spaces; a word longer than the line keeps
// a line of its own.
void WrapLine(const Layout& layout, const Line& line, int limit, std::vector<Line>* out) {
    const std::u16string& t = line.text;
    const Shaped shaped(layout.font, t.data(), static_cast<int>(t.size()), layout.expandTabs,
                        nullptr);
    size_t start = 0;
    while (true) {
        size_t end = start, lastBreak = std::string::npos;
        while (end < t.size()) {
            const bool space = t[end] == u' ';
            if (!space && shaped.Offset(end + 1) - shaped.Offset(start) > limit &&
                lastBreak != std::string::npos)
                break;
            ++end;
            if (space)
                lastBreak = end;
        }
        const size_t cut = end < t.size() ? lastBreak : end;
        Line piece;
        size_t visible = cut;
        while (visible > start && t[visible - 1] == u' ')
            --visible;
        piece.text = t.substr(start, visible - start);
        if (line.underline >= static_cast<int>(start) && line.underline < static_cast<int>(visible))
            piece.underline = line.underline - static_cast<int>(start);
        out->push_back(std::move(piece));
        if (cut >= t.size())
            return;
        start = cut;
    }
}

void Ellipsise(const Layout& layout, Line* line, int limit) {
    const Shaped shaped(layout.font, line->text.data(), static_cast<int>(line->text.size()),
                        layout.expandTabs, nullptr);
    if (shaped.Width() <= limit)
        return;
    const int dots = layout.Width(kEllipsis);
    size_t keep = line->text.size();
    while (keep > 0 && (shaped.Offset(keep) + dots > limit || !shaped.ClusterStart(keep)))
        --keep;
    line->text = line->text.substr(0, keep) + kEllipsis;
    if (line->underline >= static_cast<int>(keep))
        line->underline = -1;
}

std::vector<Line> LayOut(const SizedFont& font, const WCHAR* text, int count, const RECT& rect,
                         UINT format) {
    std::u16string content(text, static_cast<size_t>(count));
    const int underline = (format & DT_NOPREFIX) ? -1 : StripPrefixes(&content);
    const bool single = format & DT_SINGLELINE;
    const Layout layout{font, (format & DT_EXPANDTABS) != 0};
    const int limit = rect.right - rect.left;
    std::vector<Line> lines;
    for (Line& paragraph : SplitParagraphs(content, underline, single)) {
        if ((format & DT_WORDBREAK) && !single)
            WrapLine(layout, paragraph, limit, &lines);
        else
            lines.push_back(std::move(paragraph));
    }
    for (Line& line : lines) {
        if (format & DT_END_ELLIPSIS)
            Ellipsise(layout, &line, limit);
        line.width = layout.Width(line.text);
    }
    return lines;
}

int LineLeft(const RECT& rect, int width, UINT format) {
    if (format & DT_CENTER)
        return rect.left + (rect.right - rect.left - width) / 2;
    if (format & DT_RIGHT)
        return rect.right - width;
    return rect.left;
}

int FirstLineTop(const RECT& rect, int textHeight, UINT format) {
    if (!(format & DT_SINGLELINE))
        return rect.top;
    if (format & DT_VCENTER)
        return rect.top + (rect.bottom - rect.top - textHeight) / 2;
    if (format & DT_BOTTOM)
        return rect.bottom - textHeight;
    return rect.top;
}

} // namespace
} // namespace platform::gdi

using namespace platform::gdi;

HFONT CreateFontIndirectW(const LOGFONTW* logFont) {
    if (!logFont) {
        Fail(ERROR_INVALID_PARAMETER, "CreateFontIndirectW: no LOGFONTW");
        return nullptr;
    }
    auto font = std::make_shared<Font>();
    font->logFont = *logFont;
    font->logFont.lfFaceName[LF_FACESIZE - 1] = 0;
    return static_cast<HFONT>(RegisterObject(font));
}

BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* size) {
    auto font = FontOf(dc);
    if (!font || !size || count < 0 || (!text && count > 0)) {
        Fail(ERROR_INVALID_PARAMETER, "GetTextExtentPoint32W: bad DC or text");
        return FALSE;
    }
    size->cx = Shaped(*font, text, count, false, nullptr).Width();
    size->cy = font->height;
    return TRUE;
}

BOOL GetTextMetricsW(HDC dc, LPTEXTMETRICW metrics) {
    auto font = FontOf(dc);
    auto selected = LookupDC(dc);
    if (!font || !metrics) {
        Fail(ERROR_INVALID_PARAMETER, "GetTextMetricsW: bad DC");
        return FALSE;
    }
    *metrics = TEXTMETRICW{};
    metrics->tmHeight = font->height;
    metrics->tmAscent = font->ascent;
    metrics->tmDescent = font->descent;
    metrics->tmInternalLeading = std::max(0, font->height - font->pixelSize);
    metrics->tmAveCharWidth = font->averageWidth;
    metrics->tmMaxCharWidth = font->maxWidth;
    metrics->tmWeight = font->weight;
    metrics->tmDigitizedAspectX = 96;
    metrics->tmDigitizedAspectY = 96;
    metrics->tmFirstChar = 0x20;
    metrics->tmLastChar = 0xFFFC;
    metrics->tmDefaultChar = u'?';
    metrics->tmBreakChar = u' ';
    metrics->tmItalic = font->italic;
    metrics->tmUnderlined = selected->font->logFont.lfUnderline != 0;
    metrics->tmStruckOut = selected->font->logFont.lfStrikeOut != 0;
    metrics->tmCharSet = DEFAULT_CHARSET;
    return TRUE;
}

BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                 const INT* dx) {
    TextState state;
    if (!Prepare(dc, &state) || (!text && count > 0) || !InRange({x, y}) ||
        count > static_cast<UINT>(kCoordinateLimit)) {
        Fail(ERROR_INVALID_PARAMETER, "ExtTextOutW: bad DC or text");
        return FALSE;
    }
    RECT clip = state.target.clip;
    const RECT box = rect ? Bounded(*rect) : RECT{};
    if (rect && (options & ETO_OPAQUE))
        FillDevice(state, box, clip, state.bkColour);
    if (rect && (options & ETO_CLIPPED))
        clip = Intersect(clip, DeviceToSurface(state, box));
    const int n = static_cast<int>(count);
    if (n > 0) {
        const Shaped shaped(*state.font, text, n, false, dx);
        DrawLine(state, x, y, n, shaped, clip, -1);
    }
    return TRUE;
}

int DrawTextW(HDC dc, LPCWSTR text, int count, LPRECT rect, UINT format) {
    TextState state;
    if (!Prepare(dc, &state) || !rect || (!text && count != 0)) {
        Fail(ERROR_INVALID_PARAMETER, "DrawTextW: bad DC, text or rectangle");
        return 0;
    }
    if (count < 0)
        count = static_cast<int>(wcslen(text));
    if (count == 0)
        return 0;
    const SizedFont& font = *state.font;
    const RECT box = Bounded(*rect);
    const std::vector<Line> lines = LayOut(font, text, count, box, format);
    const int textHeight = static_cast<int>(lines.size()) * font.height;
    if (format & DT_CALCRECT) {
        int widest = 0;
        for (const Line& line : lines)
            widest = std::max(widest, line.width);
        rect->right = box.left + widest;
        rect->bottom = box.top + textHeight;
        return textHeight;
    }
    RECT clip = state.target.clip;
    if (!(format & DT_NOCLIP))
        clip = Intersect(clip, DeviceToSurface(state, box));
    const int top = FirstLineTop(box, textHeight, format);
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        const int n = static_cast<int>(line.text.size());
        const Shaped shaped(font, line.text.data(), n, (format & DT_EXPANDTABS) != 0, nullptr);
        DrawLine(state, LineLeft(box, line.width, format), top + static_cast<int>(i) * font.height,
                 n, shaped, clip, line.underline);
    }
    return top - box.top + textHeight;
}
