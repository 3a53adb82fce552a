/*
 * Presses a push button with simulated stylus input and checks the WM_COMMAND the parent logged
 * and the pixels on the screen. The button covers x 100-199 and y 80-99, which decides whether a
 * stylus point counts as on it or off it. Input must be pumped before the screen or the log is
 * read.
 */
#include "controls_fixture.h"

using namespace controlstest;
using namespace usertest;

namespace {

class Button : public Controls {
protected:
    void SetUp() override {
        Controls::SetUp();
        button = Make(u"BUTTON", u"Refresh", WS_BORDER | WS_TABSTOP, 100, 80, 100, 20, 20497);
        ASSERT_TRUE(button);
    }
    HWND button = nullptr;
};

TEST_F(Button, ATapSendsBnClickedWithItsIdentifierAndHandle) {
    Tap(150, 90);
    auto commands = Commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].id, 20497);
    EXPECT_EQ(commands[0].code, BN_CLICKED);
    EXPECT_EQ(commands[0].control, button);
}

TEST_F(Button, DrawsPressedWhileHeldOverItAndClicksOnlyWhenReleasedOverIt) {
    // Sampled before any press, so later checks compare with the real resting colour.
    COLORREF face = At(150, 84);
    EXPECT_FALSE(Near(face, kPressed));
    EXPECT_GT(DarkPixels(RECT{110, 82, 190, 98}), 20) << "its text";
    platform::test::StylusDown(150, 90);
    Pump();
    EXPECT_TRUE(Near(At(150, 84), kPressed));
    platform::test::StylusMove(150, 150); // off the button
    Pump();
    EXPECT_TRUE(Near(At(150, 84), face));
    platform::test::StylusMove(120, 85); // back on it
    Pump();
    EXPECT_TRUE(Near(At(150, 84), kPressed));
    platform::test::StylusMove(20, 200);
    platform::test::StylusUp(20, 200);
    Pump();
    EXPECT_TRUE(Commands().empty());
    EXPECT_TRUE(Near(At(150, 84), face));

    platform::test::StylusDown(150, 90);
    // The path leaves the button and comes back before the release: where the stylus lifts decides
    // the click.
    platform::test::StylusMove(20, 200);
    platform::test::StylusMove(160, 95);
    platform::test::StylusUp(160, 95);
    Pump();
    EXPECT_EQ(Commands().size(), 1u);
}

TEST_F(Button, ADisabledButtonSendsNothing) {
    EnableWindow(button, FALSE);
    Tap(150, 90);
    EXPECT_TRUE(Commands().empty());
}

} // namespace
