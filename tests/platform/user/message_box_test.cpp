/*
 * Checks that a message box holds its thread, by showing it on a worker and watching from the test
 * thread. The worker fills a BoxCall that lives on the test's stack, so each test ends the worker,
 * by dismissing the box or stopping the thread, before it returns.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "platform/kernel.h"
#include "platform/test/user.h"
#include "platform/user.h"

namespace {

// The result starts at -1, which no button returns, so an unanswered call cannot pass for IDOK.
struct BoxCall {
    std::atomic<int> result{-1};
    std::atomic<bool> returned{false};
};

DWORD WINAPI ShowBox(LPVOID parameter) {
    auto* call = static_cast<BoxCall*>(parameter);
    call->result = MessageBoxW(nullptr, u"Telefono non trovato", u"Errore connessione",
                               MB_OK | MB_ICONEXCLAMATION);
    call->returned = true;
    return 0;
}

TEST(MessageBox, BlocksItsThreadUntilDismissed) {
    BoxCall call;
    DWORD workerId = 0;
    HANDLE worker = CreateThread(nullptr, 0, ShowBox, &call, 0, &workerId);
    ASSERT_TRUE(platform::test::WaitForMessageBox(5000));
    auto boxes = platform::test::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, u"Errore connessione");
    EXPECT_EQ(boxes[0].text, u"Telefono non trovato");
    EXPECT_EQ(boxes[0].type, UINT(MB_OK | MB_ICONEXCLAMATION));
    EXPECT_EQ(boxes[0].thread, workerId);
    EXPECT_EQ(WaitForSingleObject(worker, 200), WAIT_TIMEOUT);
    EXPECT_FALSE(call.returned);

    EXPECT_TRUE(platform::test::DismissMessageBox(boxes[0].id));
    // An identifier is good for one dismissal; the second try finds no such box.
    EXPECT_FALSE(platform::test::DismissMessageBox(boxes[0].id));
    EXPECT_EQ(WaitForSingleObject(worker, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(call.result, IDOK);
    EXPECT_TRUE(platform::test::MessageBoxes().empty());
    CloseHandle(worker);
}

TEST(MessageBox, StoppedThreadUnwindsAndItsBoxGoes) {
    BoxCall call;
    HANDLE worker = CreateThread(nullptr, 0, ShowBox, &call, 0, nullptr);
    ASSERT_TRUE(platform::test::WaitForMessageBox(5000));
    EXPECT_TRUE(TerminateThread(worker, 7));
    // Checked right after the stop, with no wait in between: the box must be gone by the time
    // TerminateThread returns.
    EXPECT_TRUE(platform::test::MessageBoxes().empty());
    // The worker never got past MessageBoxW, so the line after it did not run.
    EXPECT_FALSE(call.returned);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(worker, &code));
    EXPECT_EQ(code, 7u);
    CloseHandle(worker);
}

TEST(MessageBox, NoBoxMeansTheWaitTimesOut) {
    EXPECT_FALSE(platform::test::WaitForMessageBox(50));
}

} // namespace
