// The driver's text messages against a transport that answers at once: the
// prompt of AT+CMGS without its blank, a phone that never prompts, the headers that
// phones write differently, a PDU that cannot be read.
#include <gtest/gtest.h>

#include <platform/kernel.h>
#include <platform/test/kernel.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Mox_SmsDecoder.h"
#include "Mox_SmsEncoder.h"
#include "Mox_SmsStore.h"
#include "NokiaSmsErrors.h"
#include "nokia_probe.h"
#include "scripted_link.h"
#include "simphone/SmsPdu.h"
#include "temp_dir.h"

namespace {

// From +31641600986, "How are you?", through the service centre +393359609600.
constexpr char kPdu[] =
    "07919353699006F0040B911346610089F60000721010100000400CC8F71D14969741F977FD07";

class Messages : public Mox_Base {
public:
    Messages() : Mox_Base(nullptr) {}
    void Event(long code, void* data, Mox_Base*) override {
        if (code < MOX_EVENT_SMS_RECEIVED || code > MOX_EVENT_SMS_DELETED || !data)
            return;
        std::lock_guard guard(m_lock);
        m_seen.emplace_back(code, *static_cast<const Mox_Sms::Record*>(data));
        m_changed.notify_all();
    }
    std::vector<std::pair<long, Mox_Sms::Record>>
    WaitFor(size_t count, std::chrono::milliseconds longest = std::chrono::seconds(30)) {
        std::unique_lock guard(m_lock);
        m_changed.wait_for(guard, longest, [&] { return m_seen.size() >= count; });
        return m_seen;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::pair<long, Mox_Sms::Record>> m_seen;
};

class NokiaMessagesTest : public testing::Test {
protected:
    void SetUp() override {
        platform::test::SetTimeScale(50);
        setenv("XDG_DATA_HOME", data.path().c_str(), 1);
        driver.SetCallback(&link);
        link.SetCallback(&driver);
    }
    void TearDown() override {
        driver.cmd(2, nullptr);
        platform::test::SetTimeScale(1);
    }
    void Receive(const std::string& bytes) { driver.Write(bytes.data(), long(bytes.size())); }
    size_t Sent(const std::string& text) const {
        std::vector<std::string> sent = link.SentTexts();
        return size_t(std::count(sent.begin(), sent.end(), text));
    }

