/*
 * Exercises a drop-down list through messages and stylus taps, checking its entries, its
 * selection, what it draws and what it tells the parent. The fixture fills the list with three
 * entries and clears the log, so a test starts closed, with nothing selected and no old messages.
 * Tests tap the field to open the list, then tap, drag or press elsewhere, and read the state back
 * with CB_GETDROPPEDSTATE and CB_GETCURSEL.
 */
#include "controls_fixture.h"

using namespace controlstest;
using namespace usertest;

namespace {

// Height of a list row. The field ends at y 100 and the rows start at 101, so row 1 spans 121-140.
constexpr int kRow = 20;

class ComboBox : public Controls {
protected:
    void SetUp() override {
        Controls::SetUp();
        // A window beside the field and under where the list opens.
        below = MakeWindow(WS_CHILD | WS_VISIBLE, 0, 110, 240, 100, parent, u"below");
        // The height of 80 covers the field and its list together; the field itself takes 20 of
        // it.
        combo = Make(u"combobox", nullptr,
                     WS_CLIPSIBLINGS | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST | CBS_AUTOHSCROLL,
                     100, 80, 120, 80, 0x5002);
        ASSERT_TRUE(combo);
        for (LPCWSTR name : {u"default", u"blu", u"notte"})
            SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
        Pump();
        // Drops what creation and filling logged, so the tests see their own messages.
        Log::Instance().Clear();
    }
    bool Open() { return SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0) != 0; }
    // A refused index gives a marker text, which tells it apart from an entry that is an empty
    // string.
    std::u16string Item(int index) {
        WCHAR buffer[100] = {};
        LRESULT length = SendMessageW(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(buffer));
        return length == CB_ERR ? u"<CB_ERR>" : std::u16string(buffer);
    }
    HWND below = nullptr;
    HWND combo = nullptr;
};

TEST_F(ComboBox, HoldsItsEntries) {
    RECT rect{};
    GetWindowRect(combo, &rect);
    EXPECT_EQ(rect.bottom - rect.top, 20) << "the field; the rest of the height is the list's";
    EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 3);
    // Adding entries selects none of them.
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(Item(1), u"blu");
    EXPECT_EQ(Item(3), u"<CB_ERR>");
    EXPECT_EQ(Item(-1), u"<CB_ERR>");
    // "notte" has 5 characters; the closing null is not counted.
    EXPECT_EQ(SendMessageW(combo, CB_GETLBTEXTLEN, 2, 0), 5);
    // The null text pointer is refused.
    EXPECT_EQ(SendMessageW(combo, CB_ADDSTRING, 0, 0), CB_ERR);

    EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, 2, 0), 2);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 2);
    // Index 7 is past the three entries: the call fails and also clears the earlier selection of
    // 2.
    EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, 7, 0), CB_ERR);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(SendMessageW(combo, CB_RESETCONTENT, 0, 0), 0);
    EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    // Gives a posted notification the chance to arrive before the log is checked.
    Pump();
    EXPECT_TRUE(Commands().empty()) << "only a pick by the user notifies";
}

TEST_F(ComboBox, ATapOpensTheListAboveTheOtherWindowsAndAPickNotifies) {
    // Lies inside the border and stops 20 pixels short of the right edge, so that the dark pixels
    // counted are the entry's text and not the arrow.
    RECT field{102, 82, 200, 98};
    EXPECT_EQ(DarkPixels(field), 0) << "nothing selected, nothing shown";
    Tap(150, 90);
    ASSERT_TRUE(Open());
    platform::test::SaveScreenshot("controls_combo_open.png");
    // Three rows below the field, drawn over the window beneath.
    for (int row = 0; row < 3; ++row)
        EXPECT_GT(DarkPixels(RECT{104, 101 + row * kRow, 200, 101 + (row + 1) * kRow}), 15) << row;

    // 101 + 20 + 10 = 131, the middle of row 1.
    Tap(130, 101 + kRow + kRow / 2); // "blu"
    EXPECT_FALSE(Open());
    auto commands = Commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].code, CBN_SELCHANGE);
    EXPECT_EQ(commands[0].id, 0x5002);
    EXPECT_EQ(commands[0].control, combo);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
    EXPECT_GT(DarkPixels(field), 15) << "the selection shows";
    EXPECT_TRUE(Log::Instance().Messages(below, {WM_LBUTTONDOWN}).empty());
}

TEST_F(ComboBox, APressThatSlidesOffTheFieldOpensNothing) {
    platform::test::StylusDown(150, 90);
    // The release at y 200 is far below the field, which ends at 100.
    platform::test::StylusMove(150, 200);
    platform::test::StylusUp(150, 200);
    Pump();
    EXPECT_FALSE(Open());
}

TEST_F(ComboBox, APressOutsideTheOpenListClosesItAndReachesNoWindow) {
    Tap(150, 90);
    ASSERT_TRUE(Open());
    // Opening the list needed a tap of its own; clearing here leaves just the closing tap to be
    // examined.
    Log::Instance().Clear();
    Tap(20, 180); // on the window beneath, outside the list
    EXPECT_FALSE(Open());
    EXPECT_TRUE(Log::Instance().Messages(below, {WM_LBUTTONDOWN, WM_LBUTTONUP}).empty());
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_TRUE(Near(At(20, 180), kWhite)) << "the list is gone from the screen";
    // The first tap was used up by closing the list, so it takes a second one to reach the window.
    Tap(20, 180); // now the window beneath gets it
    EXPECT_EQ(Log::Instance().Messages(below, {WM_LBUTTONDOWN}).size(), 1u);
}

TEST_F(ComboBox, ManyEntriesScrollByDraggingInTheList) {
    // Makes 15 entries in all, "tema a" to "tema l" after the first three.
    for (int i = 0; i < 12; ++i) {
        std::u16string name = u"tema " + std::u16string(1, char16_t(u'a' + i));
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    }
    Tap(150, 90);
    ASSERT_TRUE(Open());
    // From 170 up to 90 is 80 pixels, four rows of 20. The release ends over the field, and still
    // the list stays open.
    platform::test::StylusDown(150, 170);
    for (int y = 165; y >= 90; y -= 5)
        platform::test::StylusMove(150, y);
    platform::test::StylusUp(150, 90);
    Pump();
    EXPECT_TRUE(Open()) << "a drag picks nothing";
    EXPECT_TRUE(Commands().empty());
    Tap(150, 101 + kRow / 2); // the first row showing, now further down the list
    EXPECT_FALSE(Open());
    LRESULT picked = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    // Asks for one row less than the full drag distance would give.
    EXPECT_GE(picked, 3);
    EXPECT_EQ(Commands().size(), 1u);
}

TEST_F(ComboBox, ThePlainStyleShowsItsTextAndOpensEvenWhenEmpty) {
    // Has no CBS_DROPDOWNLIST style and no entries; its window text takes the place of a
    // selection.
    HWND type = Make(u"COMBOBOX", u"Tipo", WS_TABSTOP, 0, 240, 70, 20, 5103);
    ASSERT_TRUE(type);
    EXPECT_GT(DarkPixels(RECT{2, 242, 50, 258}), 15) << "its text";
    EXPECT_EQ(Text(type), u"Tipo");
    Tap(30, 250);
    EXPECT_TRUE(SendMessageW(type, CB_GETDROPPEDSTATE, 0, 0));
    platform::test::SaveScreenshot("controls_combo_empty.png");
    Tap(30, 275); // inside the empty list: nothing to pick
    EXPECT_FALSE(SendMessageW(type, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_TRUE(Commands().empty());
}

} // namespace
