// Text costs against a frame copy (memcpy of a 240 x 320 16-bit screen,
// counter x_memcpy, measured in the same run): a shaped Latin line and a
// line of Arabic and Latin, laid out and drawn by DrawTextW with the caches
// warm; the goals are 2 and 6 frame copies. For scale, the same mixed line
// shaped afresh each time (a text never seen before).
#include <benchmark/benchmark.h>

#include <string>

#include "../imaging/memcpy_baseline.h"
#include "platform/gdi.h"

namespace {

constexpr size_t kFrameBytes = size_t(240) * 320 * 2;

// A 16-bit bitmap in its own DC with the bubble's font selected.
class Target {
public:
    Target() {
        bitmap_ = CreateBitmap(240, 40, 1, 16, nullptr);
        dc_ = CreateCompatibleDC(nullptr);
        previousBitmap_ = SelectObject(dc_, bitmap_);
        LOGFONTW lf{};
        lf.lfHeight = -22;
        lf.lfWeight = FW_BOLD;
        const char16_t face[] = u"Tahoma";
        std::copy(std::begin(face), std::end(face), lf.lfFaceName);
        font_ = CreateFontIndirectW(&lf);
        previousFont_ = SelectObject(dc_, font_);
        SetBkMode(dc_, TRANSPARENT);
    }
    ~Target() {
        SelectObject(dc_, previousFont_);
        SelectObject(dc_, previousBitmap_);
        DeleteObject(font_);
        DeleteDC(dc_);
        DeleteObject(bitmap_);
    }
    void Draw(const std::u16string& text) {
        RECT r{0, 0, 240, 40};
        DrawTextW(dc_, text.data(), static_cast<int>(text.size()), &r,
                  DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }

private:
    HBITMAP bitmap_;
    HDC dc_;
    HFONT font_;
    HGDIOBJ previousBitmap_, previousFont_;
};

void DrawWarm(benchmark::State& state, const std::u16string& text) {
    Target target;
    target.Draw(text); // shapes it and renders its glyphs once
    RunAgainstMemcpy(state, kFrameBytes, [&] { target.Draw(text); });
}

void BM_TextShapedLatinLine(benchmark::State& state) {
    DrawWarm(state, u"Chiamata in arrivo da Mario");
}
BENCHMARK(BM_TextShapedLatinLine);

void BM_TextMixedArabicLatinLine(benchmark::State& state) {
    DrawWarm(state, u"Chiamata da محمد (Mario)");
}
BENCHMARK(BM_TextMixedArabicLatinLine);

// The mixed line with a different ending each time: more endings than the
// cache of shaped lines holds, so none is found there.
std::u16string Fresh(unsigned count) {
    std::u16string text = u"Chiamata da محمد ";
    text += static_cast<char16_t>(u'0' + count % 10);
    text += static_cast<char16_t>(u'A' + count / 10 % 26);
    text += static_cast<char16_t>(u'a' + count / 260 % 26);
    return text;
}

void BM_TextMixedLineShapedAfresh(benchmark::State& state) {
    Target target;
    target.Draw(Fresh(0)); // the faces and glyphs are known, the lines are not
    unsigned count = 1;
    RunAgainstMemcpy(state, kFrameBytes, [&] { target.Draw(Fresh(count++)); });
}
BENCHMARK(BM_TextMixedLineShapedAfresh);

} // namespace

BENCHMARK_MAIN();
