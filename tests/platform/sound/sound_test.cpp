// PlaySoundW on the headless host: real wave files in a temporary folder,
// the host's record of what it would have played, the platform clock.
#include <gtest/gtest.h>

#include "platform/kernel.h"
#include "platform/sound.h"
#include "platform/test/kernel.h"
#include "platform/test/sound.h"
#include "temp_dir.h"
#include "wav_files.h"

namespace {

constexpr DWORD kFeedback = SND_FILENAME | SND_NOWAIT | SND_NODEFAULT | SND_ASYNC;

class Sound : public testing::Test {
protected:
    void SetUp() override {
        PlaySoundW(nullptr, nullptr, 0);
        platform::test::ClearPlayedSounds();
    }
    void TearDown() override { PlaySoundW(nullptr, nullptr, 0); }

    std::u16string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        WriteBytes(dir.file(name), bytes);
        return dir.handheld(name);
    }

    TempDir dir;
};

TEST_F(Sound, FeedbackFlagsHaveTheirClassicValue) {
    EXPECT_EQ(kFeedback, DWORD(0x22003));
}

TEST_F(Sound, DecodesEachPcmLayoutToItsLength) {
    const WavFormat cases[] = {
        {.channels = 1, .rate = 8000, .bits = 8, .frames = 800},
        {.channels = 2, .rate = 11025, .bits = 8, .frames = 1103},
        {.channels = 1, .rate = 22050, .bits = 16, .frames = 2205},
        {.channels = 2, .rate = 44100, .bits = 16, .frames = 4410},
        {.channels = 2, .rate = 48000, .bits = 16, .frames = 480, .extensible = true},
        {.channels = 1, .rate = 16000, .bits = 16, .frames = 1601, .listChunk = true},
    };
    for (const WavFormat& format : cases) {
        SCOPED_TRACE(testing::Message() << format.rate << " Hz, " << format.channels << " ch, "
                                        << format.bits << " bits");
        platform::test::ClearPlayedSounds();
        std::u16string path = Write("clip.wav", MakeWav(format));
        ASSERT_TRUE(PlaySoundW(path.c_str(), nullptr, kFeedback));
        auto played = platform::test::PlayedSounds();
        ASSERT_EQ(played.size(), 1u);
        EXPECT_EQ(played[0].path, dir.file("clip.wav"));
        EXPECT_EQ(played[0].rate, format.rate);
        EXPECT_EQ(played[0].channels, format.channels);
        EXPECT_EQ(played[0].bitsPerSample, format.bits);
        EXPECT_EQ(played[0].frames, format.frames);
        uint64_t expectedMs = (uint64_t(format.frames) * 1000 + format.rate - 1) / format.rate;
        EXPECT_EQ(played[0].endMs - played[0].startMs, expectedMs);
        PlaySoundW(nullptr, nullptr, 0);
    }
}

TEST_F(Sound, BytesAfterTheRiffLengthAndAHalfFrameAreLeftOut) {
    auto bytes = MakeWav({.channels = 2, .bits = 16, .frames = 100});
    // The data chunk claims one byte more than whole frames; the file has junk after it.
    bytes[40] += 1;
    bytes[4] += 1;
    bytes.push_back(0x55);
    bytes.insert(bytes.end(), {'J', 'U', 'N', 'K', 0xFF, 0xFF, 0xFF, 0x7F});
    std::u16string path = Write("padded.wav", bytes);
    ASSERT_TRUE(PlaySoundW(path.c_str(), nullptr, kFeedback));
    ASSERT_EQ(platform::test::PlayedSounds().size(), 1u);
    EXPECT_EQ(platform::test::PlayedSounds()[0].frames, 100u);
}

TEST_F(Sound, ASoundAskedForWhileAnotherPlaysIsSkipped) {
    platform::test::SetTimeScale(20);
    std::u16string longer = Write("long.wav", MakeWav({.rate = 8000, .frames = 8000})); // 1 s
    std::u16string tap = Write("tap.wav", MakeWav({.rate = 8000, .frames = 800}));      // 100 ms
    ASSERT_TRUE(PlaySoundW(longer.c_str(), nullptr, kFeedback));
    EXPECT_TRUE(platform::test::SoundPlaying());
    EXPECT_FALSE(PlaySoundW(tap.c_str(), nullptr, kFeedback));
    EXPECT_FALSE(PlaySoundW(tap.c_str(), nullptr, SND_FILENAME | SND_ASYNC | SND_NOSTOP));
    ASSERT_EQ(platform::test::PlayedSounds().size(), 1u);

    // Once it has ended the next one plays.
    uint64_t end = platform::test::PlayedSounds()[0].endMs;
    while (GetTickCount() < end)
        Sleep(DWORD(end - GetTickCount()));
    EXPECT_FALSE(platform::test::SoundPlaying());
    ASSERT_TRUE(PlaySoundW(tap.c_str(), nullptr, kFeedback));
    auto played = platform::test::PlayedSounds();
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(played[1].path, dir.file("tap.wav"));
    EXPECT_GE(played[1].startMs, played[0].endMs);
    platform::test::SetTimeScale(1);
}

