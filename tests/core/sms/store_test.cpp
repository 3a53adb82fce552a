// The message store on real files in a temporary folder.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "Mox_SmsStore.h"
#include "temp_dir.h"

namespace {

using Mox_Sms::Direction;
using Mox_Sms::Record;
using Mox_Sms::Status;
using Mox_Sms::Store;

Record Received(std::u16string number, long long time, std::u16string text) {
    Record record;
    record.number = std::move(number);
    record.utcSeconds = time;
    record.text = std::move(text);
    return record;
}

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(SmsStore, SavesEveryFieldInAReadableFileAndLoadsItBack) {
    TempDir dir;
    Store store(dir.handheld());
    Record record = Received(u"+393471234567", 1798761600, u"riga uno\nriga \\due\r= fine 😀");
    record.zoneQuarters = -14;
    record.memory = "SM";
    record.index = 7;
    record.otherIndexes = {8, 12};
    ASSERT_TRUE(store.Save(record));
    ASSERT_FALSE(record.id.empty());
    EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{record.id});

    std::string file = ReadText(dir.file(record.id));
    EXPECT_NE(file.find("\nnumber=+393471234567\n"), std::string::npos) << file;
    EXPECT_NE(file.find("\ntext=riga uno\\nriga \\\\due\\r= fine 😀\n"), std::string::npos) << file;

    Record loaded;
    ASSERT_TRUE(store.Load(record.id, loaded));
    EXPECT_EQ(loaded.id, record.id);
    EXPECT_EQ(loaded.direction, Direction::Received);
    EXPECT_EQ(loaded.status, Status::Received);
    EXPECT_EQ(loaded.number, record.number);
    EXPECT_EQ(loaded.utcSeconds, record.utcSeconds);
    EXPECT_EQ(loaded.zoneQuarters, -14);
    EXPECT_EQ(loaded.text, record.text);
    EXPECT_EQ(loaded.memory, "SM");
    EXPECT_EQ(loaded.index, 7);
    EXPECT_EQ(loaded.otherIndexes, (std::vector<int>{8, 12}));

    // Saved again under its id: the same file, no longer on the phone.
    loaded.memory.clear();
    loaded.index = -1;
    loaded.otherIndexes.clear();
    ASSERT_TRUE(store.Save(loaded));
    EXPECT_EQ(loaded.id, record.id);
    EXPECT_EQ(FilesIn(dir.path()).size(), 1u);
    Record again;
    ASSERT_TRUE(store.Load(record.id, again));
    EXPECT_EQ(again.memory, "");
    EXPECT_EQ(again.index, -1);
    EXPECT_TRUE(again.otherIndexes.empty());
}

TEST(SmsStore, LoadsOldestFirstWithSentAndFailedRecords) {
    TempDir dir;
    Store store(dir.handheld());
    Record late = Received(u"+39347", 300, u"terzo");
    Record early = Received(u"Vodafone", 100, u"primo");
    Record failed;
    failed.direction = Direction::Sent;
    failed.status = Status::Failed;
    failed.number = u"+39348";
    failed.utcSeconds = 200;
    failed.text = u"secondo";
    failed.failure = u"Rete non disponibile";
    for (Record* record : {&late, &early, &failed})
        ASSERT_TRUE(store.Save(*record));

    std::vector<Record> all = store.LoadAll();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].text, u"primo");
    EXPECT_EQ(all[1].text, u"secondo");
    EXPECT_EQ(all[1].direction, Direction::Sent);
    EXPECT_EQ(all[1].status, Status::Failed);
    EXPECT_EQ(all[1].failure, u"Rete non disponibile");
    EXPECT_EQ(all[2].text, u"terzo");
}

