// Text messages through the real transport, driver and engine against the
// simulated phone over TCP on loopback, on the sped-up clock, with the
// message folder in a temporary folder. Assertions are on the events the
// registry delivered, the files written and what the phone received.
#include <gtest/gtest.h>

#include <platform/kernel.h>
#include <platform/test/irda.h>
#include <platform/test/kernel.h>

#include <simphone/Phone.h>
#include <simphone/TcpServer.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Mox_SmsDecoder.h"
#include "Mox_SmsStore.h"
#include "link_system.h"
#include "temp_dir.h"

namespace {

using Mox_Sms::Record;
using Mox_Sms::Status;

// The message folder of the whole program: the driver finds it once.
TempDir& DataFolder() {
    static TempDir* folder = [] {
        auto* made = new TempDir;
        setenv("XDG_DATA_HOME", made->path().c_str(), 1);
        return made;
    }();
    return *folder;
}

std::string MessagesPath() {
    return DataFolder().path() + "/vantor/messages";
}

size_t StoredFiles(const char* extension = ".sms") {
    size_t count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(MessagesPath(), error))
        count += entry.path().extension() == extension;
    return count;
}

// Keeps a copy of each message event, with the platform time it came at.
class MessageListener : public Mox_Base {
public:
    struct Seen {
        long code;
        Record record;
        DWORD tick;
    };
    MessageListener() : Mox_Base(nullptr) {}

    void Event(long code, void* data, Mox_Base*) override {
        if (code < MOX_EVENT_SMS_RECEIVED || code > MOX_EVENT_SMS_DELETED || !data)
            return;
        std::lock_guard guard(m_lock);
        m_seen.push_back({code, *static_cast<const Record*>(data), GetTickCount()});
        m_changed.notify_all();
    }
    std::vector<Seen> Of(long code) const {
        std::lock_guard guard(m_lock);
        std::vector<Seen> seen;
        for (const Seen& one : m_seen)
            if (one.code == code)
                seen.push_back(one);
        return seen;
    }
    bool WaitFor(long code, size_t count) {
        std::unique_lock guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::seconds(60), [&] {
            size_t n = 0;
            for (const Seen& one : m_seen)
                n += one.code == code;
            return n >= count;
        });
    }
    void Clear() {
        std::lock_guard guard(m_lock);
        m_seen.clear();
    }

private:
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Seen> m_seen;
};

simphone::SmsDeliver Deliver(const std::string& sender, const std::u16string& text) {
    simphone::SmsDeliver message;
    message.sender = sender;
    message.text = text;
    message.utcSeconds = 1798761600 + long(text.size()); // one stamp per test text
    return message;
}

class SmsLinkTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        DataFolder();
        static MessageListener* listener = [] {
            auto* made = new MessageListener;
            LinkSystem::Get().land.cmd(MOX_CMD_REGISTER, made);
            return made;
        }();
        s_listener = listener;
    }
    void SetUp() override {
        platform::test::SetTimeScale(25);
        s_listener->Clear();
        system.recorder.Clear();
        std::filesystem::remove_all(MessagesPath());
        phone = std::make_unique<simphone::Phone>(platform::test::PlatformClock());
        server = std::make_unique<simphone::TcpServer>(*phone);
        std::string error;
        ASSERT_TRUE(server->Listen("127.0.0.1", 0, &error)) << error;
        ASSERT_TRUE(platform::test::SetPhones(
            "nokia=tcp:127.0.0.1:" + std::to_string(server->Port()), &error))
            << error;
    }
    void TearDown() override {
        system.Stop();
        platform::test::ResetPhones();
        server.reset();
        phone.reset();
        platform::test::SetTimeScale(1);
    }

    // Started, initialised, and the listing at the connection answered.
    void Connect(size_t connections = 1) {
        system.Start();
        ASSERT_TRUE(system.recorder.WaitFor(MOX_EVENT_STILL_CONNECTED, connections));
    }
    void Reconnect() {
        system.Stop(); // returns once the engine's thread has ended
        size_t listings = Count("AT+CMGL=0");
        system.recorder.Clear();
        system.Start();
        ASSERT_TRUE(system.recorder.WaitFor(MOX_EVENT_STILL_CONNECTED, 2));
        ASSERT_EQ(Count("AT+CMGL=0"), listings + 1);
    }
    size_t Count(const std::string& command) const {
        std::vector<std::string> log = phone->Log();
        return size_t(std::count(log.begin(), log.end(), command));
    }
    std::vector<Record> Received() const {
        std::vector<Record> records;
        for (const MessageListener::Seen& seen : s_listener->Of(MOX_EVENT_SMS_RECEIVED))
            records.push_back(seen.record);
        return records;
    }

    static inline MessageListener* s_listener = nullptr;
    LinkSystem& system = LinkSystem::Get();
    BoxDismisser boxes;
    std::unique_ptr<simphone::Phone> phone;
    std::unique_ptr<simphone::TcpServer> server;
};

