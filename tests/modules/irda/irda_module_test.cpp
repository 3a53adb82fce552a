// The infrared transport module against the simulated phone: its events,
// discovery, the IrCOMM 9-wire negotiation, the 2-byte receive chunks and
// closing.
#include <gtest/gtest.h>

#include <platform/kernel.h>
#include <platform/test/irda.h>
#include <platform/test/kernel.h>
#include <simphone/Phone.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "MoxE_Irda.h"

namespace {

// The parent registry as far as the transport sees it: it takes events.
class Parent : public Mox_Base {
public:
    Parent() : Mox_Base(nullptr) {}
    // Event 6 carries the phone's name as a C string, copied here under the lock. The callback
    // runs with the lock still held, so it must not call Codes or Name: the mutex is not recursive
    // and would deadlock.
    void Event(long code, void* data, Mox_Base* sender) override {
        std::lock_guard guard(lock_);
        codes_.push_back(code);
        if (code == 6)
            name_ = static_cast<const char*>(data);
        if (onEvent)
            onEvent(code, sender);
    }
    std::vector<long> Codes() {
        std::lock_guard guard(lock_);
        return codes_;
    }
    std::string Name() {
        std::lock_guard guard(lock_);
        return name_;
    }
    // Read under the lock but assigned without it, so set it while no event can arrive.
    std::function<void(long, Mox_Base*)> onEvent;

private:
    std::mutex lock_;
    std::vector<long> codes_;
    std::string name_;
};

// The phone driver's side of the link: keeps every chunk written into it.
class Peer : public Mox_Driver {
public:
    Peer() : Mox_Driver(nullptr) {}
    // Stores the chunk and wakes the waiters before it blocks, so a test can see the chunk while
    // the call is still held. Waiting releases the mutex, which lets Take, Hold and the wait
    // functions work in the meantime.
    long Write(const char* data, long length) override {
        std::unique_lock guard(lock_);
        chunks_.emplace_back(data, size_t(length));
        changed_.notify_all();
        changed_.wait(guard, [this] { return !held_; });
        return length;
    }
    // Waits until the chunks received so far end with `text`.
    bool WaitFor(const std::string& text) {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, std::chrono::seconds(10), [&] {
            std::string all;
            for (const std::string& c : chunks_)
                all += c;
            // Compares the joined chunks, as the text may be spread over several: "OK" and "\r\n"
            // together match "OK\r\n". The size check comes first because the subtraction would
            // wrap around on a shorter stream.
            return all.size() >= text.size() &&
                   all.compare(all.size() - text.size(), text.size(), text) == 0;
        });
    }
    bool WaitForChunk() {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, std::chrono::seconds(10), [&] { return !chunks_.empty(); });
    }
    std::vector<std::string> Take() {
        std::lock_guard guard(lock_);
        return std::exchange(chunks_, {});
    }
    // While held, a Write waits: the receive thread stays inside it.
    void Hold(bool held) {
        std::lock_guard guard(lock_);
        held_ = held;
        changed_.notify_all();
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> chunks_;
    bool held_ = false;
};

class Transport : public MoxE_Irda {
public:
    using MoxE_Irda::ExtraWire;
    using MoxE_Irda::m_hThread;
    using MoxE_Irda::m_Socket;
    explicit Transport(Mox_Base* parent) : MoxE_Irda(parent) {}
    // Closes the link and waits for the receive thread while the base object still exists. The
    // wait has no limit, so a peer that still holds the thread would hang the test here.
    ~Transport() override {
        Close();
        if (HANDLE thread = m_hThread) {
            WaitForSingleObject(thread, INFINITE);
            CloseHandle(thread);
        }
    }
    // False without a thread handle as well, so a connection that never started a thread cannot
    // pass for one that ended.
    bool ReceiveThreadEnded() {
        return m_hThread && WaitForSingleObject(m_hThread, 500000) == WAIT_OBJECT_0;
    }
};