TEST(SmsStore, HoldsAReceivedMessageBySenderTimeAndText) {
    TempDir dir;
    Store store(dir.handheld());
    Record record = Received(u"+39347", 1000, u"ciao");
    EXPECT_FALSE(store.Holds(record));
    ASSERT_TRUE(store.Save(record));
    EXPECT_TRUE(store.Holds(Received(u"+39347", 1000, u"ciao")));
    EXPECT_FALSE(store.Holds(Received(u"+39348", 1000, u"ciao")));
    EXPECT_FALSE(store.Holds(Received(u"+39347", 1001, u"ciao")));
    EXPECT_FALSE(store.Holds(Received(u"+39347", 1000, u"ciao!")));

    // A second store on the folder (a later run) knows them too, and what it
    // saves itself after it has looked; saving a record again keeps it held.
    Record next = Received(u"+39347", 2000, u"di nuovo");
    ASSERT_TRUE(store.Save(next));
    Store later(dir.handheld());
    EXPECT_TRUE(later.Holds(record));
    EXPECT_TRUE(later.Holds(next));
    Record third = Received(u"+39347", 2500, u"terzo");
    ASSERT_TRUE(later.Save(third));
    EXPECT_TRUE(later.Holds(third));
    third.index = -1;
    ASSERT_TRUE(later.Save(third));
    EXPECT_TRUE(later.Holds(third));
    EXPECT_EQ(later.LoadAll().size(), 3u);

    // A file removed by hand no longer counts.
    std::filesystem::remove(dir.file(next.id));
    EXPECT_FALSE(later.Holds(next));
    EXPECT_FALSE(store.Holds(next));

    Record sent = Received(u"+39349", 3000, u"uscito");
    sent.direction = Direction::Sent;
    sent.status = Status::Sent;
    ASSERT_TRUE(store.Save(sent));
    EXPECT_FALSE(Store(dir.handheld()).Holds(Received(u"+39349", 3000, u"uscito")));
}

TEST(SmsStore, AFolderThatCannotBeWrittenLeavesNothingHalfWritten) {
    TempDir dir;
    std::ofstream(dir.file("plain")) << "not a folder";
    Store below(dir.handheld("plain\\messages"));
    Record record = Received(u"+39347", 1, u"ciao");
    EXPECT_FALSE(below.Save(record));
    EXPECT_TRUE(record.id.empty());

    // A write that stops half way (the file size limit): no file stays, the
    // temporary one included.
    std::filesystem::create_directory(dir.file("full"));
    Store full(dir.handheld("full"));
    Record big = Received(u"+39347", 2, std::u16string(4000, u'x'));
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 1000;
    setrlimit(RLIMIT_FSIZE, &small);
    bool written = full.Save(big);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    EXPECT_TRUE(FilesIn(dir.file("full")).empty());
    EXPECT_TRUE(full.LoadAll().empty());

    // An id that is not one the store gives names no file, here or elsewhere.
    Record stray = Received(u"+39347", 3, u"x");
    stray.id = "../plain";
    EXPECT_FALSE(full.Save(stray));
    Record loaded;
    EXPECT_FALSE(full.Load("../plain", loaded));
    EXPECT_EQ(ReadText(dir.file("plain")), "not a folder");
}

TEST(SmsStore, SkipsFilesThatCannotBeRead) {
    TempDir dir;
    Store store(dir.handheld());
    Record good = Received(u"+39347", 10, u"buono");
    ASSERT_TRUE(store.Save(good));
    std::string whole = ReadText(dir.file(good.id));
    struct Case {
        const char* name;
        std::string content;
    } cases[] = {
        {"garbage.sms", "\x01\x02 not a message"},
        {"cut-short.sms", whole.substr(0, whole.size() - 1)},
        {"no-text.sms", whole.substr(0, whole.find("text="))},
        {"bad-status.sms", "vantor message 1\nstatus=lost\ntext=x\n"},
        {"bad-time.sms", "vantor message 1\ntime=12a\ntext=x\n"},
        {"bad-escape.sms", "vantor message 1\ntext=a\\q\n"},
        {"empty.sms", ""},
    };
    for (const Case& c : cases)
        std::ofstream(dir.file(c.name), std::ios::binary) << c.content;
    std::ofstream(dir.file(".left-over.sms.tmp")) << whole;
    std::filesystem::create_directory(dir.file("folder.sms"));

    std::vector<Record> all = store.LoadAll();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].id, good.id);
    for (const Case& c : cases) {
        Record record;
        EXPECT_FALSE(store.Load(c.name, record)) << c.name;
    }
    EXPECT_TRUE(Store(dir.handheld()).Holds(good));
}

