/*
 * Checks which window gets stylus and key input, and what the messages carry. The platform::test
 * calls play the user, Pump lets the windows handle what is waiting, and the shared Log keeps what
 * each window received. Taking the log empties it, while Messages only looks, so a test that needs
 * both calls Messages first. The fixture gives each test a full-screen window with a child inside
 * it.
 */
#include <gtest/gtest.h>

#include "platform/test/host.h"
#include "platform/test/kernel.h"
#include "user_test_support.h"

using namespace usertest;

namespace {

// The casts to SHORT keep the sign: a point left of or above a window has negative client
// coordinates. An x of -120 travels as 65416 in the low word and would stay 65416 without the
// cast.
POINT PointOf(LPARAM lParam) {
    return POINT{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
}

// The child sits at (20, 40) and is 100 by 100, so it covers x 20 to 119 and y 40 to 139 of the
// screen. The points in the tests are chosen around those edges.
class Input : public ::testing::Test {
protected:
    void SetUp() override {
        back = MakeWindow(WS_VISIBLE, 0, 0, 240, 320);
        child = MakeWindow(WS_CHILD | WS_VISIBLE, 20, 40, 100, 100, back);
        Pump();
        // Drops the messages that creating the windows caused, so the tests see only their own.
        Log::Instance().Clear();
    }
    void TearDown() override {
        // Reset here rather than in the test that changes it, so that it also happens when an
        // assertion ends that test early.
        platform::test::SetTimeScale(1);
        DestroyAll();
    }
    // The stylus messages each window got, with their points.
    std::vector<std::pair<UINT, POINT>> Stylus(HWND hwnd) {
        std::vector<std::pair<UINT, POINT>> out;
        // Empties the whole log, the other windows' messages included: a second call for another
        // window finds nothing until there is new input.
        for (auto& r : Log::Instance().Take())
            if (r.hwnd == hwnd && (r.message == WM_LBUTTONDOWN || r.message == WM_MOUSEMOVE ||
                                   r.message == WM_LBUTTONUP))
                out.emplace_back(r.message, PointOf(r.lParam));
        return out;
    }
    HWND back = nullptr, child = nullptr;
};

TEST_F(Input, TapReachesTheTopmostWindowUnderItInClientCoordinates) {
    struct Case {
        int x, y;
        bool inChild;
        // (119, 139) is the child's last pixel and (120, 140) the first one past its corner. The
        // back window starts at the screen's origin, so there client and screen coordinates agree.
        POINT client;
    } cases[] = {{30, 50, true, {10, 10}},
                 {119, 139, true, {99, 99}},
                 {120, 140, false, {120, 140}},
                 {200, 300, false, {200, 300}}};
    for (const Case& c : cases) {
        platform::test::Tap(c.x, c.y);
        Pump();
        auto got = Stylus(c.inChild ? child : back);
        // Ends the test on a wrong count, since the lines below index both entries.
        ASSERT_EQ(got.size(), 2u) << c.x << "," << c.y;
        EXPECT_EQ(got[0].first, UINT(WM_LBUTTONDOWN));
        EXPECT_EQ(got[1].first, UINT(WM_LBUTTONUP));
        EXPECT_EQ(got[0].second.x, c.client.x);
        EXPECT_EQ(got[0].second.y, c.client.y);
    }
}

TEST_F(Input, TheWindowThatGotThePressKeepsTheStylus) {
    platform::test::StylusDown(30, 50);
    platform::test::StylusMove(200, 200);
    platform::test::StylusUp(210, 220);
    Pump();
    // Reads the whole log instead of calling Stylus, so that a message that strayed to the back
    // window fails the check too.
    auto log = Log::Instance().Take();
    std::vector<std::pair<UINT, POINT>> got;
    for (auto& r : log)
        if (r.message >= WM_MOUSEMOVE && r.message <= WM_LBUTTONUP) {
            EXPECT_EQ(r.hwnd, child);
            got.emplace_back(r.message, PointOf(r.lParam));
        }
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1].first, UINT(WM_MOUSEMOVE));
    // Points stay relative to the child even outside it: the move to x 200 gives 200 - 20 = 180,
    // and the lift at y 220 gives 220 - 40 = 180.
    EXPECT_EQ(got[1].second.x, 180);
    EXPECT_EQ(got[2].second.y, 180);
}