class IrdaModule : public testing::Test {
protected:
    static void SetUpTestSuite() { platform::test::SetTimeScale(50); }
    void TearDown() override {
        peer.Hold(false); // a receive thread held in the peer must be able to end
        platform::test::ResetPhones();
    }

    // A transport connected to the simulated phone `name`, its peer linked.
    void Connect(const std::string& name) {
        ASSERT_TRUE(platform::test::SetPhones(name + "=sim"));
        // Order matters: code 1 makes the socket, code 18 needs it for the discovery, and the peer
        // is linked before Open so that the first bytes already have a receiver.
        ASSERT_EQ(irda.cmd(1, nullptr), 1);
        char buffer[52] = {};
        ASSERT_EQ(irda.cmd(18, buffer), 1);
        irda.SetCallback(&peer);
        ASSERT_EQ(irda.Open(), 1);
    }
    void Say(const std::string& command) {
        ASSERT_EQ(irda.Write(command.data(), long(command.size())), long(command.size()));
    }

    // Destroyed in reverse order: the transport goes first and ends its thread while the peer and
    // the parent it calls are still there.
    Parent parent;
    Peer peer;
    Transport irda{&parent};
};

} // namespace

TEST_F(IrdaModule, NamesItself) {
    EXPECT_STREQ(irda.GetName(), "DriverIrda");
    EXPECT_STREQ(irda.GetVersion(), "4.0.1.4-0");
    EXPECT_EQ(irda.GetKind(), 5);
}

TEST_F(IrdaModule, RaisesEvent3BeforeTheSocketExists) {
    // Starts as 0, which differs from INVALID_SOCKET, so the check below also fails if event 3
    // never came.
    SOCKET during = 0;
    parent.onEvent = [&](long code, Mox_Base* sender) {
        if (code == 3 && sender == &irda)
            during = irda.m_Socket;
    };
    EXPECT_EQ(irda.cmd(1, nullptr), 1);
    EXPECT_EQ(parent.Codes(), std::vector<long>{3});
    EXPECT_EQ(during, INVALID_SOCKET);
    EXPECT_NE(irda.m_Socket.load(), INVALID_SOCKET);
    EXPECT_EQ(irda.cmd(7, nullptr), 0) << "other codes go to the device base";
}

TEST_F(IrdaModule, DiscoveryReportsTheFirstPhoneInRange) {
    char buffer[52];
    EXPECT_EQ(irda.cmd(18, buffer), 0) << "no socket yet";
    ASSERT_EQ(irda.cmd(1, nullptr), 1);

    ASSERT_TRUE(platform::test::SetPhones(""));
    EXPECT_EQ(irda.cmd(18, buffer), 0);
    // The leading 5 comes from the attempt without a socket: a discovery announces itself before
    // it can fail. Event 6 is added only when a phone is found, as in the third attempt.
    EXPECT_EQ(parent.Codes(), (std::vector<long>{5, 3, 5}));

    ASSERT_TRUE(platform::test::SetPhones("Nokia 6310i=sim;Second=sim"));
    // Filled with x, so the comparison also proves that the terminator is written.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(irda.cmd(18, buffer), 1);
    EXPECT_STREQ(buffer, "Nokia 6310i");
    EXPECT_EQ(parent.Codes(), (std::vector<long>{5, 3, 5, 5, 6}));
    EXPECT_EQ(parent.Name(), "Nokia 6310i");

    ASSERT_TRUE(platform::test::SetPhones("A name of 22 characters=sim"));
    EXPECT_EQ(irda.cmd(18, buffer), 1);
    // Despite its wording the name has 23 characters; the last one is cut off.
    EXPECT_STREQ(buffer, "A name of 22 character");
}

