// The sound service plays the current theme's file for each event, on the
// headless host's record: the start-up sound once, link and call sounds from
// the registry, tap sounds sent to it directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "Mox_Toolkit.h"
#include "platform/test/kernel.h"
#include "platform/test/sound.h"
#include "shell_system.h"
#include "temp_dir.h"

namespace {

std::string LinuxPath(const std::u16string& handheld) {
    std::string out;
    for (char16_t c : handheld)
        out += c == u'\\' ? '/' : char(c);
    return out;
}

std::string FileName(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

class SoundService : public testing::Test {
protected:
    static void SetUpTestSuite() {
        platform::test::SetTimeScale(100); // a sound of half a second ends in 5 ms
        shell = &ShellSystem::Get({"libTivDisplay", "VT_Theme", "libMoxS_Sound"});
        ASSERT_TRUE(shell->failed.empty());
        sound = shell->Find("eSounds");
        ASSERT_NE(sound, nullptr);
    }
    // Waits for the sound that plays to end, so that the next is not skipped.
    static std::vector<std::string> Played() {
        ShellSystem::PumpUntil([] { return !platform::test::SoundPlaying(); }, 5000);
        std::vector<std::string> names;
        for (const auto& played : platform::test::PlayedSounds())
            names.push_back(FileName(played.path));
        platform::test::ClearPlayedSounds();
        return names;
    }
    static inline ShellSystem* shell = nullptr;
    static inline Mox_Base* sound = nullptr;
};

TEST_F(SoundService, PlaysTheStartUpSoundOnceFromTheThemeFolder) {
    auto played = platform::test::PlayedSounds();
    ASSERT_EQ(played.size(), 1u);
    std::string folder = LinuxPath(Mox_Toolkit::eThemePath);
    EXPECT_EQ(played[0].path, folder + "vantor.wav");
    EXPECT_NE(played[0].path.find("/themes/default/"), std::string::npos);
    EXPECT_GT(played[0].frames, 0u) << "the shipped file decodes";
    Played();
    EXPECT_STREQ(sound->GetName(), "eSounds");
    EXPECT_EQ(sound->GetKind(), 7);
}

TEST_F(SoundService, EachEventItsSound) {
    struct Case {
        long code;
        const char* data;
        const char* file;
        bool direct; // tap sounds go straight to the service
    } cases[] = {
        {MOX_EVENT_ENGINE_STARTED, nullptr, "start.wav", false},
        {MOX_EVENT_ENGINE_STOPPED, nullptr, "stop.wav", false},
        {MOX_EVENT_PHONE_IN_RANGE, "nokia", "phone.wav", false},
        {MOX_EVENT_CALL_STATE, "VOICE", "call.wav", false},
        {MOX_EVENT_CALL_STATE, "X", "call_off.wav", false},
        {MOX_EVENT_CALL_STATE, "VOICEX", "call_off.wav", false},
        {MOX_EVENT_THEME_CHANGED, nullptr, "theme.wav", false},
        {MOX_EVENT_TAP, nullptr, "tap.wav", true},
        {MOX_EVENT_TAP_CLOSE, nullptr, "tap_close.wav", true},
        {MOX_EVENT_TAP_OPEN, nullptr, "tap_open.wav", true},
        {MOX_EVENT_TAP_LEFT, nullptr, "tap_left.wav", true},
        {MOX_EVENT_TAP_RIGHT, nullptr, "tap_right.wav", true},
        {MOX_EVENT_SIGNAL, nullptr, nullptr, false},
        {MOX_EVENT_CONNECTED, "nokia", nullptr, false},
    };
    for (const Case& c : cases) {
        void* data = const_cast<char*>(c.data);
        if (c.direct)
            sound->Event(c.code, data, nullptr);
        else
            shell->land.Event(c.code, data, nullptr);
        std::vector<std::string> expected;
        if (c.file)
            expected.push_back(c.file);
        EXPECT_EQ(Played(), expected) << "event " << c.code;
    }
}

// Under --debug a theme sound that is missing or no wave file is named
// once, however often its event comes; a sound skipped because another
// plays is not named.
TEST_F(SoundService, ASoundThatCannotBeReadIsNamedOnceUnderDebug) {
    Played(); // what played before
    TempDir theme;
    std::ofstream(theme.file("start.wav")) << "RIFF not a wave";
    WCHAR saved[Mox_Toolkit::kPathLength];
    Mox_Toolkit::CopyThemePath(saved);
    Mox_Toolkit::SetThemePath((theme.handheld() + u"\\").c_str());
    setenv("VANTOR_DEBUG", "1", 1);
    testing::internal::CaptureStderr();
    for (int again = 0; again < 3; ++again) {
        shell->land.Event(MOX_EVENT_ENGINE_STARTED, nullptr, nullptr);
        shell->land.Event(MOX_EVENT_ENGINE_STOPPED, nullptr, nullptr);
    }
    const std::string said = testing::internal::GetCapturedStderr();
    unsetenv("VANTOR_DEBUG");
    Mox_Toolkit::SetThemePath(saved);
    EXPECT_TRUE(Played().empty());
    for (const std::string& line : {"sound " + theme.file("start.wav") + " not played: ",
                                    "cannot read the sound " + theme.file("stop.wav")}) {
        size_t first = said.find(line);
        EXPECT_NE(first, std::string::npos) << said;
        EXPECT_EQ(said.find(line, first + 1), std::string::npos) << "said twice: " << said;
    }
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;
}

TEST_F(SoundService, ASoundAskedForWhileOnePlaysIsSkipped) {
    platform::test::SetTimeScale(1); // the first sound surely still plays
    shell->land.Event(MOX_EVENT_ENGINE_STARTED, nullptr, nullptr);
    shell->land.Event(MOX_EVENT_ENGINE_STOPPED, nullptr, nullptr);
    EXPECT_EQ(Played(), std::vector<std::string>{"start.wav"});
    platform::test::SetTimeScale(100);
}

} // namespace
