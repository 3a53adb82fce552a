// PlaySoundW on the sdl host (offscreen video): through SDL's disk audio
// driver, which writes what it plays to a file, and without any audio
// device, where the host records sounds as the headless one does. CTest
// runs each test under its own SDL environment.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "platform/kernel.h"
#include "platform/sound.h"
#include "platform/test/host.h"
#include "platform/test/sound.h"
#include "temp_dir.h"
#include "wav_files.h"

namespace {

constexpr DWORD kFeedback = SND_FILENAME | SND_NOWAIT | SND_NODEFAULT | SND_ASYNC;

// Waits (real time, at most `limitMs` platform ms) until no sound plays.
bool WaitQuiet(DWORD limitMs) {
    DWORD start = GetTickCount();
    while (platform::test::SoundPlaying()) {
        if (GetTickCount() - start > limitMs)
            return false;
        Sleep(10);
    }
    return true;
}

off_t FileSize(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_size : -1;
}

TEST(SdlSound, PlaysOnTheAudioDevice) {
    TempDir dir;
    setenv("SDL_DISKAUDIOFILE", dir.file("played.raw").c_str(), 1);
    ASSERT_EQ(platform::test::HostName(), "sdl");
    WriteBytes(dir.file("tap.wav"),
               MakeWav({.channels = 1, .rate = 22050, .bits = 16, .frames = 4410})); // 200 ms
    WriteBytes(dir.file("other.wav"), MakeWav({.channels = 2, .rate = 8000, .bits = 8}));

    ASSERT_TRUE(PlaySoundW(dir.handheld("tap.wav").c_str(), nullptr, kFeedback));
    EXPECT_TRUE(platform::test::SoundPlaying());
    EXPECT_FALSE(PlaySoundW(dir.handheld("other.wav").c_str(), nullptr, kFeedback));
    ASSERT_TRUE(WaitQuiet(5000));
    EXPECT_TRUE(platform::test::PlayedSounds().empty()) << "played for real, not recorded";
    // 200 ms of 16-bit samples, whatever rate and channels the device took.
    EXPECT_GT(FileSize(dir.file("played.raw")), 4000);
    EXPECT_TRUE(PlaySoundW(dir.handheld("other.wav").c_str(), nullptr, kFeedback));
    EXPECT_TRUE(PlaySoundW(nullptr, nullptr, 0));
    EXPECT_FALSE(platform::test::SoundPlaying());
}

TEST(SdlSound, WithoutAnAudioDeviceSoundsAreRecordedAndThatIsSaidOnce) {
    TempDir dir;
    ASSERT_EQ(platform::test::HostName(), "sdl");
    WriteBytes(dir.file("tap.wav"), MakeWav({.rate = 8000, .frames = 400})); // 50 ms
    testing::internal::CaptureStderr();
    EXPECT_TRUE(PlaySoundW(dir.handheld("tap.wav").c_str(), nullptr, kFeedback));
    EXPECT_FALSE(PlaySoundW(dir.handheld("tap.wav").c_str(), nullptr, kFeedback));
    ASSERT_TRUE(WaitQuiet(5000));
    EXPECT_TRUE(PlaySoundW(dir.handheld("tap.wav").c_str(), nullptr, kFeedback));
    std::string said = testing::internal::GetCapturedStderr();

    auto played = platform::test::PlayedSounds();
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(played[0].path, dir.file("tap.wav"));
    EXPECT_EQ(played[0].frames, 400u);
    size_t first = said.find("no audio device");
    ASSERT_NE(first, std::string::npos) << said;
    EXPECT_EQ(said.find("no audio device", first + 1), std::string::npos) << said;
}

} // namespace
