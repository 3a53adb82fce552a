// The parts of a concatenated message that came before the link stopped:
// the driver ends (as when the program exits) and a new one starts on the
// same message folder, against the simulated phone, which marked the parts
// read and does not list them again.
#include <gtest/gtest.h>

#include <platform/kernel.h>
#include <platform/test/kernel.h>

#include <simphone/Responder.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Mox_SmsStore.h"
#include "nokia_probe.h"
#include "scripted_link.h"
#include "temp_dir.h"

namespace {

// Keeps each received message with the platform time it came at.
class Received : public Mox_Base {
public:
    struct Seen {
        Mox_Sms::Record record;
        DWORD tick;
    };
    Received() : Mox_Base(nullptr) {}
    void Event(long code, void* data, Mox_Base*) override {
        if (code != MOX_EVENT_SMS_RECEIVED || !data)
            return;
        std::lock_guard guard(m_lock);
        m_seen.push_back({*static_cast<const Mox_Sms::Record*>(data), GetTickCount()});
        m_changed.notify_all();
    }
    std::vector<Seen> WaitFor(size_t count) {
        std::unique_lock guard(m_lock);
        m_changed.wait_for(guard, std::chrono::seconds(30), [&] { return m_seen.size() >= count; });
        return m_seen;
    }
    std::vector<Seen> Now() {
        std::lock_guard guard(m_lock);
        return m_seen;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Seen> m_seen;
};

// The simulated phone behind the scripted transport: each command the
// driver writes is answered with what the phone says by then.
class SimulatedPhone {
public:
    std::string Answer(const std::string& command) {
        std::lock_guard guard(m_lock);
        m_responder.Receive(command, GetTickCount());
        return m_responder.TakeOutput(GetTickCount());
    }
    // A part reaches the phone; what it says (+CMTI) goes to the driver.
    // Its place in the phone's memory.
    int ReceivePart(Mox_Driver& driver, int sequence, const std::u16string& text) {
        simphone::SmsDeliver part;
        part.sender = "+393471234567";
        part.text = text;
        part.utcSeconds = 1798761600;
        part.reference = 42, part.total = 3, part.sequence = sequence;
        std::string said;
        int index;
        {
            std::lock_guard guard(m_lock);
            index = m_responder.ReceiveSms(part, GetTickCount());
            said = m_responder.TakeOutput(GetTickCount());
        }
        driver.Write(said.data(), long(said.size()));
        return index;
    }

private:
    std::mutex m_lock;
    simphone::Responder m_responder;
};

class WaitingPartsTest : public testing::Test {
protected:
    void SetUp() override {
        platform::test::SetTimeScale(50);
        setenv("XDG_DATA_HOME", data.path().c_str(), 1);
        link.SetAnswer([this](const std::string& command) { return phone.Answer(command); });
    }
    void TearDown() override {
        Exit();
        platform::test::SetTimeScale(1);
    }
    // A driver of a new run of the program, connected.
    void Start() {
        driver = std::make_unique<NokiaProbe>(&received);
        driver->SetCallback(&link);
        link.SetCallback(driver.get());
        ASSERT_EQ(driver->cmd(1, nullptr), 1);
    }
    // The link stops and the program ends with parts still waiting.
    void Exit() {
        if (!driver)
            return;
        driver->cmd(2, nullptr);
        link.SetCallback(nullptr);
        driver.reset();
    }
    // Waits until the driver has read the phone's place `index` `times` times.
    bool WaitForRead(int index, long times = 1) {
        std::string read = "AT+CMGR=" + std::to_string(index) + "\r";
        for (int tries = 0; tries < 3000; ++tries) {
            std::vector<std::string> sent = link.SentTexts();
            if (std::count(sent.begin(), sent.end(), read) >= times)
                return true;
            Sleep(10);
        }
        return false;
    }
    size_t Files(const std::string& extension) const {
        size_t count = 0;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(MessagesPath(), error))
            count += entry.path().extension() == extension;
        return count;
    }
    bool WaitForFiles(const std::string& extension, size_t count) const {
        for (int tries = 0; tries < 3000 && Files(extension) != count; ++tries)
            Sleep(10);
        return Files(extension) == count;
    }
    std::string MessagesPath() const { return data.path() + "/vantor/messages"; }
    struct Run {
        DWORD firstPart; // just before the first part reached the phone
        DWORD restarted; // just before the new driver started
        int firstIndex;  // the first part's place in the phone's memory
    };
    // Two of the three parts come; the driver ends; a new one connects.
    Run TwoPartsThenRestart(DWORD pause) {
        Run run;
        run.firstPart = GetTickCount();
        run.firstIndex = phone.ReceivePart(*driver, 1, u"Ci vediamo ");
        int second = phone.ReceivePart(*driver, 2, u"domani alle ");
        EXPECT_TRUE(WaitForRead(second));
        EXPECT_TRUE(WaitForFiles(".part", 2));
        Exit();
        Sleep(pause);
        run.restarted = GetTickCount();
        Start();
        return run;
    }