TEST_F(Input, AWindowThatTookTheCaptureBetweenPressesGetsTheNextOne) {
    HWND popup = MakeWindow(WS_POPUP | WS_VISIBLE, 150, 150, 60, 60);
    // Puts the back window in front again after the popup was made, so the later check can tell
    // whether the captured press activated the popup.
    SetForegroundWindow(back);
    Pump();
    SetCapture(popup);
    Log::Instance().Clear();
    platform::test::Tap(30, 50); // over the child, far from the popup
    Pump();
    auto got = Stylus(popup);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].second.x, 30 - 150);
    EXPECT_EQ(got[0].second.y, 50 - 150);
    EXPECT_EQ(GetForegroundWindow(), back) << "a captured press activates nothing";
    platform::test::Tap(30, 50); // the lift ended the capture
    Pump();
    EXPECT_EQ(Stylus(child).size(), 2u);
}

TEST_F(Input, HoldIsTheContextGestureAndATapIsNot) {
    platform::test::SetTimeScale(50);
    std::vector<DWORD> gestures;
    // Asks for the gesture while the press is being handled, so each press adds one entry to
    // gestures. Other messages return false and are left to the usual handling.
    Log::Instance().handler = [&](HWND hwnd, UINT message, WPARAM, LPARAM lParam, LRESULT& result) {
        if (message != WM_LBUTTONDOWN)
            return false;
        SHRGINFO info{20, hwnd, PointOf(lParam), SHRG_RETURNCMD | SHRG_NOANIMATION};
        gestures.push_back(SHRecognizeGesture(&info));
        result = 0;
        return true;
    };
    // Press and lift are both waiting before Pump runs, so the recognizer finds the stylus already
    // up and answers 0.
    platform::test::Tap(60, 60);
    Pump();
    DWORD start = GetTickCount();
    platform::test::StylusDown(60, 60);
    platform::test::StylusMove(62, 61); // a tremble within a few pixels still holds
    Pump();                             // the gesture waits while the stylus stays down
    EXPECT_GE(GetTickCount() - start, 500u);
    // Not pumped by itself: the lift is handled along with the next press.
    platform::test::StylusUp(62, 61);
    platform::test::StylusDown(60, 60);
    platform::test::StylusMove(90, 60); // a slide is no hold
    Pump();
    platform::test::StylusUp(90, 60);
    Pump();
    EXPECT_EQ(gestures, (std::vector<DWORD>{0, GN_CONTEXTMENU, 0}));
}

TEST_F(Input, KeysGoToTheFocusedWindow) {
    SetFocus(child);
    EXPECT_EQ(GetFocus(), child);
    platform::test::Key(VK_DOWN);
    platform::test::Key('A'); // the host types characters itself
    platform::test::Char(u'x');
    Pump();
    // Key makes a down and an up but no WM_CHAR, even for 'A'; the single WM_CHAR comes from Char.
    EXPECT_EQ(Log::Instance().Messages(child, {WM_KEYDOWN, WM_KEYUP, WM_CHAR}),
              (std::vector<UINT>{WM_KEYDOWN, WM_KEYUP, WM_KEYDOWN, WM_KEYUP, WM_CHAR}));
    auto log = Log::Instance().Take();
    EXPECT_EQ(log.back().wParam, WPARAM(u'x'));
    EXPECT_TRUE(std::none_of(log.begin(), log.end(), [&](auto& r) {
        return r.hwnd == back && (r.message == WM_KEYDOWN || r.message == WM_CHAR);
    }));
    // A key posted by the program is translated by TranslateMessage.
    PostMessageW(child, WM_KEYDOWN, 'B', 1);
    Pump();
    log = Log::Instance().Take();
    // The character is a small 'b', as no shift key is down.
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](auto& r) {
        return r.hwnd == child && r.message == WM_CHAR && r.wParam == WPARAM(u'b');
    }));
}

