/*
 * Checks popup menus and message boxes through what a user sees and taps. TrackPopupMenuEx and
 * MessageBoxW hold their caller until the user answers, so each test needs a second thread: either
 * it plays the user, or it shows the box while the test thread taps. Such a thread works on the
 * test's local variables and has to end before they go. Menu picks then come back as a return
 * value or, after Pump, as WM_COMMAND in the shared Log.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/test/host.h"
#include "platform/test/user.h"
#include "user_test_support.h"

using namespace usertest;

namespace {

// Whole-number division: edges 10 and 21 give 15, which is still inside.
POINT Centre(const RECT& rect) {
    return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

// Taps what `choose` picks once the menu shows, from another thread, as a user would.
std::thread TapWhenMenuShows(std::function<POINT(const platform::test::MenuInfo&)> choose) {
    // Copies choose, because the parameter is gone by the time the thread runs. The copied lambda
    // may still refer to the test's variables, so callers join before they read or leave them.
    return std::thread([choose] {
        platform::test::MenuInfo info{};
        if (!platform::test::WaitForMenu(5000) || !platform::test::ShowingMenu(&info))
            return;
        POINT at = choose(info);
        platform::test::Tap(at.x, at.y);
    });
}

// Rows are counted from 0 with the separator included: Start 0, Stop 1, the separator 2,
// Visualizza 3, Exit 4. The tests index info.items and info.texts by these rows, so a new item in
// between shifts them.
class Menus : public ::testing::Test {
protected:
    void SetUp() override {
        hwnd = MakeWindow(WS_VISIBLE, 0, 0, 240, 320);
        menu = CreatePopupMenu();
        AppendMenuW(menu, MF_STRING, 5002, u"Start");
        AppendMenuW(menu, MF_STRING | MF_GRAYED, 5003, u"Stop");
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING, 5004, u"Visualizza");
        AppendMenuW(menu, MF_STRING, 6002, u"Exit");
        Pump();
        Log::Instance().Clear();
    }
    void TearDown() override {
        DestroyMenu(menu);
        DestroyAll();
    }
    // Takes the log, so the commands are gone after one call. The low word of wParam is the item's
    // identifier.
    std::vector<WPARAM> Commands() {
        std::vector<WPARAM> ids;
        for (auto& r : Log::Instance().Take())
            if (r.hwnd == hwnd && r.message == WM_COMMAND)
                ids.push_back(LOWORD(r.wParam));
        return ids;
    }
    HWND hwnd = nullptr;
    HMENU menu = nullptr;
};

TEST_F(Menus, ThePickArrivesAsWmCommandAtTheOwner) {
    auto tapper = TapWhenMenuShows([](auto& info) { return Centre(info.items[3]); });
    // Without TPM_RETURNCMD the result only tells success; the identifier comes as a message,
    // which is why Pump must run before Commands.
    EXPECT_TRUE(TrackPopupMenuEx(menu, 0, 10, 10, hwnd, nullptr));
    tapper.join();
    EXPECT_FALSE(platform::test::ShowingMenu(nullptr));
    Pump();
    EXPECT_EQ(Commands(), std::vector<WPARAM>{5004});
}

TEST_F(Menus, ReturnCmdAndATapOutside) {
    auto pick = TapWhenMenuShows([](auto& info) { return Centre(info.items[4]); });
    EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD, 10, 10, hwnd, nullptr), 6002);
    pick.join();
    auto outside = TapWhenMenuShows([](auto& info) {
        // Five pixels past the lower right corner: the menu closes without a pick and the call
        // returns 0.
        return POINT{info.rect.right + 5, info.rect.bottom + 5};
    });
    EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD, 10, 10, hwnd, nullptr), 0);
    outside.join();
    Pump();
    // One check for both menus: with TPM_RETURNCMD neither the pick nor the dismissal may send
    // WM_COMMAND.
    EXPECT_TRUE(Commands().empty());
}

TEST_F(Menus, GrayedItemsAndSeparatorsCannotBePicked) {
    std::thread tapper([] {
        platform::test::MenuInfo info{};
        ASSERT_TRUE(platform::test::WaitForMenu(5000));
        platform::test::ShowingMenu(&info);
        // Row 1 is grayed and row 2 is the separator. Tapping them must leave the menu open, as
        // the check after the loop confirms.
        for (int row : {1, 2}) {
            POINT at = Centre(info.items[row]);
            platform::test::Tap(at.x, at.y);
        }
        EXPECT_TRUE(platform::test::ShowingMenu(nullptr));
        // A valid pick is needed at the end, or TrackPopupMenuEx would go on waiting. It also
        // shows that the menu still works after the refused taps.
        POINT start = Centre(info.items[0]);
        platform::test::Tap(start.x, start.y);
    });
    EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD, 10, 10, hwnd, nullptr), 5002);
    tapper.join();
}

TEST_F(Menus, TheMenuStaysOnTheScreen) {
    // The tray asks for (bottom, right) of a full-screen window: (320, 240).
    platform::test::MenuInfo info{};
    // Keeps a copy of the layout while the menu is up. The tapping thread writes it, so it may be
    // read only after the join.
    auto tapper = TapWhenMenuShows([&info](auto& shown) {
        info = shown;
        // The top left corner, away from a menu asked for at the lower right, so the tap only
        // closes it.
        return POINT{0, 0};
    });
    TrackPopupMenuEx(menu, 0, 320, 240, hwnd, nullptr);
    tapper.join();
    // The asked x of 320 lies beyond the 240 pixel wide screen, so the menu has to be moved to
    // pass.
    EXPECT_GE(info.rect.left, 0);
    EXPECT_LE(info.rect.right, 240);
    EXPECT_GE(info.rect.top, 0);
    EXPECT_LE(info.rect.bottom, 320);
    EXPECT_EQ(info.texts[3], u"Visualizza");
}

TEST(MenuItems, ChangeByCommandAndByPosition) {
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 1, u"One");
    AppendMenuW(menu, MF_STRING, 2, u"Two");
    // The calls return the state from before the change. Position 1 is the item with identifier 2,
    // so the next line finds the check mark set here and clears it.
    EXPECT_EQ(CheckMenuItem(menu, 2, MF_BYCOMMAND | MF_CHECKED), DWORD(MF_UNCHECKED));
    EXPECT_EQ(CheckMenuItem(menu, 1, MF_BYPOSITION | MF_UNCHECKED), DWORD(MF_CHECKED));
    EXPECT_EQ(EnableMenuItem(menu, 0, MF_BYPOSITION | MF_GRAYED), DWORD(MF_ENABLED));
    // No item has identifier 9, and -1 sets that apart from any earlier state.
    EXPECT_EQ(EnableMenuItem(menu, 9, MF_BYCOMMAND | MF_GRAYED), DWORD(-1));
    EXPECT_TRUE(
        ModifyMenuW(menu, 1, MF_BYCOMMAND | MF_STRING | MF_GRAYED | MF_CHECKED, 1, u"Start"));
    // Takes out item 1 and leaves 2. The insert makes it 3, 2; deleting 2 by identifier leaves
    // only 3, so a second delete fails and the count is 1.
    EXPECT_TRUE(RemoveMenu(menu, 0, MF_BYPOSITION));
    EXPECT_TRUE(InsertMenuW(menu, 0, MF_BYPOSITION | MF_STRING, 3, u"Three"));
    EXPECT_TRUE(DeleteMenu(menu, 2, MF_BYCOMMAND));
    EXPECT_FALSE(DeleteMenu(menu, 2, MF_BYCOMMAND));
    EXPECT_EQ(GetMenuItemCount(menu), 1);
    EXPECT_TRUE(DestroyMenu(menu));
    EXPECT_FALSE(AppendMenuW(menu, MF_STRING, 1, u"gone"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_MENU_HANDLE));
}

// Written by the worker and read by the test while both run, hence the atomics.
struct BoxThread {
    std::atomic<bool> returned{false};
    std::atomic<int> result{0};
};

DWORD WINAPI ErrorBox(LPVOID parameter) {
    auto* box = static_cast<BoxThread*>(parameter);
    box->result = MessageBoxW(nullptr, u"Telefono non risponde ai comandi AT. Riprovare.",
                              u"Errore GRAVISSIMO", MB_OK | MB_ICONHAND);
    // Set after the result, so whoever sees returned as true can rely on result.
    box->returned = true;
    return 0;
}

TEST(MessageBoxOnScreen, ATapOnOkReleasesTheWorker) {
    BoxThread box;
    HANDLE worker = CreateThread(nullptr, 0, ErrorBox, &box, 0, nullptr);
    ASSERT_TRUE(platform::test::WaitForMessageBox(5000));
    auto shown = platform::test::MessageBoxes().front();
    platform::test::SaveScreenshot("user_message_box.png");
    // Drawn where the box says, centred, with its caption bar.
    EXPECT_EQ((shown.rect.left + shown.rect.right) / 2, 120);
    // One pixel of slack, because halving an odd sum of edges drops the half.
    EXPECT_NEAR((shown.rect.top + shown.rect.bottom) / 2, 160, 1);
    COLORREF caption = platform::test::ScreenPixel(shown.rect.left + 3, shown.rect.top + 3);
    EXPECT_GT(GetBValue(caption), 100);
    EXPECT_LT(GetRValue(caption), 30);
    // Just left of the box the screen must look as it does near its left edge in the same row, so
    // nothing is painted outside the reported rectangle.
    EXPECT_EQ(platform::test::ScreenPixel(shown.rect.left - 1, shown.rect.top + 3),
              platform::test::ScreenPixel(1, shown.rect.top + 3));
    platform::test::Tap(shown.rect.left + 5, shown.rect.bottom - 5); // beside the button
    platform::test::Tap(5, 5);                                       // outside the box
    // The timeout is the wanted outcome: neither tap may close the box, so the worker is still
    // waiting.
    EXPECT_EQ(WaitForSingleObject(worker, 100), WAIT_TIMEOUT);
    POINT ok = Centre(shown.okButton);
    platform::test::Tap(ok.x, ok.y);
    EXPECT_EQ(WaitForSingleObject(worker, 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(box.returned);
    EXPECT_EQ(box.result, IDOK);
    EXPECT_TRUE(platform::test::MessageBoxes().empty());
    CloseHandle(worker);
}

} // namespace

namespace {

TEST(MessageBoxOnScreen, AWindowThreadInABoxKeepsHandlingItsMessages) {
    HWND hwnd = MakeWindow(WS_VISIBLE, 0, 0, 240, 320);
    Pump();
    Log::Instance().Clear();
    // Posted but not pumped, so it is still waiting when MessageBoxW starts, and only the box's
    // own loop can deliver it.
    PostMessageW(hwnd, WM_USER + 5, 0, 0);
    std::atomic<bool> handledMeanwhile{false};
    std::thread user([&] {
        ASSERT_TRUE(platform::test::WaitForMessageBox(5000));
        DWORD start = GetTickCount();
        // Gives up after 5000 ticks and still dismisses the box below, so an undelivered message
        // fails the test instead of hanging it.
        while (Log::Instance().Messages(hwnd, {WM_USER + 5}).empty() &&
               GetTickCount() - start < 5000)
            Sleep(1);
        // Settled before the box is dismissed; afterwards the message could have been handled
        // without the box's help.
        handledMeanwhile = !Log::Instance().Messages(hwnd, {WM_USER + 5}).empty();
        platform::test::DismissMessageBox(platform::test::MessageBoxes().front().id);
    });
    EXPECT_EQ(MessageBoxW(hwnd, u"Errore nella visualizzazione", u"Finestra", MB_OK), IDOK);
    user.join();
    EXPECT_TRUE(handledMeanwhile);
    DestroyAll();
}

} // namespace
