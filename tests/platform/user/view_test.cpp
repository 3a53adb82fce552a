// The window manager asks the view above the windows only through the table
// that view fills in: with a view of the test's own in place of the shell,
// every menu, message box and first look at input goes to it.
#include <gtest/gtest.h>

#include "platform/test/host.h"
#include "user/view.h"
#include "user_test_support.h"

using namespace usertest;

namespace {

struct Asked {
    int starts = 0;
    std::vector<std::u16string> menu;
    POINT menuAt{};
    int menusClosed = 0;
    std::u16string boxCaption, boxText;
    int boxDismissed = 0;
    bool takeStylus = false;
    int stylusLooks = 0;
    int keyLooks = 0;
} g_asked;

constexpr UINT_PTR kPicked = 9;
constexpr int kBox = 42;

const platform::user::View kRecordingView = {
    [] { ++g_asked.starts; },
    [](const platform::host::InputEvent&) {
        ++g_asked.stylusLooks;
        return g_asked.takeStylus;
    },
    [](const platform::host::InputEvent&) {
        ++g_asked.keyLooks;
        return true;
    },
    [](const std::vector<platform::user::MenuItem>& items, int x, int y, UINT, DWORD) {
        for (const auto& item : items)
            g_asked.menu.push_back(item.text);
        g_asked.menuAt = {x, y};
        return true;
    },
    [](UINT_PTR* choice) {
        *choice = kPicked;
        return true;
    },
    [] { ++g_asked.menusClosed; },
    [](std::u16string caption, std::u16string text, UINT, DWORD) {
        g_asked.boxCaption = caption;
        g_asked.boxText = text;
        return kBox;
    },
    [](int id) { return id == kBox; },
    [](int id) { g_asked.boxDismissed = id; },
};

size_t Presses(HWND window) {
    return Log::Instance().Messages(window, {WM_LBUTTONDOWN}).size();
}

TEST(UserView, MenusMessageBoxesAndInputGoThroughTheTable) {
    // Before the window manager starts: the shell's own view never runs here.
    platform::user::SetView(kRecordingView);
    HWND window = MakeWindow(WS_VISIBLE, 0, 0, 240, 320);
    Pump();
    EXPECT_EQ(g_asked.starts, 1);

    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 7, u"Uno");
    AppendMenuW(menu, MF_STRING, kPicked, u"Due");
    EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD, 10, 20, window, nullptr), BOOL(kPicked));
    EXPECT_EQ(g_asked.menu, (std::vector<std::u16string>{u"Uno", u"Due"}));
    EXPECT_EQ(g_asked.menuAt.x, 10);
    EXPECT_EQ(g_asked.menuAt.y, 20);
    EXPECT_EQ(g_asked.menusClosed, 1);
    DestroyMenu(menu);

    EXPECT_EQ(MessageBoxW(window, u"Testo", u"Titolo", MB_OK), IDOK);
    EXPECT_EQ(g_asked.boxCaption, u"Titolo");
    EXPECT_EQ(g_asked.boxText, u"Testo");
    EXPECT_EQ(g_asked.boxDismissed, kBox);

    // What the view takes never reaches the window; the rest does.
    Log::Instance().Clear();
    g_asked.takeStylus = true;
    platform::test::Tap(50, 50);
    Pump();
    EXPECT_EQ(Presses(window), 0u);
    g_asked.takeStylus = false;
    platform::test::Tap(50, 50);
    Pump();
    EXPECT_EQ(Presses(window), 1u);
    EXPECT_EQ(g_asked.stylusLooks, 4);
    platform::test::Key(VK_RETURN);
    Pump();
    EXPECT_EQ(g_asked.keyLooks, 2);
    EXPECT_TRUE(Log::Instance().Messages(window, {WM_KEYDOWN, WM_KEYUP}).empty());
    DestroyAll();
}

} // namespace
