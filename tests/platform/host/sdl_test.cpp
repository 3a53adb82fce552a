// The sdl host on SDL's offscreen video driver: the window shows the screen
// scaled, only what changed is redrawn, the mouse is the stylus and the
// keyboard gives keys and characters.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "fitted_picture.h"
#include "host/host.h"
#include "host/sdl_window.h"
#include "host_events.h"
#include "imaging/png_write.h"
#include "png_samples.h"
#include "temp_dir.h"

namespace {

namespace host = platform::host;
using host::InputKind;

// The scale CTest runs this program with (VANTOR_SCALE).
const int kScale = std::getenv("VANTOR_SCALE") ? std::atoi(std::getenv("VANTOR_SCALE")) : 2;

int ScreenX(int windowX) {
    return std::clamp(windowX / kScale, 0, host::kScreenWidth - 1);
}
int ScreenY(int windowY) {
    return std::clamp(windowY / kScale, 0, host::kScreenHeight - 1);
}

void Fill(const RECT& area, uint16_t seed) {
    auto lock = host::LockScreen();
    for (LONG y = area.top; y < area.bottom; ++y)
        for (LONG x = area.left; x < area.right; ++x)
            host::ScreenPixels()[y * host::kScreenWidth + x] = uint16_t((x * 31 + y * 17) ^ seed);
}

// The number of window pixels that do not show the screen pixel under them.
// Counts only window pixels that show a screen pixel inside `area`.
int WrongWindowPixels(RECT area = {0, 0, host::kScreenWidth, host::kScreenHeight}) {
    TempDir dir;
    EXPECT_TRUE(host::SaveShownPng(dir.file("shown.png")));
    std::vector<uint8_t> rgb;
    int width = 0, height = 0;
    EXPECT_TRUE(samples::ReadPngRgb(dir.file("shown.png"), rgb, width, height));
    EXPECT_EQ(width, host::kScreenWidth * kScale);
    EXPECT_EQ(height, host::kScreenHeight * kScale);
    int wrong = 0;
    auto lock = host::LockScreen();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (x / kScale < area.left || x / kScale >= area.right || y / kScale < area.top ||
                y / kScale >= area.bottom)
                continue;
            COLORREF c = platform::imaging::ColorFrom565(
                host::ScreenPixels()[(y / kScale) * host::kScreenWidth + x / kScale]);
            const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
            wrong += p[0] != GetRValue(c) || p[1] != GetGValue(c) || p[2] != GetBValue(c);
        }
    return wrong;
}

void Push(SDL_Event event) {
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

TEST(SdlHost, StartsOnTheOffscreenDriver) {
    EXPECT_STREQ(host::BackendName(), "sdl");
}

TEST(SdlHost, ShowsTheScreenScaled) {
    Fill({0, 0, host::kScreenWidth, host::kScreenHeight}, 0x5A5A);
    host::InvalidateWholeScreen();
    EXPECT_EQ(WrongWindowPixels(), 0);
}

TEST(SdlHost, RedrawsOnlyWhatWasInvalidated) {
    Fill({0, 0, host::kScreenWidth, host::kScreenHeight}, 0x0F0F);
    host::InvalidateWholeScreen();
    ASSERT_EQ(WrongWindowPixels(), 0);
    Fill({0, 0, host::kScreenWidth, host::kScreenHeight}, 0x7777); // not shown yet
    host::InvalidateScreen({10, 20, 30, 40});
    host::InvalidateScreen({200, 300, 260, 400}); // clipped to the screen
    // Both areas show the new picture. Changes that come together are shown
    // together, as their bounding box, and ones the host thread takes up
    // one by one each alone; either way every pixel outside that box still
    // shows the old picture (each one differs from the new).
    EXPECT_EQ(WrongWindowPixels({10, 20, 30, 40}), 0);
    EXPECT_EQ(WrongWindowPixels({200, 300, host::kScreenWidth, host::kScreenHeight}), 0);
    const RECT box = {10, 20, host::kScreenWidth, host::kScreenHeight};
    const int outside = host::kScreenWidth * host::kScreenHeight - 230 * 300;
    EXPECT_EQ(WrongWindowPixels() - WrongWindowPixels(box), outside * kScale * kScale);
    host::InvalidateWholeScreen();
    EXPECT_EQ(WrongWindowPixels(), 0);
}

TEST(SdlHost, TheMouseIsTheStylus) {
    HostEvents events;
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION; // no button down: not a stylus move
    e.motion.x = 5;
    e.motion.y = 5;
    Push(e);
    e = {};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 101;
    e.button.y = 203;
    Push(e);
    e = {};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = 5000; // outside the window: held at the edge
    e.motion.y = -4;
    Push(e);
    e = {};
    e.type = SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 478;
    e.button.y = 639;
    Push(e);
    auto got = events.WaitFor(3);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].kind, InputKind::StylusDown);
    EXPECT_EQ(got[0].x, ScreenX(101));
    EXPECT_EQ(got[0].y, ScreenY(203));
    EXPECT_EQ(got[1].kind, InputKind::StylusMove);
    EXPECT_EQ(got[1].x, 239); // held at the edge
    EXPECT_EQ(got[1].y, 0);
    EXPECT_EQ(got[2].kind, InputKind::StylusUp);
    EXPECT_EQ(got[2].x, ScreenX(478));
    EXPECT_EQ(got[2].y, ScreenY(639));
}