    void WaitUntilSent(const std::string& text) const {
        for (int i = 0; i < 2000 && Sent(text) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A phone that prompts at once and then waits for the network: the
    // outcome of the send is whatever the test then receives.
    void AnswerSendsWithPromptOnly() {
        link.SetAnswer([](const std::string& command) -> std::string {
            if (command.rfind("AT+CMGS=", 0) == 0)
                return "\r\n> ";
            if (!command.empty() && command.back() == '\x1a')
                return "";
            return command == "AT+CSQ\r" ? "\r\n+CSQ: 20,99\r\n\r\nOK\r\n" : "\r\nOK\r\n";
        });
    }

    TempDir data;
    Messages messages;
    NokiaProbe driver{&messages};
    ScriptedLink link;
};

TEST_F(NokiaMessagesTest, ReadsAnnouncedMessagesWhateverTheHeaderHolds) {
    link.SetAnswer([](const std::string& command) -> std::string {
        if (command == "AT+CMGR=5\r")
            return std::string("\r\n+CMGR: 0,\"Mario, Rossi\",") + "30\r\n" + kPdu + "\r\nOK\r\n";
        if (command == "AT+CMGR=6\r")
            return "\r\n+CMGR: 0,,30\r\n07919353699006F0040B9113\r\nOK\r\n"; // cut short
        return "\r\nOK\r\n";
    });
    ASSERT_EQ(driver.cmd(1, nullptr), 1);
    Receive("\r\n+CMTI: \"SM\",6\r\n");
    Receive("\r\n+CMTI: \"ME\",5\r\n");
    auto seen = messages.WaitFor(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, MOX_EVENT_SMS_RECEIVED);
    EXPECT_EQ(seen[0].second.number, u"+31641600986");
    EXPECT_EQ(seen[0].second.text, u"How are you?");
    EXPECT_EQ(seen[0].second.index, 5);
    EXPECT_EQ(seen[0].second.memory, "ME");
    EXPECT_EQ(Sent("AT+CMGR=6\r"), 1u);
    std::vector<std::string> sent = link.SentTexts();
    auto chosen = std::find(sent.begin(), sent.end(), "AT+CPMS=\"ME\"\r");
    ASSERT_NE(chosen, sent.end()) << "the phone's memory is chosen first";
    EXPECT_EQ(*(chosen + 1), "AT+CMGR=5\r");
    EXPECT_EQ(Sent("AT+CPMS=\"SM\"\r"), 1u) << "chosen once, at the connection";
    EXPECT_EQ(Mox_Sms::Store(Mox_Sms::Store::DefaultFolder()).LoadAll().size(), 1u)
        << "the unreadable one is left on the phone, not stored";
}

TEST_F(NokiaMessagesTest, APromptWithoutItsBlankStillGetsThePdu) {
    std::string pdu;
    link.SetAnswer([&pdu](const std::string& command) -> std::string {
        if (command.rfind("AT+CMGS=", 0) == 0)
            return "\r\n>"; // some phones send no blank after it
        if (!command.empty() && command.back() == '\x1a') {
            pdu = command;
            return "\r\n+CMGS: 12\r\n\r\nOK\r\n";
        }
        return "\r\nOK\r\n";
    });
    ASSERT_EQ(driver.cmd(1, nullptr), 1);
    Mox_Sms::Outgoing message{u"+393471234567", u"ciao"};
    EXPECT_EQ(driver.cmd(MOX_CMD_SEND_SMS, &message), 1);
    auto seen = messages.WaitFor(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, MOX_EVENT_SMS_SENT);
    EXPECT_EQ(seen[0].second.status, Mox_Sms::Status::Sent);
    Mox_Sms::SubmitRequest request;
    request.destination = u"+393471234567";
    request.text = u"ciao";
    request.reference = 1;
    EXPECT_EQ(pdu, Mox_Sms::EncodeSubmit(request).parts[0].hex + "\x1a");
}

TEST_F(NokiaMessagesTest, APhoneThatNeverPromptsFailsTheSendAndIsToldToGiveUp) {
    link.SetAnswer([](const std::string& command) -> std::string {
        return command.rfind("AT+CMGS=", 0) == 0 ? "" : "\r\nOK\r\n";
    });
    ASSERT_EQ(driver.cmd(1, nullptr), 1);
    Mox_Sms::Outgoing message{u"+39347", u"nessuna risposta"};
    DWORD start = GetTickCount();
    EXPECT_EQ(driver.cmd(MOX_CMD_SEND_SMS, &message), 1);
    EXPECT_GE(GetTickCount() - start, DWORD(NokiaMessages::SendTimeout));
    auto seen = messages.WaitFor(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].second.status, Mox_Sms::Status::Failed);
    EXPECT_EQ(seen[0].second.failure, u"Il telefono non ha risposto");
    EXPECT_EQ(Sent("\x1b"), 1u);
    // Without a link, nothing goes out and the message is kept as failed.
    driver.cmd(2, nullptr);
    EXPECT_EQ(driver.cmd(MOX_CMD_SEND_SMS, nullptr), 0);
    EXPECT_EQ(driver.cmd(MOX_CMD_SEND_SMS, &message), 0);
    seen = messages.WaitFor(2);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].second.failure, u"Il telefono non è connesso");
    EXPECT_EQ(Mox_Sms::Store(Mox_Sms::Store::DefaultFolder()).LoadAll().size(), 2u);
}

// While a message waits for the network the exchange keeps the phone: a
// poll whose wait runs out sends nothing, so no "OK" of its own can be taken
// for the message's outcome, and the refusal that follows is what counts.
TEST_F(NokiaMessagesTest, APollBehindASendWaitingForTheNetworkSendsNothing) {
    AnswerSendsWithPromptOnly();
    ASSERT_EQ(driver.cmd(1, nullptr), 1);
    Mox_Sms::Outgoing message{u"+393471234567", u"rifiutato"};
    std::thread sender([&] { driver.cmd(MOX_CMD_SEND_SMS, &message); });
    Mox_Sms::SubmitRequest request;
    request.destination = message.number;
    request.text = message.text;
    request.reference = 1;
    WaitUntilSent(Mox_Sms::EncodeSubmit(request).parts[0].hex + "\x1a");
    EXPECT_EQ(driver.GetSignal(), 0) << "nothing was sent";
    EXPECT_EQ(driver.SkippedSends(), 1);
    Receive("\r\n+CMS ERROR: 38\r\n");
    sender.join();
    EXPECT_EQ(Sent("AT+CSQ\r"), 0u);
    auto seen = messages.WaitFor(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].second.status, Mox_Sms::Status::Failed);
    EXPECT_EQ(seen[0].second.failure, nokia::SmsFailureText(38));
}

