// PlaySoundW on the headless host: real wave files in a temporary folder,
// the host's record of what it would have played, the platform clock; and
// the decoder's samples for each format it reads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/kernel.h"
#include "platform/sound.h"
#include "platform/test/kernel.h"
#include "platform/test/sound.h"
#include "sound/wav.h"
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

bool SdlMapped() {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find("libSDL2") != std::string::npos)
            return true;
    return false;
}

// First of the file, so that no other test has mapped SDL yet: the shipped
// sounds, plain PCM, play without it.
TEST_F(Sound, PlainPcmPlaysWithoutMappingSdl) {
    ASSERT_FALSE(SdlMapped());
    for (uint16_t bits : {8, 16}) {
        std::u16string path = Write("plain.wav", MakeWav({.bits = bits, .frames = 100}));
        ASSERT_TRUE(PlaySoundW(path.c_str(), nullptr, kFeedback));
        PlaySoundW(nullptr, nullptr, 0);
    }
    EXPECT_FALSE(SdlMapped());
    std::u16string path = Write("float.wav", MakeWav({.tag = 3, .bits = 32, .frames = 100}));
    ASSERT_TRUE(PlaySoundW(path.c_str(), nullptr, kFeedback));
    EXPECT_TRUE(SdlMapped()) << "other formats are SDL's";
}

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
        {.channels = 3, .rate = 8000, .bits = 8, .frames = 80},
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

std::vector<uint8_t> Floats(std::initializer_list<float> values) {
    std::vector<uint8_t> bytes(values.size() * 4);
    std::memcpy(bytes.data(), std::data(values), bytes.size());
    return bytes;
}

// One block of IMA ADPCM, mono: the first sample in the header, then nibbles
// of 0 (no change), 505 samples in all.
std::vector<uint8_t> ImaBlock(int16_t first) {
    std::vector<uint8_t> block(256, 0);
    block[0] = uint8_t(first);
    block[1] = uint8_t(uint16_t(first) >> 8);
    return block;
}

