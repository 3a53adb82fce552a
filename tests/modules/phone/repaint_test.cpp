// Status changes repaint only their own areas: with the shipped theme, the
// screen after a series of them (signal, battery, operator, calls, texts,
// the top bar's heart and signal) is the screen that a repaint of every
// window shows, pixel for pixel, so that nothing is left undrawn or stale.
#include <gtest/gtest.h>

#include <vector>

#include "Mox_Codes.h"
#include "Mox_Toolkit.h"
#include "platform/test/host.h"
#include "platform/user.h"
#include "shell_system.h"

namespace {

constexpr int kWidth = 240, kHeight = 320;

std::vector<uint16_t> Screen() {
    std::vector<uint16_t> pixels;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            pixels.push_back(platform::test::ScreenPixel565(x, y));
    return pixels;
}

// The first pixel where two screens differ, for the message.
std::string FirstDifference(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) {
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return "(" + std::to_string(i % kWidth) + ", " + std::to_string(i / kWidth) + ")";
    return "none";
}

class Repaints : public testing::Test {
protected:
    static void SetUpTestSuite() {
        shell = &ShellSystem::Get(
            {"libTivDisplay", "VT_Theme", "libMoxD_Default", "libMoxD_Menu", "VT_Phone"});
        ASSERT_TRUE(shell->failed.empty());
        phone = static_cast<Mox_Toolkit*>(shell->Find("Phone"));
        topBar = static_cast<Mox_Toolkit*>(shell->Find("eDesktop_Menu"));
        ASSERT_NE(phone, nullptr);
        ASSERT_NE(topBar, nullptr);
    }
    static void Raise(long code, const void* data) {
        shell->land.Event(code, const_cast<void*>(data), nullptr);
        ShellSystem::Pump();
    }
    static void Raise(long code, long value) { Raise(code, reinterpret_cast<void*>(value)); }
    // Every window painted again from nothing but its state.
    static std::vector<uint16_t> RepaintedScreen() {
        for (HWND window : {Mox_Toolkit::TheWall, PhoneWindow()})
            if (window) {
                InvalidateRect(window, nullptr, TRUE);
                UpdateWindow(window);
            }
        ShellSystem::Pump();
        return Screen();
    }
    static HWND PhoneWindow() {
        return reinterpret_cast<HWND>(phone->Setup(MOX_TK_SETUP_GET_WINDOW, nullptr));
    }
    static void ExpectAsRepainted(const char* shot) {
        const std::vector<uint16_t> shown = Screen();
        platform::test::SaveScreenshot(std::string("screenshots/") + shot + "-changes.png");
        const std::vector<uint16_t> repainted = RepaintedScreen();
        platform::test::SaveScreenshot(std::string("screenshots/") + shot + "-repainted.png");
        EXPECT_TRUE(shown == repainted)
            << "first difference at " << FirstDifference(shown, repainted);
    }

    static inline ShellSystem* shell = nullptr;
    static inline Mox_Toolkit* phone = nullptr;
    static inline Mox_Toolkit* topBar = nullptr;
};

TEST_F(Repaints, TopBarChangesOnTheDesktop) {
    shell->ShowDesktop();
    ShellSystem::Pump();
    for (long level : {30, 60, 90, 5})
        Raise(MOX_EVENT_SIGNAL, level);
    Raise(MOX_EVENT_STILL_CONNECTED, nullptr);
    topBar->cmd(101, reinterpret_cast<void*>(55)); // its own smaller area
    ShellSystem::Pump();
    ExpectAsRepainted("repaint-desktop");
}

TEST_F(Repaints, PhoneScreenChanges) {
    shell->ShowDesktop();
    Raise(MOX_EVENT_CONNECTED, "demo");
    // A text that runs on past its box, shown whole, then a short one over it.
    Raise(MOX_EVENT_BROADCAST_TEXT, "Benvenuti nella rete");
    phone->Show();
    ShellSystem::Pump();
    Raise(MOX_EVENT_SIGNAL, 70);
    Raise(MOX_EVENT_POWER_SOURCE, 0L);
    Raise(MOX_EVENT_BATTERY_LEVEL, 80);
    Raise(MOX_EVENT_OPERATOR, "I TIM");
    Raise(MOX_EVENT_CALL_STATE, "VOICE");
    Raise(MOX_EVENT_BROADCAST_TEXT, "Ciao");
    Raise(MOX_EVENT_SIGNAL, 20);
    Raise(MOX_EVENT_BATTERY_LEVEL, 150);
    Raise(MOX_EVENT_CALL_STATE, "X");
    ExpectAsRepainted("repaint-phone");
    phone->Hide();
}

} // namespace