// The "OK" of a poll that came just before the send took its turn ends the
// poll, not the send.
TEST_F(NokiaMessagesTest, AFinalResultOfAnotherCommandIsNotTheSendsOutcome) {
    platform::test::SetTimeScale(10);
    link.SetAnswer([](const std::string& command) -> std::string {
        if (command.rfind("AT+CMGS=", 0) == 0)
            return "\r\n> ";
        if (!command.empty() && command.back() == '\x1a')
            return "\r\n+CMS ERROR: 38\r\n";
        return command == "AT+CSQ\r" ? "" : "\r\nOK\r\n"; // the poll's answer comes late
    });
    ASSERT_EQ(driver.cmd(1, nullptr), 1);
    std::thread poll([&] { driver.GetSignal(); });
    WaitUntilSent("AT+CSQ\r");
    Mox_Sms::Outgoing message{u"+393471234567", u"rifiutato"};
    std::thread sender([&] { driver.cmd(MOX_CMD_SEND_SMS, &message); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the send waits for its turn
    Receive("\r\n+CSQ: 20,99\r\n\r\nOK\r\n");
    poll.join();
    sender.join();
    auto seen = messages.WaitFor(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].second.status, Mox_Sms::Status::Failed);
    EXPECT_EQ(seen[0].second.failure, nokia::SmsFailureText(38));
}

// "Elimina dal telefono" deletes a place only while it still holds the
// record's message: the phone may have given a freed place to a newer one.
TEST_F(NokiaMessagesTest, DeletesAPlaceOnlyWhileItHoldsTheRecordsMessage) {
    // The same sender and text, sent ten minutes later.
    const std::string later =
        "07919353699006F0040B911346610089F60000721010101000400CC8F71D14969741F977FD07";
    struct Case {
        const char* name;
        std::string atFive; // what AT+CMGR=5 answers
        size_t deletes;
    } cases[] = {
        {"the record's own", "\r\n+CMGR: 1,,30\r\n" + std::string(kPdu) + "\r\nOK\r\n", 1},
        {"a newer message", "\r\n+CMGR: 1,,30\r\n" + later + "\r\nOK\r\n", 0},
        {"nothing", "\r\n+CMS ERROR: 321\r\n", 0},
    };
    Mox_Sms::Decoded decoded = Mox_Sms::DecodeHex(kPdu, 30);
    ASSERT_EQ(decoded.error, Mox_Sms::Error::None);
    size_t raised = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        link.SetAnswer([&c](const std::string& command) -> std::string {
            return command == "AT+CMGR=5\r" ? c.atFive : "\r\nOK\r\n";
        });
        ASSERT_EQ(driver.cmd(1, nullptr), 1);
        Mox_Sms::Record record;
        record.number = decoded.message.address.text;
        record.utcSeconds = decoded.message.sent.UtcSeconds();
        record.text = decoded.message.text;
        record.memory = "SM";
        record.index = 5;
        Mox_Sms::Store store(Mox_Sms::Store::DefaultFolder());
        ASSERT_TRUE(store.Save(record));
        size_t before = Sent("AT+CMGD=5\r");
        EXPECT_EQ(driver.cmd(MOX_CMD_DELETE_SMS, const_cast<char*>(record.id.c_str())), 1);
        EXPECT_EQ(Sent("AT+CMGD=5\r") - before, c.deletes);
        auto seen = messages.WaitFor(++raised);
        ASSERT_EQ(seen.size(), raised);
        EXPECT_EQ(seen.back().first, MOX_EVENT_SMS_DELETED);
        EXPECT_EQ(seen.back().second.index, -1);
        Mox_Sms::Record stored;
        ASSERT_TRUE(store.Load(record.id, stored));
        EXPECT_EQ(stored.index, -1) << "no longer on the phone";
        EXPECT_TRUE(stored.memory.empty());
        driver.cmd(2, nullptr);
    }
}