TEST_F(IrdaModule, SwitchesTo9WireWhenTheParameterListOffersIt) {
    struct Case {
        std::vector<uint8_t> octets;
        bool nineWire;
    };
    const Case cases[] = {
        {{0x00, 0x01, 0x06}, true},
        {{0x00, 0x01, 0x04, 0x01, 0x01, 0x01}, true},
        {{0x00, 0x01, 0x02}, false},
        {{0x00, 0x00, 0x04, 0x00}, false},
        {{0x01, 0x01, 0x01, 0x00, 0x01, 0x04}, false},
        {{0x00, 0x01}, false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(platform::test::SetPhones("Wired=sim"));
        platform::test::SetIrCommParameters("Wired", c.octets);
        ASSERT_EQ(irda.cmd(1, nullptr), 1);
        char buffer[52];
        ASSERT_EQ(irda.cmd(18, buffer), 1);
        EXPECT_EQ(irda.Open(), 1) << "the connection goes ahead either way";
        // The mode is read while the connection is open. Open succeeds in either case, so its
        // result says nothing about the mode.
        EXPECT_EQ(platform::test::NineWireMode(irda.m_Socket), c.nineWire) << int(c.octets[0]);
        EXPECT_EQ(irda.Close(), 1);
        // Waits for this round's thread before the next round makes a new socket.
        EXPECT_TRUE(irda.ReceiveThreadEnded());
    }
    // Empties the list kept under this name, so the last case does not linger.
    platform::test::SetIrCommParameters("Wired", {});
}

TEST_F(IrdaModule, HandsTheStreamToThePeerInChunksOfTwoBytes) {
    Connect("Chunks");
    // Switches off the echo, otherwise the next answer would begin with the command itself.
    Say("ATE0\r");
    ASSERT_TRUE(peer.WaitFor("OK\r\n"));
    // Drops the first answer; its OK would satisfy the next wait at once.
    peer.Take();
    Say("AT\r");
    ASSERT_TRUE(peer.WaitFor("OK\r\n"));
    // The six bytes of "\r\nOK\r\n" arrive as three chunks.
    EXPECT_EQ(peer.Take(), (std::vector<std::string>{"\r\n", "OK", "\r\n"}));
}

TEST_F(IrdaModule, ClosesOnceAndTheReceiveThreadEnds) {
    Connect("Closer");
    EXPECT_EQ(irda.Close(), 1);
    EXPECT_EQ(irda.Close(), 0);
    EXPECT_TRUE(irda.ReceiveThreadEnded());
    // No byte is taken once the link is closed.
    EXPECT_EQ(irda.Write("AT\r", 3), 0);
}

TEST_F(IrdaModule, ThePhoneLeavingClosesTheSocket) {
    Connect("Leaver");
    platform::test::SimulatedPhone("Leaver").Drop();
    // The test calls no Close before this: the thread has to notice the lost connection and end by
    // itself.
    EXPECT_TRUE(irda.ReceiveThreadEnded());
    EXPECT_EQ(irda.Write("AT\r", 3), 0);
    EXPECT_EQ(irda.Close(), 0) << "the receive thread closed it already";
}

TEST_F(IrdaModule, ALateReceiveThreadLeavesTheNextSocketAlone) {
    Connect("Late");
    // Set before anything is sent, so the very first chunk already catches the thread.
    peer.Hold(true);
    Say("AT\r");
    // With a chunk stored and the peer held, the thread is certain to be inside Write.
    ASSERT_TRUE(peer.WaitForChunk());
    // The receive thread sits in the peer's Write while the link is closed
    // and the next socket made, as the engine does after a disconnect.
    EXPECT_EQ(irda.Close(), 1);
    ASSERT_EQ(irda.cmd(1, nullptr), 1);
    SOCKET next = irda.m_Socket;
    peer.Hold(false);
    EXPECT_TRUE(irda.ReceiveThreadEnded());
    char buffer[52];
    // The old thread has finished by now. Had it closed or reset whatever socket the member holds,
    // the new one would be lost.
    EXPECT_EQ(irda.m_Socket.load(), next);
    EXPECT_EQ(irda.cmd(18, buffer), 1) << "the new socket still works";
}
