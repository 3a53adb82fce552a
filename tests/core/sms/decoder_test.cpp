#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Mox_SmsAlphabet.h"
#include "Mox_SmsDecoder.h"

using namespace Mox_Sms;

namespace {

struct DeliverCase {
    const char* name;
    const char* hex; // the service centre first, as AT+CMGR gives it
    std::u16string serviceCentre;
    NumberType senderType;
    std::u16string sender;
    Alphabet alphabet;
    std::u16string text;
    Timestamp sent;
};

const Timestamp kNewYearsEve{true, 2026, 12, 31, 20, 15, 30, 4};

const std::vector<DeliverCase> kDeliverCases = {
    // The usual textbook message: a subscriber number, GMT+2, the service centre given.
    {"textbook",
     "07917283010010F5040BC87238880900F10000993092516195800AE8329BFD4697D9EC37",
     u"+27381000015",
     NumberType::Subscriber,
     u"27838890001",
     Alphabet::Gsm7,
     u"hellohello",
     {true, 1999, 3, 29, 15, 16, 59, 8}},
    {"extension table",
     "0791934329002000040C9193431732547600006221130251034024507959AF7FEB40B54D19B441BDD79B1468C3C"
     "36F7CA04D0FB40182362FD08602",
     u"+393492000200", NumberType::International, u"+393471234567", Alphabet::Gsm7,
     u"Prezzo: 5\u20AC {ok} [x] ~ | \\ ^", kNewYearsEve},
    {"8-bit data", "00040C919343173254760004622113025103400300FF41", u"", NumberType::International,
     u"+393471234567", Alphabet::Data8, std::u16string(u"\0\u00FFA", 3), kNewYearsEve},
    {"UCS-2 with a surrogate pair, national number",
     "00040AA143173254760008622113025103400E004300690061006F0020D83DDE00", u"",
     NumberType::National, u"3471234567", Alphabet::Ucs2, u"Ciao \U0001F600", kNewYearsEve},
    {"alphanumeric sender", "00040BD0D6B09BFE960300006221130251034004C374F80D", u"",
     NumberType::Alphanumeric, u"Vantor", Alphabet::Gsm7, u"Ciao", kNewYearsEve},
};

TEST(SmsDecoder, DecodesDeliverPdus) {
    for (const DeliverCase& c : kDeliverCases) {
        SCOPED_TRACE(c.name);
        const Decoded d = DecodeHex(c.hex);
        ASSERT_EQ(d.error, Error::None);
        const Message& m = d.message;
        EXPECT_EQ(m.kind, Kind::Deliver);
        EXPECT_EQ(m.serviceCentre.text, c.serviceCentre);
        EXPECT_EQ(m.address.type, c.senderType);
        EXPECT_EQ(m.address.text, c.sender);
        EXPECT_EQ(m.alphabet, c.alphabet);
        EXPECT_EQ(m.text, c.text);
        EXPECT_EQ(m.sent, c.sent);
        EXPECT_FALSE(m.part);
    }
}

TEST(SmsDecoder, TimeStampZonesAndUtc) {
    // 0x4A: the sign bit set on "24" quarters, six hours west of UTC.
    const Decoded west = DecodeHex("00040C9193431732547600006221130251034A0141");
    ASSERT_EQ(west.error, Error::None);
    EXPECT_EQ(west.message.sent.zoneQuarters, -24);
    EXPECT_EQ(west.message.text, u"A");
    // 2026-12-31 20:15:30 at UTC-6 is 2027-01-01 02:15:30 UTC.
    EXPECT_EQ(west.message.sent.UtcSeconds(), 1798769730LL);
    const Decoded east = DecodeHex(kDeliverCases[1].hex);
    EXPECT_EQ(east.message.sent.UtcSeconds(), 1798769730LL - 7 * 3600);

    // A month of 13 keeps the message and marks the stamp unusable.
    const Decoded bad = DecodeHex("00040C9193431732547600006231130251034A0141");
    ASSERT_EQ(bad.error, Error::None);
    EXPECT_FALSE(bad.message.sent.valid);
    EXPECT_EQ(bad.message.sent.UtcSeconds(), 0);
    EXPECT_EQ(bad.message.text, u"A");
}

TEST(SmsDecoder, SeptetsAfterAHeaderStartOnTheirBoundary) {
    // Six header octets take seven septets with one fill bit.
    const Decoded eight =
        DecodeHex("00440C9193431732547600006221130251034014050003420302E6E5F1DB4D0E"
                  "83E06139BD0C");
    ASSERT_EQ(eight.error, Error::None);
    EXPECT_EQ(eight.message.text, u"seconda parte");
    ASSERT_TRUE(eight.message.part);
    EXPECT_EQ(*eight.message.part, (Part{0x42, 3, 2, false}));

    // Seven header octets (16-bit reference) fill exactly eight septets.
    const Decoded sixteen =
        DecodeHex("00440C919343173254760000622113025103400B0608041234020175F71B");
    ASSERT_EQ(sixteen.error, Error::None);
    EXPECT_EQ(sixteen.message.text, u"uno");
    ASSERT_TRUE(sixteen.message.part);
    EXPECT_EQ(*sixteen.message.part, (Part{0x1234, 2, 1, true}));
}

TEST(SmsDecoder, ReadsAPartAsAPhoneSentIt) {
    // The second of two pieces from a short code, class 1, its text after a header and a fill bit.
    const Decoded d = DecodeHex(
        "07910221020020F040048167383D1170113232848040140500033A0202EC6176BD0C4ACF4134170E06");
    ASSERT_EQ(d.error, Error::None);
    EXPECT_EQ(d.message.serviceCentre.text, u"+20122000020");
    EXPECT_EQ(d.message.address.text, u"7683");
    EXPECT_EQ(d.message.protocol, 0x3D);
    EXPECT_EQ(d.message.messageClass, 1);
    EXPECT_EQ(d.message.sent, (Timestamp{true, 2007, 11, 23, 23, 48, 8, 4}));
    EXPECT_EQ(d.message.text, u"value is 4.80");
    ASSERT_TRUE(d.message.part);
    EXPECT_EQ(*d.message.part, (Part{0x3A, 2, 2, false}));
}

TEST(SmsDecoder, SeptetsPackEightToSevenOctets) {
    // 93 septets fill 82 octets, the last five bits zero.
    const Bytes ninetyThree(93, 0x7F);
    const Bytes packed = PackSeptets(ninetyThree);
    ASSERT_EQ(packed.size(), 82u);
    EXPECT_EQ(packed.back(), 0x07);
    EXPECT_EQ(PackSeptets(Bytes(8, 0x7F)), Bytes(7, 0xFF));
    for (std::size_t count = 0; count <= 160; ++count) {
        Bytes septets;
        for (std::size_t i = 0; i < count; ++i)
            septets.push_back(static_cast<std::uint8_t>(i * 37 % 128));
        for (int fill = 0; fill < 7; ++fill) {
            const Bytes octets = PackSeptets(septets, fill);
            EXPECT_EQ(UnpackSeptets(octets.data(), octets.size(), count, fill), septets);
            if (!octets.empty()) {
                EXPECT_FALSE(UnpackSeptets(octets.data(), octets.size() - 1, count, fill));
            }
        }
    }
}

TEST(SmsDecoder, DecodesSubmitPdusWithTheirValidityPeriod) {
    const Decoded seven = DecodeHex("0011000B916407281553F80000AA0AE8329BFD4697D9EC37");
    ASSERT_EQ(seven.error, Error::None);
    EXPECT_EQ(seven.message.kind, Kind::Submit);
    EXPECT_EQ(seven.message.address.text, u"+46708251358");
    EXPECT_EQ(seven.message.text, u"hellohello");

    // 8-bit data under a 16-bit reference element that names a single part.
    const Decoded eight = DecodeHex("0051000C912943524295050004AA0F060804112F01014869206475646521");
    ASSERT_EQ(eight.error, Error::None);
    EXPECT_EQ(eight.message.address.text, u"+923425245950");
    EXPECT_EQ(eight.message.alphabet, Alphabet::Data8);
    EXPECT_EQ(eight.message.text, u"Hi dude!");
    ASSERT_TRUE(eight.message.part);
    EXPECT_EQ(*eight.message.part, (Part{0x112F, 1, 1, true}));
}

TEST(SmsDecoder, EscapesWithoutAnExtensionCharacter) {
    // Escape before 'A' (no extension there), a doubled escape, a final escape.
    const Bytes septets{0x1B, 0x41, 0x1B, 0x1B, 0x42, 0x1B};
    EXPECT_EQ(FromSeptets(septets), u"A B ");
}

TEST(SmsDecoder, ACodingSchemeNamesTheAlphabet) {
    struct Case {
        const char* dcs;
        Alphabet alphabet;
        int messageClass;
    };
    // One octet of user data: 'A' in 7-bit, 0x41 otherwise; UCS-2 gets two.
    const Case cases[] = {
        {"00", Alphabet::Gsm7, -1}, {"10", Alphabet::Gsm7, 0},  {"F0", Alphabet::Gsm7, 0},
        {"F5", Alphabet::Data8, 1}, {"16", Alphabet::Data8, 2}, {"C8", Alphabet::Gsm7, -1},
        {"E0", Alphabet::Ucs2, -1}, {"0C", Alphabet::Gsm7, -1}, {"84", Alphabet::Gsm7, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dcs);
        const bool ucs2 = c.alphabet == Alphabet::Ucs2;
        const std::string hex =
            std::string("0004039121F300") + c.dcs + "62211302510340" + (ucs2 ? "020041" : "0141");
        const Decoded d = DecodeHex(hex);
        ASSERT_EQ(d.error, Error::None);
        EXPECT_EQ(d.message.alphabet, c.alphabet);
        EXPECT_EQ(d.message.messageClass, c.messageClass);
        EXPECT_EQ(d.message.text, u"A");
    }
    EXPECT_EQ(DecodeHex("0004039121F300206221130251034001"
                        "41")
                  .error,
              Error::Unsupported);
}

TEST(SmsDecoder, ALoneSurrogateOfAWholeMessageIsReplaced) {
    const Decoded d = DecodeHex("00040AA14317325476000862211302510340"
                                "04D8000041");
    ASSERT_EQ(d.error, Error::None);
    EXPECT_EQ(d.message.text, u"\uFFFDA");
}

TEST(SmsDecoder, BadInputIsRefusedWithItsReason) {
    struct Case {
        const char* name;
        const char* hex;
        Error error;
    };
    const Case cases[] = {
        {"not hex", "00040Z", Error::BadHex},
        {"odd digit count", "000", Error::BadHex},
        {"empty", "", Error::Truncated},
        {"status report", "0006", Error::Unsupported},
        {"service centre longer than an address", "FF91", Error::BadLength},
        {"sender of 255 digits", "0004FF91", Error::BadLength},
        {"sender of 21 digits", "00041591", Error::BadLength},
        {"7-bit length above 160",
         "0004039121F300006221130251034A"
         "A1"
         "41",
         Error::BadLength},
        {"UCS-2 length above 140",
         "0004039121F300086221130251034A"
         "8D"
         "41",
         Error::BadLength},
        {"length beyond the data",
         "0004039121F300046221130251034A"
         "05"
         "41",
         Error::Truncated},
        {"bytes after the data",
         "0004039121F300046221130251034A"
         "01"
         "4141",
         Error::BadLength},
        {"header longer than the data",
         "0044039121F300046221130251034A"
         "02"
         "0541",
         Error::BadLength},
        {"element longer than its header",
         "0044039121F300046221130251034A"
         "03"
         "020009",
         Error::BadLength},
        {"header septets beyond the length",
         "0044039121F300006221130251034A"
         "06"
         "050003420201",
         Error::BadLength},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeHex(c.hex).error, c.error);
    }
}