TEST(SdlHost, KeysGiveVirtualKeysAndCharacters) {
    HostEvents events;
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_UP;
    Push(e);
    e.type = SDL_KEYUP;
    Push(e);
    e = {};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_RETURN;
    Push(e);
    e = {};
    e.type = SDL_TEXTINPUT;
    std::strcpy(e.text.text, "a\xC3\xA9\xF0\x9F\x98\x80"); // a, e acute, an emoji
    Push(e);
    auto got = events.WaitFor(8);
    ASSERT_EQ(got.size(), 8u);
    EXPECT_EQ(got[0].kind, InputKind::KeyDown);
    EXPECT_EQ(got[0].key, 0x26u);
    EXPECT_EQ(got[1].kind, InputKind::KeyUp);
    EXPECT_EQ(got[2].key, 0x0Du);
    EXPECT_EQ(got[3].kind, InputKind::Char);
    EXPECT_EQ(got[3].ch, u'\r');
    EXPECT_EQ(got[4].ch, u'a');
    EXPECT_EQ(got[5].ch, u'é');
    EXPECT_EQ(got[6].ch, 0xD83D);
    EXPECT_EQ(got[7].ch, 0xDE00);
}

// A sink runs on the host thread; what it asks of the host must not wait
// for that same thread.
TEST(SdlHost, ASinkMayUseTheHostFromItsOwnThread) {
    struct Context {
        std::atomic<bool> saved{false};
        std::string path;
    };
    TempDir dir;
    Context context;
    context.path = dir.file("from_sink.png");
    host::SetInputSink(
        [](const host::InputEvent&, void* c) {
            auto& context = *static_cast<Context*>(c);
            host::FlushScreen();
            context.saved = host::SaveShownPng(context.path);
        },
        &context);
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_a;
    Push(e);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!context.saved && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    host::SetInputSink(nullptr, nullptr);
    EXPECT_TRUE(context.saved);
}

struct Shown {
    std::vector<uint8_t> rgb;
    int width = 0, height = 0;
    const uint8_t* At(int x, int y) const { return &rgb[(size_t(y) * width + x) * 3]; }
};

Shown SaveShown(const std::string& path) {
    Shown shown;
    EXPECT_TRUE(host::SaveShownPng(path));
    EXPECT_TRUE(samples::ReadPngRgb(path, shown.rgb, shown.width, shown.height));
    return shown;
}

// The screen as 8-bit R, G, B.
std::vector<uint8_t> ScreenRgb() {
    std::vector<uint8_t> rgb;
    auto lock = host::LockScreen();
    for (int i = 0; i < host::kScreenWidth * host::kScreenHeight; ++i) {
        COLORREF c = platform::imaging::ColorFrom565(host::ScreenPixels()[i]);
        rgb.insert(rgb.end(), {GetRValue(c), GetGValue(c), GetBValue(c)});
    }
    return rgb;
}

