// The index "Messaggi" keeps beside the message folder: whole while the
// folder is unchanged, and never the reason a message is missing or stale
// when files came, changed or the index itself was damaged.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "MessageIndex.h"
#include "temp_dir.h"

namespace {

Mox_Sms::Record Message(long long time, const std::u16string& text) {
    Mox_Sms::Record record;
    record.number = u"+393471234567";
    record.utcSeconds = time;
    record.text = text;
    return record;
}

std::vector<std::u16string> Texts(const std::vector<Mox_Sms::Record>& records) {
    std::vector<std::u16string> texts;
    for (const Mox_Sms::Record& record : records)
        texts.push_back(record.text);
    return texts;
}

class Index : public testing::Test {
protected:
    std::u16string Folder() const { return dir.handheld("messages"); }
    std::string IndexFile() const { return dir.file("messages.index"); }
    TempDir dir;
    Mox_Sms::Store store{dir.handheld("messages")};
    MessageIndex index{dir.handheld("messages")};
};

TEST_F(Index, IsWholeUntilTheFolderChanges) {
    Mox_Sms::Record first = Message(100, u"primo"), second = Message(200, u"secondo \U0001F600");
    ASSERT_TRUE(store.Save(second));
    ASSERT_TRUE(store.Save(first));
    EXPECT_FALSE(index.Read().whole) << "no index yet";
    EXPECT_EQ(Texts(index.Refresh(store)),
              (std::vector<std::u16string>{u"primo", u"secondo \U0001F600"}));

    MessageIndex::Snapshot snapshot = index.Read();
    EXPECT_TRUE(snapshot.whole);
    ASSERT_EQ(snapshot.records.size(), 2u);
    EXPECT_EQ(snapshot.records[0].id, first.id);
    EXPECT_EQ(snapshot.records[1].number, u"+393471234567");

    // A message that came while the screen was closed, and one that was sent meanwhile.
    Mox_Sms::Record third = Message(300, u"terzo");
    ASSERT_TRUE(store.Save(third));
    first.status = Mox_Sms::Status::Failed;
    first.failure = u"rete occupata";
    ASSERT_TRUE(store.Save(first));
    EXPECT_FALSE(index.Read().whole);
    std::vector<Mox_Sms::Record> records = index.Refresh(store);
    EXPECT_EQ(Texts(records),
              (std::vector<std::u16string>{u"primo", u"secondo \U0001F600", u"terzo"}));
    EXPECT_EQ(records[0].status, Mox_Sms::Status::Failed);
    EXPECT_EQ(records[0].failure, u"rete occupata");
    EXPECT_TRUE(index.Read().whole);
}

TEST_F(Index, ADamagedIndexOrMessageFileCostsOnlyAFullRead) {
    Mox_Sms::Record one = Message(100, u"uno");
    ASSERT_TRUE(store.Save(one));
    index.Refresh(store);
    std::string content;
    {
        std::ifstream in(IndexFile(), std::ios::binary);
        content.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(content.size(), 40u);
    for (size_t cut : {content.size() - 3, size_t(30), size_t(5)}) {
        SCOPED_TRACE(cut);
        std::ofstream(IndexFile(), std::ios::binary | std::ios::trunc) << content.substr(0, cut);
        MessageIndex::Snapshot snapshot = index.Read();
        EXPECT_FALSE(snapshot.whole);
        EXPECT_TRUE(snapshot.records.empty());
        EXPECT_EQ(Texts(index.Refresh(store)), std::vector<std::u16string>{u"uno"});
    }
    std::ofstream(dir.file("messages/0-1-0000000001.sms"), std::ios::binary) << "not a message";
    EXPECT_EQ(Texts(index.Refresh(store)), std::vector<std::u16string>{u"uno"});
}

} // namespace