TEST(SmsStore, KeepsWaitingPartsApartFromMessagesUntilRemoved) {
    TempDir dir;
    Store store(dir.handheld());
    Record message = Received(u"+39347", 5, u"intero");
    ASSERT_TRUE(store.Save(message));
    Mox_Sms::WaitingPart later{"", "0791AB", 6, "ME", 4, 1798761602000};
    Mox_Sms::WaitingPart first{"", "0791CD\nX", 7, "SM", 3, 1798761601000};
    ASSERT_TRUE(store.SaveWaiting(later));
    ASSERT_TRUE(store.SaveWaiting(first));
    EXPECT_NE(later.id, first.id);
    std::ofstream(dir.file("broken.part")) << "vantor waiting part 1\narrived=x\npdu=00\n";
    std::ofstream(dir.file("no-pdu.part")) << "vantor waiting part 1\narrived=1\n";

    std::vector<Mox_Sms::WaitingPart> waiting = Store(dir.handheld()).LoadWaiting();
    ASSERT_EQ(waiting.size(), 2u) << "oldest first, unreadable files skipped";
    EXPECT_EQ(waiting[0].id, first.id);
    EXPECT_EQ(waiting[0].pdu, first.pdu);
    EXPECT_EQ(waiting[0].tpduLength, 7);
    EXPECT_EQ(waiting[0].memory, "SM");
    EXPECT_EQ(waiting[0].index, 3);
    EXPECT_EQ(waiting[0].arrivedMs, first.arrivedMs);
    EXPECT_EQ(waiting[1].id, later.id);
    ASSERT_EQ(store.LoadAll().size(), 1u) << "a waiting part is no message";
    EXPECT_FALSE(store.Holds(Received(u"+39347", 6, u"")));

    EXPECT_FALSE(store.RemoveWaiting(message.id)) << "a message is not a waiting part";
    EXPECT_FALSE(store.RemoveWaiting("../" + first.id));
    EXPECT_TRUE(store.RemoveWaiting(first.id));
    EXPECT_FALSE(store.RemoveWaiting(first.id));
    waiting = store.LoadWaiting();
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting[0].id, later.id);
    EXPECT_EQ(store.LoadAll().size(), 1u);
}

TEST(SmsStore, SavesFromSeveralThreadsAtOnce) {
    TempDir dir;
    Store store(dir.handheld());
    constexpr int kThreads = 4, kEach = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&store, t] {
            for (int i = 0; i < kEach; ++i) {
                Record record = Received(u"+39347", 500, u"testo " + std::u16string(1, u'a' + t));
                record.text += std::u16string(1, char16_t(u'0' + i % 10)) + char16_t(u'0' + i / 10);
                EXPECT_TRUE(store.Save(record));
                EXPECT_TRUE(store.Holds(record));
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(store.LoadAll().size(), size_t(kThreads * kEach));
    EXPECT_EQ(FilesIn(dir.path()).size(), size_t(kThreads * kEach));
}

TEST(SmsStore, DefaultFolderIsInTheUsersDataFolder) {
    TempDir dir;
    const char* previous = std::getenv("XDG_DATA_HOME");
    std::string saved = previous ? previous : "";
    setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
    std::u16string folder = Store::DefaultFolder();
    if (previous)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(folder, dir.handheld("data\\vantor\\messages"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("data/vantor/messages")));
}

} // namespace