TEST(SmsDecoder, EveryTruncationIsReported) {
    for (const DeliverCase& c : kDeliverCases) {
        const Bytes whole = *FromHex(c.hex);
        for (std::size_t n = 0; n < whole.size(); ++n) {
            SCOPED_TRACE(std::string(c.name) + " cut to " + std::to_string(n));
            const std::span<const std::uint8_t> cut(whole.data(), n);
            EXPECT_EQ(DecodeWithServiceCentre(cut).error, Error::Truncated);
        }
    }
}

TEST(SmsDecoder, ConcatenationElementsOutOfRangeAreIgnored) {
    // Piece 0 of 2, piece 3 of 2, and a total of 0: read as whole messages.
    for (const char* element : {"050003420200", "050003420203", "050003420001"}) {
        SCOPED_TRACE(element);
        const std::string hex =
            std::string("0044039121F300046221130251034A") + "07" + element + "41";
        const Decoded d = DecodeHex(hex);
        ASSERT_EQ(d.error, Error::None);
        EXPECT_FALSE(d.message.part);
        EXPECT_EQ(d.message.text, u"A");
    }
}

TEST(SmsDecoder, TheAnswersLengthTellsWhetherTheServiceCentreIsThere) {
    const std::string withCentre = kDeliverCases[0].hex;
    const std::size_t tpdu = withCentre.size() / 2 - 8;
    const Decoded full = DecodeHex(withCentre, tpdu);
    ASSERT_EQ(full.error, Error::None);
    EXPECT_EQ(full.message.serviceCentre.text, u"+27381000015");
    EXPECT_EQ(full.message.text, u"hellohello");

    const Decoded bare = DecodeHex(withCentre.substr(16), tpdu);
    ASSERT_EQ(bare.error, Error::None);
    EXPECT_TRUE(bare.message.serviceCentre.text.empty());
    EXPECT_EQ(bare.message.text, u"hellohello");

    EXPECT_EQ(DecodeHex(withCentre, tpdu + 1).error, Error::BadLength);
    EXPECT_EQ(DecodeHex(withCentre, tpdu - 1).error, Error::BadLength);
    EXPECT_EQ(DecodeHex(withCentre.substr(16), tpdu + 1).error, Error::Truncated);
    EXPECT_EQ(DecodeHex("0x", 1).error, Error::BadHex);
}

TEST(SmsDecoder, HexAcceptsEitherCaseAndSurroundingSpace) {
    EXPECT_EQ(FromHex(" 0aFf\r\n"), (Bytes{0x0A, 0xFF}));
    EXPECT_FALSE(FromHex("0a f"));
    EXPECT_FALSE(FromHex("0a\n0b"));
}

} // namespace