TEST_F(Sound, WithoutNoWaitASoundCutsTheOtherOff) {
    std::u16string longer = Write("long.wav", MakeWav({.rate = 8000, .frames = 80000})); // 10 s
    std::u16string tap = Write("tap.wav", MakeWav({.rate = 8000, .frames = 800}));
    ASSERT_TRUE(PlaySoundW(longer.c_str(), nullptr, SND_FILENAME | SND_ASYNC));
    uint64_t cut = GetTickCount();
    ASSERT_TRUE(PlaySoundW(tap.c_str(), nullptr, SND_FILENAME | SND_ASYNC));
    auto played = platform::test::PlayedSounds();
    ASSERT_EQ(played.size(), 2u);
    EXPECT_LT(played[0].endMs, played[0].startMs + 10000);
    EXPECT_GE(played[0].endMs, cut);
    EXPECT_EQ(played[1].startMs, played[0].endMs);

    // A null sound stops what plays.
    EXPECT_TRUE(PlaySoundW(nullptr, nullptr, 0));
    EXPECT_FALSE(platform::test::SoundPlaying());
}

TEST_F(Sound, WithoutAsyncTheCallReturnsWhenTheSoundHasEnded) {
    platform::test::SetTimeScale(20);
    std::u16string clip = Write("sync.wav", MakeWav({.rate = 8000, .frames = 4000})); // 500 ms
    DWORD before = GetTickCount();
    ASSERT_TRUE(PlaySoundW(clip.c_str(), nullptr, SND_FILENAME));
    EXPECT_GE(GetTickCount() - before, 500u);
    EXPECT_FALSE(platform::test::SoundPlaying());
    platform::test::SetTimeScale(1);
}

TEST_F(Sound, AMissingFilePlaysNothing) {
    std::u16string missing = dir.handheld("themes\\Default\\start.wav");
    SetLastError(0);
    EXPECT_FALSE(PlaySoundW(missing.c_str(), nullptr, kFeedback));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(platform::test::PlayedSounds().empty());
    EXPECT_FALSE(platform::test::SoundPlaying());
}

std::vector<uint8_t> WithField(std::vector<uint8_t> bytes, size_t at, uint16_t value) {
    bytes.at(at) = uint8_t(value);
    bytes.at(at + 1) = uint8_t(value >> 8);
    return bytes;
}

std::vector<uint8_t> WithTag(std::vector<uint8_t> bytes, size_t at, const char (&tag)[5]) {
    for (size_t i = 0; i < 4; ++i)
        bytes.at(at + i) = uint8_t(tag[i]);
    return bytes;
}

TEST_F(Sound, BadFilesPlayNothing) {
    const auto good = MakeWav({.channels = 1, .rate = 8000, .bits = 8, .frames = 400});
    auto dataTooLong = WithField(good, 40, 401);
    auto emptyData = WithField(good, 40, 0);
    emptyData.resize(44);
    emptyData = WithField(emptyData, 4, 36);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty file", {}},
        {"text", {'h', 'e', 'l', 'l', 'o'}},
        {"not RIFF", WithTag(good, 0, "RIFX")},
        {"not WAVE", WithTag(good, 8, "AVI ")},
        {"RIFF length 0", WithField(WithField(good, 4, 0), 6, 0)},
        {"RIFF length 3", WithField(WithField(good, 4, 3), 6, 0)},
        {"float samples", WithField(good, 20, 3)},
        {"compressed (ADPCM)", WithField(good, 20, 2)},
        {"three channels", WithField(good, 22, 3)},
        {"24 bits", WithField(good, 34, 24)},
        {"rate 0", WithField(WithField(good, 24, 0), 26, 0)},
        {"block size not the frame's", WithField(good, 32, 4)},
        {"data longer than the file", dataTooLong},
        {"no format chunk", WithTag(good, 12, "fmx ")},
        {"no data chunk", WithTag(good, 36, "dat4")},
        {"no frames", emptyData},
    };
    for (const Case& bad : cases) {
        SCOPED_TRACE(bad.what);
        std::u16string path = Write("bad.wav", bad.bytes);
        SetLastError(0);
        EXPECT_FALSE(PlaySoundW(path.c_str(), nullptr, kFeedback));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA));
    }
    EXPECT_FALSE(PlaySoundW(dir.handheld().c_str(), nullptr, kFeedback)) << "a folder";
    EXPECT_TRUE(platform::test::PlayedSounds().empty());
}

TEST_F(Sound, EveryCutOffFileIsRefused) {
    const auto good =
        MakeWav({.channels = 2, .rate = 8000, .bits = 16, .frames = 20, .listChunk = true});
    for (size_t length = 0; length < good.size(); ++length) {
        std::u16string path =
            Write("cut.wav", std::vector<uint8_t>(good.begin(), good.begin() + ptrdiff_t(length)));
        EXPECT_FALSE(PlaySoundW(path.c_str(), nullptr, kFeedback)) << length << " bytes";
    }
    EXPECT_TRUE(platform::test::PlayedSounds().empty());
}

TEST_F(Sound, SoundsFromMemoryAliasesOrLoopingAreNotAvailable) {
    std::u16string clip = Write("clip.wav", MakeWav({}));
    for (DWORD flag : {DWORD(SND_MEMORY), DWORD(SND_ALIAS), DWORD(SND_RESOURCE), DWORD(SND_LOOP)}) {
        SetLastError(0);
        EXPECT_FALSE(PlaySoundW(clip.c_str(), nullptr, SND_ASYNC | flag)) << flag;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_SUPPORTED));
    }
    EXPECT_TRUE(platform::test::PlayedSounds().empty());
}

} // namespace