TEST_F(SmsLinkTest, MessagesWaitingAndArrivingAreEachStoredOnceAndReportedOnce) {
    phone->ReceiveSms(Deliver("+393471234567", u"Arrivato mentre eri via"));
    Connect();
    ASSERT_TRUE(s_listener->WaitFor(MOX_EVENT_SMS_RECEIVED, 1));
    phone->ReceiveSms(Deliver("TIM", u"Offerta: 5€ [giga] 😀"));
    ASSERT_TRUE(s_listener->WaitFor(MOX_EVENT_SMS_RECEIVED, 2));
    // The network hands the same message over twice: it is one message.
    phone->ReceiveSms(Deliver("TIM", u"Offerta: 5€ [giga] 😀"));
    ASSERT_TRUE(phone->WaitForCommand("AT+CMGR=3", 60000));

    Reconnect();
    ASSERT_TRUE(system.recorder.WaitFor(MOX_EVENT_STILL_CONNECTED, 3));
    std::vector<Record> received = Received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].number, u"+393471234567");
    EXPECT_EQ(received[0].text, u"Arrivato mentre eri via");
    EXPECT_EQ(received[0].index, 1);
    EXPECT_EQ(received[0].memory, "SM");
    EXPECT_EQ(received[1].number, u"TIM");
    EXPECT_EQ(received[1].text, u"Offerta: 5€ [giga] 😀");
    EXPECT_EQ(received[1].index, 2);
    EXPECT_EQ(received[1].zoneQuarters, 4);
    EXPECT_EQ(StoredFiles(), 2u);

    // What the event carried is what the file holds.
    Mox_Sms::Store store(Mox_Sms::Store::DefaultFolder());
    Record stored;
    ASSERT_TRUE(store.Load(received[1].id, stored));
    EXPECT_EQ(stored.text, received[1].text);
    EXPECT_EQ(stored.utcSeconds, received[1].utcSeconds);
    EXPECT_EQ(Count("AT+CMGD=1") + Count("AT+CMGD=2"), 0u) << "nothing deleted unasked";
}

TEST_F(SmsLinkTest, PartsAreJoinedInOrderAndAMissingOneIsStoredIncompleteAfterAMinute) {
    Connect();
    phone->ReceiveSms([] {
        simphone::SmsDeliver part = Deliver("+39347", u" seconda");
        part.reference = 7, part.total = 2, part.sequence = 2;
        return part;
    }());
    phone->ReceiveSms([] {
        simphone::SmsDeliver part = Deliver("+39347", u"prima");
        part.utcSeconds += 3, part.reference = 7, part.total = 2, part.sequence = 1;
        return part;
    }());
    ASSERT_TRUE(s_listener->WaitFor(MOX_EVENT_SMS_RECEIVED, 1));
    Record joined = Received()[0];
    EXPECT_EQ(joined.status, Status::Received);
    EXPECT_EQ(joined.text, u"prima seconda");
    EXPECT_EQ(joined.index, 2) << "the first part's place, then the others'";
    EXPECT_EQ(joined.otherIndexes, std::vector<int>{1});

    simphone::SmsDeliver part = Deliver("+39348", u"solo la prima, ");
    part.reference = 9, part.total = 3, part.sequence = 1;
    phone->ReceiveSms(part);
    ASSERT_TRUE(phone->WaitForCommand("AT+CMGR=3", 60000));
    DWORD arrived = GetTickCount();
    part.text = u"e la terza";
    part.sequence = 3;
    phone->ReceiveSms(part);
    ASSERT_TRUE(s_listener->WaitFor(MOX_EVENT_SMS_RECEIVED, 2));
    MessageListener::Seen incomplete = s_listener->Of(MOX_EVENT_SMS_RECEIVED)[1];
    EXPECT_EQ(incomplete.record.status, Status::Incomplete);
    EXPECT_EQ(incomplete.record.text, u"solo la prima, e la terza");
    EXPECT_GE(incomplete.tick - arrived, 59000u);
    EXPECT_LT(incomplete.tick - arrived, 70000u);
    EXPECT_EQ(StoredFiles(), 2u);
    EXPECT_EQ(StoredFiles(".part"), 0u) << "no part waits once its message is stored";
}

