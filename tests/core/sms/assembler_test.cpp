#include <gtest/gtest.h>

#include "Mox_SmsAssembler.h"
#include "Mox_SmsDecoder.h"
#include "Mox_SmsEncoder.h"

using namespace Mox_Sms;
using namespace std::chrono_literals;
using Clock = Mox_SmsAssembler::Clock;

namespace {

const Clock::time_point kStart{};

// The parts of a long text as they would arrive, each decoded from its PDU.
std::vector<Message> PartsOf(std::u16string text, std::uint8_t reference,
                             std::u16string from = u"+393471234567") {
    SubmitRequest request;
    request.destination = std::move(from);
    request.text = std::move(text);
    request.reference = reference;
    std::vector<Message> parts;
    for (const SubmitPart& part : EncodeSubmit(request).parts) {
        const Decoded d = DecodeHex(part.hex);
        EXPECT_EQ(d.error, Error::None);
        parts.push_back(d.message);
    }
    return parts;
}

std::u16string LongText(char16_t letter, std::size_t n) {
    std::u16string text;
    for (std::size_t i = 0; i < n; ++i)
        text.push_back(static_cast<char16_t>(letter + i % 26));
    return text;
}

TEST(SmsAssembler, AWholeMessagePassesAtOnce) {
    Mox_SmsAssembler assembler;
    const std::vector<Message> one = PartsOf(u"ciao", 1);
    ASSERT_EQ(one.size(), 1u);
    const std::vector<Assembled> done = assembler.Add(one[0], kStart);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_TRUE(done[0].complete);
    EXPECT_EQ(done[0].text, u"ciao");
    EXPECT_EQ(assembler.Waiting(), 0u);
}

TEST(SmsAssembler, JoinsPartsInOrderWhateverOrderTheyCome) {
    const std::u16string text = LongText(u'a', 400);
    const std::vector<Message> parts = PartsOf(text, 7);
    ASSERT_EQ(parts.size(), 3u);
    Mox_SmsAssembler assembler;
    EXPECT_TRUE(assembler.Add(parts[2], kStart).empty());
    EXPECT_TRUE(assembler.Add(parts[0], kStart + 1s).empty());
    EXPECT_TRUE(assembler.Add(parts[2], kStart + 2s).empty()); // the same part again
    EXPECT_EQ(assembler.Waiting(), 1u);
    const std::vector<Assembled> done = assembler.Add(parts[1], kStart + 3s);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_TRUE(done[0].complete);
    EXPECT_EQ(done[0].text, text);
    EXPECT_EQ(done[0].parts.size(), 3u);
    EXPECT_EQ(assembler.Waiting(), 0u);
}

TEST(SmsAssembler, ASurrogatePairSplitByTheSenderIsJoinedWhole) {
    // Another phone may split a pair: part 1 ends on its high half.
    Message first, second;
    first.address.text = second.address.text = u"+393471234567";
    first.alphabet = second.alphabet = Alphabet::Ucs2;
    first.part = Part{9, 2, 1, true};
    second.part = Part{9, 2, 2, true};
    first.text = u"ok \xD83D";
    second.text = u"\xDE00!";
    Mox_SmsAssembler assembler;
    EXPECT_TRUE(assembler.Add(second, kStart).empty());
    const std::vector<Assembled> done = assembler.Add(first, kStart);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].text, u"ok \U0001F600!");
}

TEST(SmsAssembler, KeepsSendersAndReferencesApart) {
    const std::u16string a = LongText(u'a', 200), b = LongText(u'A', 200);
    const std::vector<Message> fromOne = PartsOf(a, 3, u"+393471111111");
    const std::vector<Message> fromTwo = PartsOf(b, 3, u"+393472222222");
    const std::vector<Message> otherReference = PartsOf(b, 4, u"+393471111111");
    Mox_SmsAssembler assembler;
    EXPECT_TRUE(assembler.Add(fromOne[0], kStart).empty());
    EXPECT_TRUE(assembler.Add(fromTwo[1], kStart).empty());
    EXPECT_TRUE(assembler.Add(otherReference[1], kStart).empty());
    EXPECT_EQ(assembler.Waiting(), 3u);
    const std::vector<Assembled> one = assembler.Add(fromOne[1], kStart);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].text, a);
    const std::vector<Assembled> two = assembler.Add(fromTwo[0], kStart);
    ASSERT_EQ(two.size(), 1u);
    EXPECT_EQ(two[0].text, b);
}

TEST(SmsAssembler, TellsWhichPartsWait) {
    const std::vector<Message> parts = PartsOf(LongText(u'a', 400), 5);
    const std::vector<Message> otherSender = PartsOf(LongText(u'a', 400), 5, u"+393479999999");
    Mox_SmsAssembler assembler;
    assembler.Add(parts[0], kStart);
    assembler.Add(parts[2], kStart);
    EXPECT_TRUE(assembler.Holds(parts[0]));
    EXPECT_TRUE(assembler.Holds(parts[2]));
    EXPECT_FALSE(assembler.Holds(parts[1]));
    EXPECT_FALSE(assembler.Holds(otherSender[0]));
    EXPECT_EQ(assembler.Add(parts[1], kStart).size(), 1u);
    EXPECT_FALSE(assembler.Holds(parts[0])) << "given back joined: nothing waits";
}

TEST(SmsAssembler, AMissingPartIsReportedAfterTheTimeout) {
    const std::u16string text = LongText(u'a', 400);
    const std::vector<Message> parts = PartsOf(text, 8);
    Mox_SmsAssembler assembler(60s);
    assembler.Add(parts[0], kStart);
    assembler.Add(parts[2], kStart + 10s);
    EXPECT_EQ(assembler.NextExpiry(), kStart + 60s);
    EXPECT_TRUE(assembler.Expire(kStart + 59s).empty());
    const std::vector<Assembled> expired = assembler.Expire(kStart + 60s);
    ASSERT_EQ(expired.size(), 1u);
    EXPECT_FALSE(expired[0].complete);
    EXPECT_EQ(expired[0].missing, (std::vector<std::uint8_t>{2}));
    EXPECT_EQ(expired[0].text, parts[0].text + parts[2].text);
    EXPECT_EQ(expired[0].first.address.text, u"+393471234567");
    EXPECT_EQ(assembler.Waiting(), 0u);
    EXPECT_EQ(assembler.NextExpiry(), Clock::time_point::max());
    // The part that comes late is kept again, on its own clock.
    EXPECT_TRUE(assembler.Add(parts[1], kStart + 61s).empty());
    EXPECT_EQ(assembler.Waiting(), 1u);
}

} // namespace