    TempDir data;
    Received received;
    ScriptedLink link;
    SimulatedPhone phone;
    std::unique_ptr<NokiaProbe> driver;
};

TEST_F(WaitingPartsTest, PartsFromTheRunBeforeAreJoinedWithTheLastOne) {
    Start();
    TwoPartsThenRestart(5000);
    EXPECT_TRUE(received.Now().empty());
    // The phone announces a part that waits already: it is not taken twice.
    std::string again = "\r\n+CMTI: \"SM\",1\r\n";
    driver->Write(again.data(), long(again.size()));
    ASSERT_TRUE(WaitForRead(1, 2));
    EXPECT_EQ(Files(".part"), 2u);

    phone.ReceivePart(*driver, 3, u"otto");
    std::vector<Received::Seen> seen = received.WaitFor(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].record.status, Mox_Sms::Status::Received);
    EXPECT_EQ(seen[0].record.text, u"Ci vediamo domani alle otto");
    EXPECT_EQ(seen[0].record.index, 1);
    EXPECT_EQ(seen[0].record.otherIndexes, (std::vector<int>{2, 3}));
    EXPECT_EQ(Files(".sms"), 1u);
    EXPECT_EQ(Files(".part"), 0u) << "nothing waits once the message is stored";
    Sleep(70000);
    EXPECT_EQ(received.Now().size(), 1u) << "no incomplete copy later";
    EXPECT_EQ(Files(".sms"), 1u);
}

TEST_F(WaitingPartsTest, APartThatNeverComesLeavesTheMessageIncompleteAMinuteAfterTheFirst) {
    struct Case {
        DWORD pause;  // between the end of one run and the start of the next
        bool expired; // the minute is over before the new run starts
    } cases[] = {{20000, false}, {90000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pause);
        std::filesystem::remove_all(MessagesPath());
        size_t before = received.Now().size();
        Start();
        Run run = TwoPartsThenRestart(c.pause);
        std::vector<Received::Seen> seen = received.WaitFor(before + 1);
        ASSERT_EQ(seen.size(), before + 1);
        const Received::Seen& incomplete = seen.back();
        EXPECT_EQ(incomplete.record.status, Mox_Sms::Status::Incomplete);
        EXPECT_EQ(incomplete.record.text, u"Ci vediamo domani alle ");
        EXPECT_EQ(incomplete.record.otherIndexes.size(), 1u);
        if (c.expired) {
            EXPECT_LT(incomplete.tick - run.restarted, 5000u) << "stored as the run starts";
        } else {
            EXPECT_GE(incomplete.tick - run.firstPart, 60000u);
            EXPECT_LT(incomplete.tick - run.firstPart, 70000u);
        }
        EXPECT_EQ(incomplete.record.index, run.firstIndex);
        EXPECT_EQ(Files(".sms"), 1u);
        EXPECT_EQ(Files(".part"), 0u);
        Exit();
    }
}

} // namespace
