/*
 * Types into a single-line text field and checks its text, its notifications and its drawing. A
 * tap gives the field the focus and places the caret; characters and keys then act at that caret.
 * Results are read through the window text calls, the parent's logged WM_COMMANDs and counts of
 * dark pixels, after the input has been pumped.
 */
#include <thread>

#include "controls_fixture.h"
#include "platform/kernel.h"

using namespace controlstest;
using namespace usertest;

namespace {

class Edit : public Controls {
protected:
    void SetUp() override {
        Controls::SetUp();
        // Covers x 50-199 and y 60-79, so a tap at x 198 lands right of the short text and one at
        // x 52 before it.
        edit = Make(u"EDIT", u"Nome", WS_BORDER | WS_TABSTOP, 50, 60, 150, 20, 20496);
        ASSERT_TRUE(edit);
    }
    // As the host gives a backspace: the key, and the character it types.
    void Backspace() {
        platform::test::KeyDown(VK_BACK);
        platform::test::Char(u'\b');
        platform::test::KeyUp(VK_BACK);
        Pump();
    }
    // Sends characters without key-down or key-up, and pumps once after the last one.
    void Type(const std::u16string& text) {
        for (char16_t ch : text)
            platform::test::Char(ch);
        Pump();
    }
    // Uses up the log through Commands(), so a second call counts from there on, whatever code it
    // asks for.
    int Codes(WORD code) {
        int count = 0;
        for (const Command& command : Commands())
            count += command.code == code && command.control == edit && command.id == 20496;
        return count;
    }
    HWND edit = nullptr;
};

TEST_F(Edit, ATapFocusesItAndTypingGoesAtTheCaret) {
    Tap(198, 70); // right of the text: the caret goes to the end
    EXPECT_EQ(GetFocus(), edit);
    Type(u" Già");
    EXPECT_EQ(Text(edit), u"Nome Già");
    Backspace();
    EXPECT_EQ(Text(edit), u"Nome Gi");

    Tap(52, 70); // before the first letter
    Type(u"è");
    EXPECT_EQ(Text(edit), u"èNome Gi");
    platform::test::Key(VK_END);
    // End and Left put the caret before the final "i", which Delete then removes: "èNome Gi"
    // becomes "èNome G".
    platform::test::Key(VK_LEFT);
    platform::test::Key(VK_DELETE);
    Pump();
    EXPECT_EQ(Text(edit), u"èNome G");
    // Forgets the EN_CHANGEs of the edits above; the count of 0 then speaks for Home and the
    // backspace alone.
    Log::Instance().Clear();
    platform::test::Key(VK_HOME);
    Backspace(); // nothing before the caret
    EXPECT_EQ(Text(edit), u"èNome G");
    EXPECT_EQ(Codes(EN_CHANGE), 0);
}

TEST_F(Edit, TellsTheParentAboutFocusAndChanges) {
    Tap(100, 70);
    Type(u"x");
    Backspace();
    std::vector<WORD> codes;
    for (const Command& command : Commands())
        if (command.control == edit)
            codes.push_back(command.code);
    // The tap gives the focus code, then typing and erasing "x" give one change each.
    EXPECT_EQ(codes, (std::vector<WORD>{EN_SETFOCUS, EN_CHANGE, EN_CHANGE}));
}

TEST_F(Edit, TextThroughTheWindowTextCallsFromAnyThread) {
    EXPECT_EQ(GetWindowTextLengthW(edit), 4);
    // Setting the text from another thread waits for the window's own thread to handle it. This
    // thread must pump before join(), or both would wait for each other.
    std::thread other([&] { EXPECT_TRUE(SetWindowTextW(edit, u"Modulo non attivato")); });
    EXPECT_TRUE(PumpUntil([&] { return Text(edit) == u"Modulo non attivato"; }));
    other.join();
    WCHAR small[7];
    // Seven places hold six characters and the null, so the text is cut to "Modulo".
    EXPECT_EQ(GetWindowTextW(edit, small, 7), 6);
    EXPECT_EQ(std::u16string(small), u"Modulo");
    EXPECT_EQ(Codes(EN_CHANGE), 1);

    // Typing continues after the text that was set.
    Tap(198, 70);
    Type(u"!");
    EXPECT_EQ(Text(edit), u"Modulo non attivato!");
}

TEST_F(Edit, ShowsItsTextItsBorderAndTheCaretWhenFocused) {
    Pump();
    EXPECT_TRUE(Near(At(50, 70), RGB(0, 0, 0))) << "the border of WS_BORDER";
    EXPECT_TRUE(Near(At(120, 70), kWhite));
    EXPECT_GT(DarkPixels(RECT{52, 62, 90, 78}), 20) << "the text";
    HWND plain = Make(u"EDIT", u"", 0, 50, 100, 150, 20, 1);
    EXPECT_TRUE(Near(At(50, 110), kWhite)) << "no border without WS_BORDER";
    // With no text, border or focus nothing is dark, so what the tap adds is the caret.
    int before = DarkPixels(RECT{50, 100, 200, 120});
    EXPECT_EQ(before, 0);
    Tap(100, 110);
    EXPECT_GT(DarkPixels(RECT{50, 100, 60, 120}), 6) << "the caret";
    Type(u"Valore");
    EXPECT_GT(DarkPixels(RECT{50, 100, 200, 120}), 40);
    (void)plain;
}

TEST_F(Edit, LongTextScrollsToKeepTheCaretInView) {
    Tap(198, 70);
    Type(u" con un testo molto più lungo del campo");
    Pump();
    // The end of the text shows, with the caret right after it.
    EXPECT_GT(DarkPixels(RECT{180, 62, 199, 78}), 10);
    platform::test::Key(VK_HOME);
    Pump();
    // Shows where Home put the caret: the letter lands at index 0 and the view has scrolled back
    // to it.
    Type(u"X");
    EXPECT_EQ(Text(edit).substr(0, 5), u"XNome");
    EXPECT_GT(DarkPixels(RECT{52, 62, 62, 78}), 10) << "back at the start";
}

TEST_F(Edit, ReadOnlyAndNumberFieldsRefuseWhatTheyDoNotTake) {
    HWND readOnly = Make(u"EDIT", u"fisso", ES_READONLY, 50, 100, 150, 20, 1);
    HWND number = Make(u"EDIT", u"", ES_NUMBER, 50, 130, 150, 20, 2);
    Tap(100, 110);
    Type(u"abc");
    EXPECT_EQ(Text(readOnly), u"fisso");
    Tap(100, 140);
    // Characters are judged one at a time: the "a" is refused and the digits around it stay.
    Type(u"1a2");
    EXPECT_EQ(Text(number), u"12");
}

} // namespace
