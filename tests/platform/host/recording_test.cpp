// The series of screenshots: each changed screen written once as the next
// numbered PNG, a burst of presents as one shot, a repaint with the same
// pixels as none, what is due written when the series ends.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "host/host.h"
#include "host/screen_recorder.h"
#include "imaging/png_write.h"
#include "png_samples.h"
#include "temp_dir.h"

namespace {

namespace host = platform::host;
using Frame = std::vector<uint16_t>;

constexpr RECT kWholeScreen{0, 0, host::kScreenWidth, host::kScreenHeight};

Frame Pattern(uint16_t seed) {
    Frame frame(host::kScreenWidth * host::kScreenHeight);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = uint16_t((i * 2654435761u >> 9) ^ seed);
    return frame;
}

// Puts `frame` on the host's screen; presents `area` of it.
void Show(const Frame& frame, const RECT& area = kWholeScreen) {
    {
        auto lock = host::LockScreen();
        std::copy(frame.begin(), frame.end(), host::ScreenPixels());
    }
    host::InvalidateScreen(area);
}

std::vector<std::string> Files(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The shot's pixels, as the screen held them; fails the test on a file that
// is no 240 x 320 PNG.
Frame ReadShot(const std::string& path) {
    std::vector<uint8_t> rgb;
    int width = 0, height = 0;
    EXPECT_TRUE(samples::ReadPngRgb(path, rgb, width, height)) << path;
    EXPECT_EQ(width, host::kScreenWidth);
    EXPECT_EQ(height, host::kScreenHeight);
    Frame frame(rgb.size() / 3);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = platform::imaging::ColorTo565(rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]);
    return frame;
}

bool WaitForFile(const std::string& path) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(path)) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

TEST(ScreenRecording, WritesEachChangedScreenOnceItIsStill) {
    TempDir dir;
    const std::string folder = dir.file("new/shots");
    std::string error;
    ASSERT_TRUE(host::RecordScreen(folder, error)) << error;
    const Frame first = Pattern(0x1111), second = Pattern(0x2222);
    Show(first);
    ASSERT_TRUE(WaitForFile(folder + "/0001.png")); // no flush: the writer's own timing
    EXPECT_EQ(ReadShot(folder + "/0001.png"), first);

    Show(first); // a repaint that changes nothing
    host::FlushRecording();
    EXPECT_EQ(Files(folder), std::vector<std::string>{"0001.png"});

    // Only the presented area counts; the shot still holds the whole screen.
    Frame partly = first;
    for (int y = 100; y < 120; ++y)
        for (int x = 30; x < 90; ++x)
            partly[size_t(y) * host::kScreenWidth + x] = second[size_t(y) * host::kScreenWidth + x];
    Show(second, RECT{30, 100, 90, 120});
    host::FlushRecording();
    EXPECT_EQ(Files(folder), (std::vector<std::string>{"0001.png", "0002.png"}));
    EXPECT_EQ(ReadShot(folder + "/0002.png"), partly);
    host::StopRecordingScreen();
    Show(first);
    EXPECT_EQ(Files(folder).size(), 2u) << "no series after the stop";
}

// A writer that would wait an hour: only the end of the series writes.
class HeldRecorder : public testing::Test {
protected:
    std::unique_ptr<host::ScreenRecorder> Open(const Frame& screen) {
        std::string error;
        auto recorder = host::ScreenRecorder::Open(
            m_dir.path(), screen.data(), host::ScreenRecorder::Timing{3600000, 3600000}, error);
        EXPECT_TRUE(recorder) << error;
        return recorder;
    }
    std::vector<std::string> Files() const { return ::Files(m_dir.path()); }
    Frame Shot(const std::string& name) const { return ReadShot(m_dir.file(name)); }

    TempDir m_dir;
};

TEST_F(HeldRecorder, ABurstIsOneShotOfItsLastPicture) {
    const Frame blank = Pattern(0), last = Pattern(0x4444);
    auto recorder = Open(blank);
    for (uint16_t seed : {0x1111, 0x2222, 0x3333, 0x4444})
        recorder->Presented(Pattern(seed).data(), kWholeScreen);
    EXPECT_TRUE(Files().empty());
    recorder.reset();
    EXPECT_EQ(Files(), std::vector<std::string>{"0001.png"});
    EXPECT_EQ(Shot("0001.png"), last);
}

TEST_F(HeldRecorder, ABurstBackToTheLastShotWritesNothing) {
    const Frame blank = Pattern(0), shown = Pattern(0x5555);
    auto recorder = Open(blank);
    recorder->Presented(shown.data(), kWholeScreen);
    recorder->Flush();
    ASSERT_EQ(Files(), std::vector<std::string>{"0001.png"});
    recorder->Presented(Pattern(0x6666).data(), kWholeScreen);
    recorder->Presented(shown.data(), kWholeScreen);
    recorder.reset();
    EXPECT_EQ(Files(), std::vector<std::string>{"0001.png"});
}

// The first present is shot even when it leaves the pixels as they were.
TEST_F(HeldRecorder, TheFirstPresentIsShot) {
    const Frame blank = Pattern(0);
    auto recorder = Open(blank);
    recorder->Presented(blank.data(), RECT{0, 0, 1, 1});
    recorder.reset();
    EXPECT_EQ(Files(), std::vector<std::string>{"0001.png"});
    EXPECT_EQ(Shot("0001.png"), blank);
}

TEST_F(HeldRecorder, NumberingGoesOnAfterTheShotsThere) {
    for (const char* name : {"0002.png", "0041.png", "7.png", "1-home.png", "0099.txt"})
        std::ofstream(m_dir.file(name)) << "kept";
    auto recorder = Open(Pattern(0));
    recorder->Presented(Pattern(1).data(), kWholeScreen);
    recorder.reset();
    EXPECT_EQ(Files(), (std::vector<std::string>{"0002.png", "0041.png", "0042.png", "0099.txt",
                                                 "1-home.png", "7.png"}));
    std::ifstream kept(m_dir.file("0041.png"));
    std::string text;
    kept >> text;
    EXPECT_EQ(text, "kept");
}

TEST(ScreenRecording, AFolderThatCannotBeMadeIsRefused) {
    TempDir dir;
    std::ofstream(dir.file("file")) << "x";
    struct Case {
        std::string folder;
        std::string says;
    } cases[] = {
        {dir.file("file"), "is not a folder"},
        {dir.file("file/shots"), "cannot make the folder"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(host::RecordScreen(c.folder, error)) << c.folder;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_NE(error.find(c.folder), std::string::npos) << error;
    }
}

} // namespace