TEST_F(Input, HotKeysArriveAsWmHotkeyWithTheKeyInTheHighWord) {
    SetFocus(child);
    // Registered for the back window while the child has the focus, so the hot key cannot arrive
    // there just by following the focus.
    ASSERT_TRUE(RegisterHotKey(back, 0xC050, 0, VK_UP));
    // A key combination that is already taken is refused, whichever window asks.
    EXPECT_FALSE(RegisterHotKey(child, 1, 0, VK_UP));
    platform::test::Key(VK_UP);
    Pump();
    auto log = Log::Instance().Take();
    auto hot = std::find_if(log.begin(), log.end(), [](auto& r) { return r.message == WM_HOTKEY; });
    ASSERT_NE(hot, log.end());
    EXPECT_EQ(hot->hwnd, back);
    EXPECT_EQ(hot->wParam, 0xC050u);
    EXPECT_EQ(HIWORD(hot->lParam), VK_UP);
    EXPECT_EQ(LOWORD(hot->lParam), 0);
    // The hot key replaces the ordinary key press; the focused child must not see it as well.
    EXPECT_TRUE(std::none_of(log.begin(), log.end(), [&](auto& r) {
        return r.message == WM_KEYDOWN && r.wParam == VK_UP;
    }));
    EXPECT_TRUE(UnregisterHotKey(back, 0xC050));
    platform::test::Key(VK_UP);
    Pump();
    // Once unregistered, the same key is an ordinary press for the focused window again.
    EXPECT_EQ(Log::Instance().Messages(child, {WM_KEYDOWN, WM_HOTKEY}),
              std::vector<UINT>{WM_KEYDOWN});
}

TEST_F(Input, ActivationFollowsTheForegroundAndTheMostRecentWindow) {
    HWND other = MakeWindow(WS_VISIBLE, 0, 0, 240, 320, nullptr, u"other");
    Pump();
    EXPECT_EQ(GetForegroundWindow(), other);
    Log::Instance().Clear();
    EXPECT_TRUE(SetForegroundWindow(back));
    EXPECT_EQ(GetForegroundWindow(), back);
    auto log = Log::Instance().Take();
    ASSERT_GE(log.size(), 2u);
    auto deactivated = std::find_if(log.begin(), log.end(), [&](auto& r) {
        return r.hwnd == other && r.message == WM_ACTIVATE && LOWORD(r.wParam) == WA_INACTIVE;
    });
    auto activated = std::find_if(log.begin(), log.end(), [&](auto& r) {
        return r.hwnd == back && r.message == WM_ACTIVATE && LOWORD(r.wParam) != WA_INACTIVE;
    });
    EXPECT_NE(deactivated, log.end());
    EXPECT_NE(activated, log.end());
    // The old window must hear of its loss before the new one is activated. If either was not
    // found, its iterator is the end of the log, which can still be subtracted.
    EXPECT_LT(deactivated - log.begin(), activated - log.begin());
    // The low bit: the most recently active window of that thread.
    EXPECT_TRUE(SetForegroundWindow(other));
    // The handle names the back window, but with the low bit set the call brings up the window
    // last active on its thread, which is other.
    EXPECT_TRUE(SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(back) | 1)));
    EXPECT_EQ(GetForegroundWindow(), other);
    // A tap on a window of another top-level activates that one.
    ShowWindow(other, SW_HIDE);
    // With other hidden, this point lies over the back window and right of the child, which ends
    // at x 119.
    platform::test::Tap(200, 300);
    Pump();
    EXPECT_EQ(GetForegroundWindow(), back);
}

} // namespace
