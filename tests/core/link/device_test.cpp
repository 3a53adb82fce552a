/*
 * Tests how a device opens and closes its reply event through cmd, and how DeviceTX writes a
 * numbered command to the peer and waits for the reply. The fixture links a TestDevice to a
 * RecordingPeer, so a send ends in the peer's Write, and the reply comes back through Answer,
 * either inside that Write or from a second thread. Sender and answerer share the event and
 * m_lCommand. Sends wait once cmd(1) has created the event, so most timing tests call it first.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <platform/kernel.h>
#include <platform/test/kernel.h>

#include "Mox_Device.h"
#include "Mox_Land.h"

namespace {

// A command number is an index into this table. The texts have 3, 5 and 7 characters, which Send
// must return for 0, 1 and 2; the null gives number 3 no text.
const char* const g_apCommands[] = {"AT\r", "ATE0\r", "AT+CSQ\r", nullptr};

// A device with a command table, and access to what the derived phone driver
// would touch: the reply event and the status block.
class TestDevice : public Mox_Device {
public:
    explicit TestDevice(Mox_Base* parent, bool withTable = true) : Mox_Device(parent) {
        if (withTable)
            m_pCommands = g_apCommands;
    }
    long Send(long command, long timeout) { return DeviceTX(command, timeout); }
    HANDLE ReplyEvent() const { return m_hReplyEvent; }
    long LastCommand() const { return m_lCommand; }
    // What the parser does when the final result of a reply arrives.
    void Answer() {
        // Cleared before the event is set, so that a sender woken by it already finds nothing
        // pending.
        m_lCommand = 0;
        SetEvent(m_hReplyEvent);
    }
    void FillStatus(long value) {
        m_lCommand = value;
        m_lSignal = value;
        m_lBatteryStatus = value;
        m_lBatteryLevel = value;
        m_lReserved1 = value;
        m_lReserved2 = value;
    }
    std::vector<long> Status() const {
        return {m_lCommand,      m_lSignal,    m_lBatteryStatus,
                m_lBatteryLevel, m_lReserved1, m_lReserved2};
    }
};

// The peer end of the link: records what it is given, and may answer at once.
class RecordingPeer : public Mox_Driver {
public:
    RecordingPeer() : Mox_Driver(nullptr) {}
    long Write(const char* data, long length) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_writes.emplace_back(data, static_cast<size_t>(length));
        // Runs on the sender's thread, before Write returns and so before DeviceTX can wait for
        // this reply. The lock is still held, which works because Answer does not use this peer.
        if (m_pAnswering)
            m_pAnswering->Answer();
        return length;
    }
    std::vector<std::string> Writes() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_writes;
    }
    TestDevice* m_pAnswering = nullptr;

private:
    std::mutex m_mutex;
    std::vector<std::string> m_writes;
};

bool IsSignalled(HANDLE event) {
    return WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
}

class MoxDevice : public testing::Test {
protected:
    void SetUp() override {
        // The scale belongs to the process, not to the fixture, so TearDown has to put it back for
        // later tests.
        platform::test::SetTimeScale(50);
        m_device.SetCallback(&m_peer);
    }
    void TearDown() override {
        m_device.cmd(2, nullptr);
        platform::test::SetTimeScale(1);
    }

    // Platform milliseconds that one DeviceTX takes, and its result.
    std::pair<DWORD, long> Timed(long command, long timeout) {
        DWORD start = GetTickCount();
        long result = m_device.Send(command, timeout);
        return {GetTickCount() - start, result};
    }

    Mox_Land m_registry;
    TestDevice m_device{&m_registry};
    RecordingPeer m_peer;
};

TEST_F(MoxDevice, Identity) {
    EXPECT_STREQ(m_device.GetName(), "Device");
    EXPECT_STREQ(m_device.GetVersion(), "4.0.3.2-0");
    EXPECT_EQ(m_device.GetKind(), 5);
    EXPECT_EQ(m_device.ReplyEvent(), nullptr);
}

TEST_F(MoxDevice, Cmd1CreatesASignalledReplyEventAndClearsTheStatus) {
    m_device.FillStatus(9);
    EXPECT_EQ(m_device.cmd(1, nullptr), 1);
    ASSERT_NE(m_device.ReplyEvent(), nullptr);
    EXPECT_TRUE(IsSignalled(m_device.ReplyEvent()));
    // Manual reset: a wait does not consume it.
    EXPECT_TRUE(IsSignalled(m_device.ReplyEvent()));
    EXPECT_EQ(m_device.Status(), std::vector<long>(6, 0));
}

TEST_F(MoxDevice, Cmd1AgainReplacesTheEvent) {
    m_device.cmd(1, nullptr);
    HANDLE first = m_device.ReplyEvent();
    EXPECT_EQ(m_device.cmd(1, nullptr), 1);
    EXPECT_NE(m_device.ReplyEvent(), nullptr);
    // The first one was closed, not leaked.
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_FAILED);
}

TEST_F(MoxDevice, Cmd2ClosesTheEventAndClearsTheStatus) {
    m_device.cmd(1, nullptr);
    HANDLE event = m_device.ReplyEvent();
    m_device.FillStatus(4);
    EXPECT_EQ(m_device.cmd(2, nullptr), 1);
    EXPECT_EQ(m_device.ReplyEvent(), nullptr);
    EXPECT_EQ(m_device.Status(), std::vector<long>(6, 0));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);
}

TEST_F(MoxDevice, Cmd2OnANeverOpenedDeviceClearsTheStatus) {
    m_device.FillStatus(3);
    EXPECT_EQ(m_device.cmd(2, nullptr), 1);
    EXPECT_EQ(m_device.Status(), std::vector<long>(6, 0));
}

// Mox_Base::cmd answers 1, so the zeros come from the device. Code 3 must still be passed on: the
// registry counts itself alone before it and finds the device after it.
TEST_F(MoxDevice, OtherCodesAnswerZeroAndStillReachTheBase) {
    for (long code : {0L, 4L, 5L, 18L})
        EXPECT_EQ(m_device.cmd(code, nullptr), 0) << "code " << code;
    EXPECT_EQ(m_registry.cmd(13, nullptr), 1);
    EXPECT_EQ(m_device.cmd(3, nullptr), 0);
    EXPECT_EQ(m_registry.FindObject("Device"), &m_device);
}

TEST_F(MoxDevice, SendsTheCommandTextWithoutItsTerminator) {
    EXPECT_EQ(m_device.Send(1, 0), 5);
    EXPECT_EQ(m_device.Send(2, 0), 7);
    EXPECT_EQ(m_peer.Writes(), (std::vector<std::string>{"ATE0\r", "AT+CSQ\r"}));
    EXPECT_EQ(m_device.LastCommand(), 2);
}

TEST_F(MoxDevice, NothingIsSentWithoutPeerTableOrText) {
    TestDevice unlinked(nullptr);
    EXPECT_EQ(unlinked.Send(0, 0), 0);

    TestDevice tableless(nullptr, false);
    tableless.SetCallback(&m_peer);
    EXPECT_EQ(tableless.Send(0, 0), 0);

    EXPECT_EQ(m_device.Send(3, 0), 0);
    EXPECT_EQ(m_device.Send(-1, 0), 0);
    EXPECT_TRUE(m_peer.Writes().empty());
    EXPECT_EQ(m_device.LastCommand(), 0);
}

// The event is tried in both states. A send that prepared to wait would reset it, so it must still
// be signalled after the second one.
TEST_F(MoxDevice, TimeoutZeroNeverWaitsNorTouchesTheEvent) {
    m_device.cmd(1, nullptr);
    HANDLE event = m_device.ReplyEvent();
    ResetEvent(event);
    auto [elapsed, result] = Timed(0, 0);
    EXPECT_EQ(result, 3);
    EXPECT_LT(elapsed, 1000u);
    EXPECT_FALSE(IsSignalled(event));

    SetEvent(event);
    Timed(0, 0);
    EXPECT_TRUE(IsSignalled(event));
}

TEST_F(MoxDevice, WithoutAnEventItSendsWithoutWaiting) {
    auto [before, sent] = Timed(0, 5000);
    EXPECT_EQ(sent, 3);
    EXPECT_LT(before, 1000u);

    m_device.cmd(1, nullptr);
    m_device.cmd(2, nullptr);
    auto [after, again] = Timed(1, 5000);
    EXPECT_EQ(again, 5);
    EXPECT_LT(after, 1000u);
    EXPECT_EQ(m_peer.Writes().size(), 2u);
}

// cmd(1) leaves the event signalled, so the first send writes at once and then waits 5000. The
// second waits 5000 for the old reply and 5000 for its own, 10000 in all. The lower bounds allow
// 10 less per wait.
TEST_F(MoxDevice, UnansweredCommandWaitsOnceThenTwice) {
    m_device.cmd(1, nullptr);
    // The previous command was answered (nothing pending): one time-out.
    auto [first, written] = Timed(2, 5000);
    EXPECT_EQ(written, 7);
    EXPECT_GE(first, 4990u);
    EXPECT_LT(first, 7500u);
    // Still no answer: the wait for it comes first, then the own one.
    auto [second, again] = Timed(2, 5000);
    EXPECT_EQ(again, 7);
    EXPECT_GE(second, 9980u);
    EXPECT_LT(second, 12500u);
}

// The answer arrives inside Write, before the wait for it begins. The event must therefore be
// reset ahead of the write; a later reset would wipe out the signal and the send would run its
// full 5000.
TEST_F(MoxDevice, AnsweredCommandReturnsAtOnce) {
    m_device.cmd(1, nullptr);
    m_peer.m_pAnswering = &m_device;
    for (int i = 0; i < 3; ++i) {
        auto [elapsed, written] = Timed(0, 5000);
        EXPECT_EQ(written, 3);
        EXPECT_LT(elapsed, 1000u);
    }
    EXPECT_EQ(m_device.LastCommand(), 0);
}

TEST_F(MoxDevice, ReplyFromAnotherThreadEndsTheWait) {
    m_device.cmd(1, nullptr);
    std::thread receiver([this] {
        Sleep(1000);
        m_device.Answer();
    });
    auto [elapsed, written] = Timed(1, 5000);
    receiver.join();
    EXPECT_EQ(written, 5);
    // Less than the receiver's 1000, because its sleep may begin before Timed reads the clock. The
    // upper bound is below 5000, so a wait that timed out would fail.
    EXPECT_GE(elapsed, 900u);
    EXPECT_LT(elapsed, 4000u);
}

TEST_F(MoxDevice, ClosingTheEventDuringAWaitIsHarmless) {
    m_device.cmd(1, nullptr);
    // Gets no answer, so the next send has two waits ahead of it. The close at about 2000 falls in
    // the first, yet the text must still be written.
    m_device.Send(0, 5000);
    std::thread closer([this] {
        Sleep(2000);
        m_device.cmd(2, nullptr);
    });
    auto [elapsed, written] = Timed(1, 5000);
    closer.join();
    EXPECT_EQ(written, 5);
    EXPECT_LT(elapsed, 12500u);
    EXPECT_EQ(m_device.ReplyEvent(), nullptr);
    EXPECT_EQ(m_peer.Writes().size(), 2u);
}

} // namespace