TEST_F(SmsLinkTest, AReplyReachesThePhoneAsItsPdusAndIsStoredSent) {
    Mox_Sms::Outgoing reply{u"+39 347-123.4567", u"Va bene, a dopo!"};
    EXPECT_EQ(system.land.cmd(MOX_CMD_SEND_SMS, &reply), -1) << "no phone yet";
    Connect();
    Mox_Sms::Outgoing hostile{u"+39347\r\nAT+CMGD=1,4", u"x"};
    EXPECT_EQ(system.land.cmd(MOX_CMD_SEND_SMS, &hostile), 0);
    Mox_Sms::Outgoing empty{u"+39347", u""};
    EXPECT_EQ(system.land.cmd(MOX_CMD_SEND_SMS, &empty), 0);
    EXPECT_EQ(system.land.cmd(MOX_CMD_SEND_SMS, &reply), 1);
    Mox_Sms::Outgoing longer{u"3471234567", std::u16string(100, u'a') + std::u16string(100, u'b')};
    EXPECT_EQ(system.land.cmd(MOX_CMD_SEND_SMS, &longer), 1);
    ASSERT_TRUE(s_listener->WaitFor(MOX_EVENT_SMS_SENT, 2));

    std::vector<std::string> pdus = phone->SubmittedSms();
    ASSERT_EQ(pdus.size(), 3u) << "one AT+CMGS for each part";
    Mox_Sms::Decoded first = Mox_Sms::DecodeHex(pdus[0]);
    ASSERT_EQ(first.error, Mox_Sms::Error::None);
    EXPECT_EQ(first.message.kind, Mox_Sms::Kind::Submit);
    EXPECT_EQ(first.message.address.text, u"+393471234567");
    EXPECT_EQ(first.message.text, u"Va bene, a dopo!");
    std::u16string joined;
    for (size_t i = 1; i < 3; ++i) {
        Mox_Sms::Decoded part = Mox_Sms::DecodeHex(pdus[i]);
        ASSERT_EQ(part.error, Mox_Sms::Error::None);
        ASSERT_TRUE(part.message.part.has_value());
        EXPECT_EQ(part.message.part->sequence, i);
        EXPECT_EQ(part.message.address.text, u"3471234567");
        joined += part.message.text;
    }
    EXPECT_EQ(joined, longer.text);
    EXPECT_EQ(Count("AT+CMGS=" + std::to_string(pdus[0].size() / 2 - 1)), 1u);

    std::vector<MessageListener::Seen> sent = s_listener->Of(MOX_EVENT_SMS_SENT);
    EXPECT_EQ(sent[0].record.status, Status::Sent);
    EXPECT_EQ(sent[0].record.number, u"+393471234567");
    Record stored;
    ASSERT_TRUE(Mox_Sms::Store(Mox_Sms::Store::DefaultFolder()).Load(sent[0].record.id, stored));
    EXPECT_EQ(stored.direction, Mox_Sms::Direction::Sent);
    EXPECT_EQ(stored.status, Status::Sent);
    EXPECT_EQ(stored.text, reply.text);
    EXPECT_EQ(StoredFiles(), 2u);
}

TEST_F(SmsLinkTest, ARefusedSendIsStoredFailedWithTheReasonInWords) {
    Connect();
    phone->SetSmsSendFailure(38);
    Mox_Sms::Outgoing message{u"+39347", u"non partirà"};
    ASSERT_EQ(system.land.cmd(MOX_CMD_SEND_SMS, &message), 1);
    ASSERT_TRUE(s_listener->WaitFor(MOX_EVENT_SMS_SENT, 1));
    Record failed = s_listener->Of(MOX_EVENT_SMS_SENT)[0].record;
    EXPECT_EQ(failed.status, Status::Failed);
    EXPECT_EQ(failed.failure, u"Rete fuori servizio (38)");
    Record stored;
    ASSERT_TRUE(Mox_Sms::Store(Mox_Sms::Store::DefaultFolder()).Load(failed.id, stored));
    EXPECT_EQ(stored.status, Status::Failed);
    EXPECT_EQ(stored.failure, failed.failure);
    EXPECT_TRUE(phone->SubmittedSms().empty());
    // The phone takes commands as before.
    phone->SetSmsSendFailure(0);
    ASSERT_EQ(system.land.cmd(MOX_CMD_SEND_SMS, &message), 1);
    ASSERT_TRUE(s_listener->WaitFor(MOX_EVENT_SMS_SENT, 2));
    EXPECT_EQ(s_listener->Of(MOX_EVENT_SMS_SENT)[1].record.status, Status::Sent);
}

TEST_F(SmsLinkTest, DeletingFromThePhoneOnlyWhenAsked) {
    phone->ReceiveSms(Deliver("+39347", u"da cancellare"));
    phone->ReceiveSms(Deliver("+39348", u"da tenere"));
    Connect();
    ASSERT_TRUE(s_listener->WaitFor(MOX_EVENT_SMS_RECEIVED, 2));
    Record doomed = Received()[0];
    ASSERT_EQ(doomed.index, 1);
    EXPECT_EQ(system.land.cmd(MOX_CMD_DELETE_SMS, const_cast<char*>("../nothing")), 0);
    EXPECT_EQ(system.land.cmd(MOX_CMD_DELETE_SMS, const_cast<char*>(doomed.id.c_str())), 1);
    ASSERT_TRUE(s_listener->WaitFor(MOX_EVENT_SMS_DELETED, 1));
    EXPECT_EQ(phone->SmsIndexes(), std::vector<int>{2});
    Record kept;
    ASSERT_TRUE(Mox_Sms::Store(Mox_Sms::Store::DefaultFolder()).Load(doomed.id, kept));
    EXPECT_EQ(kept.text, u"da cancellare") << "kept on the computer";
    EXPECT_EQ(kept.index, -1);
    EXPECT_EQ(system.land.cmd(MOX_CMD_DELETE_SMS, const_cast<char*>(doomed.id.c_str())), 0)
        << "no longer on the phone";
}

} // namespace