// Every sample format a theme's tools write plays, as 8-bit unsigned or
// 16-bit signed samples of the same values.
TEST_F(Sound, EveryCommonSampleFormatPlaysWithItsValues) {
    constexpr uint16_t kFloat = 3, kALaw = 6, kMuLaw = 7, kIma = 0x11;
    std::vector<uint8_t> twoImaBlocks = ImaBlock(1000);
    const std::vector<uint8_t> second = ImaBlock(-2000);
    twoImaBlocks.insert(twoImaBlocks.end(), second.begin(), second.end());
    const struct Case {
        const char* what;
        WavFormat format;
        uint64_t frames;
        unsigned bits;
        std::vector<int> samples; // the first ones, as played
    } cases[] = {
        {"8-bit", {.bits = 8, .data = {0x00, 0x80, 0xFF}}, 3, 8, {0x00, 0x80, 0xFF}},
        {"16-bit", {.bits = 16, .data = {0x00, 0x40, 0x00, 0xC0}}, 2, 16, {16384, -16384}},
        {"24-bit", {.bits = 24, .data = {0, 0, 0x40, 0, 0, 0xC0}}, 2, 16, {16384, -16384}},
        {"32-bit", {.bits = 32, .data = {0, 0, 0, 0x40, 0, 0, 0, 0xC0}}, 2, 16, {16384, -16384}},
        {"float",
         {.tag = kFloat, .bits = 32, .data = Floats({0.5f, -1.0f})},
         2,
         16,
         {16383, -32767}},
        {"µ-law",
         {.tag = kMuLaw, .bits = 8, .data = {0xFF, 0x80, 0x00}},
         3,
         16,
         {0, 32124, -32124}},
        {"A-law", {.tag = kALaw, .bits = 8, .data = {0xD5, 0x55}}, 2, 16, {8, -8}},
        {"IMA ADPCM",
         {.tag = kIma,
          .bits = 4,
          .blockAlign = 256,
          .fmtExtra = {2, 0, 0xF9, 0x01},
          .data = twoImaBlocks},
         1010,
         16,
         {1000, 1000}},
        {"stereo 24-bit",
         {.channels = 2, .bits = 24, .data = {0, 0, 0x40, 0, 0, 0xC0}},
         1,
         16,
         {16384, -16384}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::host::SoundClip clip;
        std::string why;
        ASSERT_EQ(platform::sound::DecodeWav(MakeWav(c.format), clip, &why),
                  platform::sound::WavResult::Ok)
            << why;
        EXPECT_EQ(clip.Frames(), c.frames);
        EXPECT_EQ(clip.bitsPerSample, c.bits);
        EXPECT_EQ(clip.channels, c.format.channels);
        for (size_t i = 0; i < c.samples.size(); ++i) {
            const int got = c.bits == 8
                                ? clip.samples.at(i)
                                : int16_t(clip.samples.at(2 * i) | clip.samples.at(2 * i + 1) << 8);
            EXPECT_NEAR(got, c.samples[i], 1) << "sample " << i;
        }
        if (c.format.tag == kIma) {
            EXPECT_EQ(int16_t(clip.samples[2 * 505] | clip.samples[2 * 505 + 1] << 8), -2000)
                << "the second block starts at its own first sample";
        }
        platform::test::ClearPlayedSounds();
        std::u16string path = Write("format.wav", MakeWav(c.format));
        ASSERT_TRUE(PlaySoundW(path.c_str(), nullptr, kFeedback));
        ASSERT_EQ(platform::test::PlayedSounds().size(), 1u);
        EXPECT_EQ(platform::test::PlayedSounds()[0].frames, c.frames);
        EXPECT_EQ(platform::test::PlayedSounds()[0].bitsPerSample, c.bits);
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
        {"8-bit float", WithField(good, 20, 3)},
        {"MS ADPCM without its coefficients", WithField(good, 20, 2)},
        {"MPEG audio", WithField(good, 20, 0x55)},
        {"no channels", WithField(good, 22, 0)},
        {"rate 0", WithField(WithField(good, 24, 0), 26, 0)},
        {"rate 1 Hz", WithField(WithField(good, 24, 1), 26, 0)},
        {"block size not the frame's", WithField(good, 32, 4)},
        {"24-bit samples in one-byte blocks", WithField(good, 34, 24)},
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

// A file cut short in its header is refused; one cut in its samples plays
// the whole frames it still holds, as any player would.
TEST_F(Sound, ACutOffFilePlaysOnlyItsWholeFrames) {
    const auto good =
        MakeWav({.channels = 2, .rate = 8000, .bits = 16, .frames = 20, .listChunk = true});
    constexpr size_t kSamplesAt = 56; // RIFF, WAVE, fmt (24), LIST (12), data header (8)
    for (size_t length = 0; length < good.size(); ++length) {
        SCOPED_TRACE(testing::Message() << length << " bytes");
        platform::test::ClearPlayedSounds();
        std::u16string path =
            Write("cut.wav", std::vector<uint8_t>(good.begin(), good.begin() + ptrdiff_t(length)));
        const uint64_t frames = length < kSamplesAt ? 0 : (length - kSamplesAt) / 4;
        ASSERT_EQ(PlaySoundW(path.c_str(), nullptr, kFeedback), frames > 0);
        if (frames > 0) {
            EXPECT_EQ(platform::test::PlayedSounds().at(0).frames, frames);
        }
        PlaySoundW(nullptr, nullptr, 0);
    }
}

// Lengths that claim far more than the file holds (4 GiB) are taken for what
// is there: the file plays its whole frames and asks for no more memory.
TEST_F(Sound, LengthsBeyondTheFileAreCutToIt) {
    auto bytes = MakeWav({.channels = 1, .rate = 8000, .bits = 16, .frames = 300});
    for (size_t at : {size_t(4), size_t(40)})
        for (size_t i = 0; i < 4; ++i)
            bytes[at + i] = 0xFF;
    bytes.pop_back(); // half a frame at the end
    ASSERT_TRUE(PlaySoundW(Write("claims.wav", bytes).c_str(), nullptr, kFeedback));
    EXPECT_EQ(platform::test::PlayedSounds().at(0).frames, 299u);
}

TEST_F(Sound, ARefusedFileSaysWhyUnderDebug) {
    std::u16string path = Write("mp3.wav", WithField(MakeWav({.bits = 8, .frames = 10}), 20, 0x55));
    setenv("VANTOR_DEBUG", "1", 1);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(PlaySoundW(path.c_str(), nullptr, kFeedback));
    const std::string said = testing::internal::GetCapturedStderr();
    unsetenv("VANTOR_DEBUG");
    EXPECT_NE(said.find(dir.file("mp3.wav")), std::string::npos) << said;
    EXPECT_NE(said.find("not played: "), std::string::npos) << said;
    EXPECT_GT(said.size(), dir.file("mp3.wav").size() + 30) << "a reason follows: " << said;
    testing::internal::CaptureStderr();
    PlaySoundW(path.c_str(), nullptr, kFeedback);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "quiet without --debug";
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
