/*
 * Checks window classes, creation, destruction, placement and the values kept with a window. Most
 * windows come from MakeWindow and so report to the shared Log; a few are made directly with
 * CreateWindowExW, where a test needs an atom, default placement or a creation parameter. Handles
 * of destroyed windows are used again on purpose, to see that calls on them fail instead of
 * waiting or reaching another window.
 */
#include <gtest/gtest.h>

#include "user_test_support.h"

using namespace usertest;

namespace {

LRESULT CALLBACK Other(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Answers one message itself and hands the rest to RecorderProc, so a subclassed window is still
// logged.
LRESULT CALLBACK Subclass(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_USER + 9)
        return 99;
    return CallWindowProcW(RecorderProc, hwnd, message, wParam, lParam);
}

class Windows : public ::testing::Test {
protected:
    // The first test registers the same name in capitals and needs "Recorder" to be there already;
    // others create windows of the class without MakeWindow.
    void SetUp() override { RegisterRecorder(); }
    void TearDown() override { DestroyAll(); }
};

TEST_F(Windows, ASecondRegistrationKeepsTheFirstClass) {
    WNDCLASSW again{};
    again.lpfnWndProc = Other;
    // Class names ignore case, so this clashes with "Recorder". The call still gives an atom, but
    // the class keeps RecorderProc, as the window made below shows.
    again.lpszClassName = u"RECORDER";
    ATOM first = RegisterClassW(&again);
    EXPECT_NE(first, 0);
    EXPECT_EQ(RegisterClassW(&again), first);
    HWND hwnd = MakeWindow(0, 0, 0, 10, 10);
    EXPECT_EQ(GetWindowLongW(hwnd, GWL_WNDPROC), reinterpret_cast<LONG_PTR>(RecorderProc));
    HWND byAtom = CreateWindowExW(0, MAKEINTATOM(first), u"atom", 0, 0, 0, 5, 5, nullptr, nullptr,
                                  nullptr, nullptr);
    EXPECT_TRUE(byAtom);
    // Not made with MakeWindow, so DestroyAll would not find it.
    DestroyWindow(byAtom);
    WNDCLASSW nameless{};
    nameless.lpfnWndProc = Other;
    EXPECT_EQ(RegisterClassW(&nameless), 0);
    EXPECT_EQ(
        CreateWindowExW(0, u"NoSuchClass", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
        nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_CANNOT_FIND_WND_CLASS));
}

TEST_F(Windows, CreateHandlesWmCreateWithAValidHandle) {
    HWND seen = nullptr;
    bool validInside = false;
    RECT clientInside{};
    // Looks at the window from inside WM_CREATE, before CreateWindowExW has returned: the handle
    // must already be valid and the client area must have its size.
    Log::Instance().handler = [&](HWND hwnd, UINT message, WPARAM, LPARAM lParam, LRESULT& result) {
        if (message != WM_CREATE)
            return false;
        seen = hwnd;
        validInside = IsWindow(hwnd);
        GetClientRect(hwnd, &clientInside);
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        // The parameter 7 is a mark, not an address. Answering -1 to WM_CREATE refuses the window,
        // while 0 lets it be made.
        result = create->lpCreateParams == reinterpret_cast<void*>(7) ? -1 : 0;
        return true;
    };
    HWND hwnd = CreateWindowExW(0, u"Recorder", u"Titolo", 0, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(hwnd);
    EXPECT_EQ(seen, hwnd);
    EXPECT_TRUE(validInside);
    EXPECT_EQ(clientInside.right, 240);
    EXPECT_EQ(clientInside.bottom, 320);
    EXPECT_FALSE(IsWindowVisible(hwnd));
    WCHAR title[16];
    // The length leaves out the terminating null.
    EXPECT_EQ(GetWindowTextW(hwnd, title, 16), 6);
    EXPECT_EQ(std::u16string(title), u"Titolo");
    EXPECT_TRUE(SetWindowTextW(hwnd, u"Altro"));
    // A buffer of 3 holds two characters and the null, so "Altro" becomes "Al".
    EXPECT_EQ(GetWindowTextW(hwnd, title, 3), 2); // cut to the buffer
    EXPECT_EQ(std::u16string(title), u"Al");
    DWORD process = 0;
    EXPECT_EQ(GetWindowThreadProcessId(hwnd, &process), GetCurrentThreadId());
    EXPECT_EQ(process, GetCurrentProcessId());
    DestroyWindow(hwnd);

    EXPECT_EQ(CreateWindowExW(0, u"Recorder", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                              reinterpret_cast<void*>(7)),
              nullptr);
    // The handler ran again for the refused window, so `seen` is now that window's handle and not
    // the first one.
    EXPECT_FALSE(IsWindow(seen));
}

TEST_F(Windows, ChildrenAreDestroyedFirstAndHandlesStayDead) {
    HWND parent = MakeWindow(WS_VISIBLE, 0, 0, 240, 320);
    HWND child = MakeWindow(WS_CHILD | WS_VISIBLE, 0, 23, 240, 240, parent);
    HWND grandchild = MakeWindow(WS_CHILD, 5, 5, 20, 20, child);
    EXPECT_EQ(GetParent(child), parent);
    EXPECT_EQ(GetParent(parent), nullptr);
    EXPECT_EQ(MakeWindow(WS_CHILD, 0, 0, 1, 1, nullptr), nullptr); // a child needs a parent
    Log::Instance().Clear();
    EXPECT_TRUE(DestroyWindow(parent));
    std::vector<HWND> destroyed;
    for (auto& r : Log::Instance().Take())
        if (r.message == WM_DESTROY)
            destroyed.push_back(r.hwnd);
    // The deepest window goes first: each one gets WM_DESTROY only after its own children have had
    // theirs.
    EXPECT_EQ(destroyed, (std::vector<HWND>{grandchild, child, parent}));
    for (HWND gone : {parent, child, grandchild})
        EXPECT_FALSE(IsWindow(gone));
    EXPECT_FALSE(DestroyWindow(parent));
    EXPECT_FALSE(PostMessageW(child, WM_USER, 0, 0));
    // With no window behind the handle, the send returns 0 at once instead of waiting for an
    // owner.
    EXPECT_EQ(SendMessageW(child, WM_USER, 0, 0), 0);
}

TEST_F(Windows, PlacementAndWindowWords) {
    HWND parent = MakeWindow(WS_VISIBLE, 0, 0, 240, 320);
    HWND child = MakeWindow(WS_CHILD | WS_BORDER, 10, 23, 100, 50, parent);
    RECT rect;
    GetWindowRect(child, &rect);
    EXPECT_EQ(rect.left, 10);
    EXPECT_EQ(rect.top, 23);
    GetClientRect(child, &rect);
    // 100 wide less one pixel of border on each side leaves 98.
    EXPECT_EQ(rect.right, 98); // the border takes a pixel on each side
    POINT point{0, 0};
    ClientToScreen(child, &point);
    // The child's client area starts inside its border: 10 + 1 = 11 across and 23 + 1 = 24 down.
    EXPECT_EQ(point.x, 11);
    EXPECT_EQ(point.y, 24);
    Log::Instance().Clear();
    EXPECT_TRUE(SetWindowPos(child, nullptr, 0, 0, 120, 60, SWP_NOMOVE | SWP_NOZORDER));
    EXPECT_EQ(Log::Instance().Messages(child, {WM_SIZE}).size(), 1u);
    GetWindowRect(child, &rect);
    EXPECT_EQ(rect.left, 10);
    // The position given is ignored because of SWP_NOMOVE, so the right edge is 10 + 120 = 130.
    EXPECT_EQ(rect.right, 130);

    // Returns the previous value, which is 0 for a new window.
    EXPECT_EQ(SetWindowLongW(child, GWL_USERDATA, 0x1234), 0);
    EXPECT_EQ(GetWindowLongW(child, GWL_USERDATA), 0x1234);
    LONG_PTR old = SetWindowLongW(child, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(Subclass));
    EXPECT_EQ(old, reinterpret_cast<LONG_PTR>(RecorderProc));
    EXPECT_EQ(SendMessageW(child, WM_USER + 9, 0, 0), 99);
    EXPECT_EQ(GetWindowLongW(nullptr, GWL_USERDATA), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
}

} // namespace