// Each link chooses the SIM before it lists what came while Vantor was away,
// whatever memory an earlier link chose; a message announced while the phone
// was being set up is in that listing and is not read again.
TEST_F(NokiaMessagesTest, EachConnectionChoosesTheSimAndListsWhatCameDuringItOnce) {
    link.SetAnswer([](const std::string& command) -> std::string {
        if (command == "AT+CREG=2\r")
            return "\r\nOK\r\n\r\n+CMTI: \"SM\",3\r\n";
        if (command == "AT+CMGL=0\r")
            return "\r\n+CMGL: 3,0,,30\r\n" + std::string(kPdu) + "\r\nOK\r\n";
        if (command == "AT+CMGR=3\r")
            return "\r\n+CMGR: 1,,30\r\n" + std::string(kPdu) + "\r\nOK\r\n";
        return command == "AT+CMGR=4\r" ? "\r\n+CMS ERROR: 321\r\n" : "\r\nOK\r\n";
    });
    for (int connection = 1; connection <= 2; ++connection) {
        SCOPED_TRACE(connection);
        ASSERT_EQ(driver.cmd(1, nullptr), 1);
        Receive("\r\n+CMTI: \"ME\",4\r\n"); // the phone's memory is left at ME
        WaitUntilSent("AT+CMGR=4\r");
        driver.cmd(2, nullptr);
        std::vector<std::string> sent = link.SentTexts();
        auto listing = std::find(sent.begin(), sent.end(), "AT+CMGL=0\r");
        ASSERT_NE(listing, sent.end());
        EXPECT_EQ(*(listing - 1), "AT+CPMS=\"SM\"\r");
        EXPECT_EQ(Sent("AT+CMGR=3\r"), 0u);
        EXPECT_EQ(Sent("AT+CPMS=\"ME\"\r"), 1u) << "chosen again on each link";
        link.ClearSent();
    }
    EXPECT_EQ(messages.WaitFor(1).size(), 1u);
}

// A part read again once its message was joined (announced twice, or
// listed on a later link) is dropped, not shown later as a second message.
TEST_F(NokiaMessagesTest, APartSeenAgainAfterItsMessageWasJoinedIsDropped) {
    std::vector<simphone::SmsPdu> parts;
    for (int sequence = 1; sequence <= 2; ++sequence)
        parts.push_back(
            simphone::EncodeDeliver({"+393471234567", sequence == 1 ? u"Ciao, " : u"come stai?",
                                     false, 1798761600, 4, 42, 2, sequence}));
    link.SetAnswer([parts](const std::string& command) -> std::string {
        for (int index : {1, 2, 7})
            if (command == "AT+CMGR=" + std::to_string(index) + "\r") {
                const simphone::SmsPdu& part = parts[index == 2 ? 1 : 0];
                return "\r\n+CMGR: 0,," + std::to_string(part.tpduLength) + "\r\n" + part.hex +
                       "\r\nOK\r\n";
            }
        return "\r\nOK\r\n";
    });
    ASSERT_EQ(driver.cmd(1, nullptr), 1);
    Receive("\r\n+CMTI: \"SM\",1\r\n");
    Receive("\r\n+CMTI: \"SM\",2\r\n");
    auto seen = messages.WaitFor(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].second.text, u"Ciao, come stai?");
    Receive("\r\n+CMTI: \"SM\",7\r\n");
    WaitUntilSent("AT+CMGR=7\r");
    // Longer than a part waits for the others.
    seen = messages.WaitFor(2, std::chrono::milliseconds(2 * NokiaMessages::PartsTimeout / 50));
    EXPECT_EQ(seen.size(), 1u);
}

} // namespace