FitJudgement JudgeShown(const Shown& shown, const RECT& picture) {
    return JudgeFittedPicture(shown.rgb, shown.width, shown.height, picture, ScreenRgb());
}

// Blocks of 4 x 4 screen pixels in colours far apart, none black.
void FillBlocks() {
    auto lock = host::LockScreen();
    for (int y = 0; y < host::kScreenHeight; ++y)
        for (int x = 0; x < host::kScreenWidth; ++x)
            host::ScreenPixels()[y * host::kScreenWidth + x] =
                uint16_t(((x / 4 + y / 4) % 2 ? 0xF800 : 0x07E0) | ((x / 4) % 3 ? 0x001F : 0x0821));
}

// The user resizes the window: the screen fills it as far as its shape
// allows, sharp at a whole scale and blended between two, and a click lands
// on the screen pixel under it.
TEST(SdlHost, AResizedWindowShowsTheScreenFittedAndTapsLandOnIt) {
    struct Case {
        int width, height;
        RECT picture;
        bool blended;
        int clickX, clickY; // a click in the window
        LONG tapX, tapY;    // the screen pixel it lands on
    } cases[] = {
        // Between scale 2 and 3 (525 x 700), bars left and right.
        {600, 700, {37, 0, 562, 700}, true, 299, 350, 119, 160},
        {600, 700, {37, 0, 562, 700}, true, 10, 699, 0, 319}, // in the bar
        // Scale 2 with bars above and below.
        {480, 1000, {0, 180, 480, 820}, false, 101, 183, 50, 1},
        // Scale 3, as large as a window of 720 x 960 allows.
        {720, 960, {0, 0, 720, 960}, false, 719, 2, 239, 0},
    };
    TempDir dir;
    FillBlocks();
    std::filesystem::create_directories("screenshots");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        host::ResizeSdlWindow(c.width, c.height);
        host::InvalidateWholeScreen();
        host::FlushScreen();
        const std::string saved = "screenshots/sdl-resized-" + std::to_string(c.width) + "x" +
                                  std::to_string(c.height) + ".png";
        Shown shown = SaveShown(saved);
        ASSERT_EQ(shown.width, c.width);
        ASSERT_EQ(shown.height, c.height);
        FitJudgement judged = JudgeShown(shown, c.picture);
        EXPECT_EQ(judged.wrong, 0) << "see " << std::filesystem::absolute(saved);
        EXPECT_EQ(judged.blended > 0, c.blended);

        HostEvents events;
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = c.clickX;
        e.button.y = c.clickY;
        Push(e);
        e.type = SDL_MOUSEBUTTONUP;
        Push(e);
        auto got = events.WaitFor(2);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].kind, InputKind::StylusDown);
        EXPECT_EQ(got[0].x, c.tapX);
        EXPECT_EQ(got[0].y, c.tapY);
    }
    // A change is drawn through the same transform, the blended pixels at
    // its edges included.
    host::ResizeSdlWindow(600, 700);
    {
        auto lock = host::LockScreen();
        for (int y = 101; y < 110; ++y)
            for (int x = 51; x < 60; ++x)
                host::ScreenPixels()[y * host::kScreenWidth + x] = 0xFFFF;
    }
    host::InvalidateScreen({51, 101, 60, 110});
    host::FlushScreen();
    EXPECT_EQ(JudgeShown(SaveShown(dir.file("changed.png")), {37, 0, 562, 700}).wrong, 0);
    host::ResizeSdlWindow(host::kScreenWidth * kScale, host::kScreenHeight * kScale);
    host::InvalidateWholeScreen();
    EXPECT_EQ(WrongWindowPixels(), 0);
}

TEST(SdlHost, ClosingTheWindowAsksToQuit) {
    HostEvents events;
    SDL_Event e{};
    e.type = SDL_QUIT;
    Push(e);
    auto got = events.WaitFor(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, InputKind::Quit);
}

TEST(SdlHost, StopsAndStartsAgain) {
    host::Shutdown();
    host::Shutdown();
    Fill({0, 0, host::kScreenWidth, host::kScreenHeight}, 0x1111);
    host::InvalidateWholeScreen(); // starts the window again
    EXPECT_EQ(WrongWindowPixels(), 0);
}

} // namespace
