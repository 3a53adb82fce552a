#include <gtest/gtest.h>

#include <string>

#include "Mox_SmsAlphabet.h"
#include "Mox_SmsDecoder.h"
#include "Mox_SmsEncoder.h"

using namespace Mox_Sms;

namespace {

const std::u16string kGrin = u"\U0001F600";

std::u16string Repeat(std::u16string_view piece, std::size_t n) {
    std::u16string text;
    for (std::size_t i = 0; i < n; ++i)
        text += piece;
    return text;
}

SubmitRequest Request(std::u16string text, std::u16string destination = u"+393471234567") {
    SubmitRequest request;
    request.destination = std::move(destination);
    request.text = std::move(text);
    request.reference = 0x5A;
    return request;
}

// Each part decodes alone, with its own text whole, and the parts in order
// give the text back.
void ExpectRoundTrip(const SubmitRequest& request, std::size_t parts, Alphabet alphabet) {
    const Encoded encoded = EncodeSubmit(request);
    ASSERT_EQ(encoded.error, Error::None);
    ASSERT_EQ(encoded.parts.size(), parts);
    std::u16string joined;
    for (std::size_t n = 0; n < parts; ++n) {
        SCOPED_TRACE("part " + std::to_string(n + 1));
        const SubmitPart& part = encoded.parts[n];
        EXPECT_EQ(part.hex, "00" + ToHex(part.tpdu));
        const Decoded d = DecodeHex(part.hex);
        ASSERT_EQ(d.error, Error::None);
        EXPECT_EQ(d.message.kind, Kind::Submit);
        EXPECT_EQ(d.message.address.text, request.destination);
        EXPECT_EQ(d.message.alphabet, alphabet);
        if (parts == 1) {
            EXPECT_FALSE(d.message.part);
        } else {
            ASSERT_TRUE(d.message.part);
            EXPECT_EQ(*d.message.part, (Part{0x5A, static_cast<std::uint8_t>(parts),
                                             static_cast<std::uint8_t>(n + 1), false}));
        }
        // A split never leaves half a character at either end of a part.
        if (alphabet == Alphabet::Gsm7 && !d.message.data.empty()) {
            EXPECT_NE(d.message.data.back(), 0x1B);
        }
        EXPECT_EQ(WellFormed(d.message.text), d.message.text);
        joined += d.message.text;
    }
    EXPECT_EQ(joined, request.text);
}

TEST(SmsEncoder, WritesTheTextbookSubmit) {
    SubmitRequest request = Request(u"hellohello", u"+46708251358");
    request.reference = 0;
    request.validity = 0xAA;
    const Encoded encoded = EncodeSubmit(request);
    ASSERT_EQ(encoded.error, Error::None);
    ASSERT_EQ(encoded.parts.size(), 1u);
    EXPECT_EQ(encoded.parts[0].hex, "0011000B916407281553F80000AA0AE8329BFD4697D9EC37");
    EXPECT_EQ(encoded.parts[0].tpdu.size(), 23u);
}

TEST(SmsEncoder, DecodedSubmitEncodesToTheSameBytes) {
    const char* hex = "0031000A8143173254760000A70DC334C85E26A7C3ED37489702";
    const Decoded d = DecodeHex(hex);
    ASSERT_EQ(d.error, Error::None);
    SubmitRequest request;
    request.destination = d.message.address.text;
    request.text = d.message.text;
    request.statusReport = d.message.statusReport;
    request.validity = 0xA7;
    const Encoded encoded = EncodeSubmit(request);
    ASSERT_EQ(encoded.parts.size(), 1u);
    EXPECT_EQ(encoded.parts[0].hex, hex);
}

TEST(SmsEncoder, RoundTripsEachAlphabetAndLength) {
    struct Case {
        const char* name;
        std::u16string text;
        std::size_t parts;
        Alphabet alphabet;
    };
    const Case cases[] = {
        {"empty", u"", 1, Alphabet::Gsm7},
        {"160 septets", Repeat(u"a", 160), 1, Alphabet::Gsm7},
        {"161 septets", Repeat(u"a", 161), 2, Alphabet::Gsm7},
        {"306 septets", Repeat(u"a", 306), 2, Alphabet::Gsm7},
        {"307 septets", Repeat(u"a", 307), 3, Alphabet::Gsm7},
        {"80 euros in one", Repeat(u"\u20AC", 80), 1, Alphabet::Gsm7},
        {"an escape pair at a split", Repeat(u"\u20AC", 81), 2, Alphabet::Gsm7},
        {"the default table whole",
         u"@\u00A3$\u00A5\u00E8\u00E9\u00F9\u00EC\u00F2\u00C7\n\u00D8\u00F8\r"
         u"\u00C5\u00E5\u0394_\u03A6\u0393\u039B\u03A9\u03A0\u03A8\u03A3"
         u"\u0398\u039E\u00C6\u00E6\u00DF\u00C9 !\"#\u00A4%&'()*+,-./09:;<=>?"
         u"\u00A1AZ\u00C4\u00D6\u00D1\u00DC\u00A7\u00BFaz\u00E4\u00F6\u00F1"
         u"\u00FC\u00E0\f^{}\\[~]|\u20AC",
         1, Alphabet::Gsm7},
        {"one character outside", u"perch\u00E9 no? \u00E7a va", 1, Alphabet::Ucs2},
        {"70 units", Repeat(u"\u00E7", 70), 1, Alphabet::Ucs2},
        {"71 units", Repeat(u"\u00E7", 71), 2, Alphabet::Ucs2},
        {"35 emoji in one", Repeat(kGrin, 35), 1, Alphabet::Ucs2},
        {"a surrogate pair at a split", u"\u00E7" + Repeat(kGrin, 40), 2, Alphabet::Ucs2},
        {"a surrogate pair at a split, one unit short", u"\u00E7\u00E7" + Repeat(kGrin, 40), 2,
         Alphabet::Ucs2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRoundTrip(Request(c.text), c.parts, c.alphabet);
    }
}

TEST(SmsEncoder, CountsAsATypingUserSeesIt) {
    struct Case {
        const char* name;
        std::u16string text;
        Alphabet alphabet;
        std::size_t characters, units, parts, left;
    };
    const Case cases[] = {
        {"nothing yet", u"", Alphabet::Gsm7, 0, 0, 1, 160},
        {"a full part", Repeat(u"a", 160), Alphabet::Gsm7, 160, 160, 1, 0},
        {"one more", Repeat(u"a", 161), Alphabet::Gsm7, 161, 161, 2, 145},
        {"euros take two", Repeat(u"\u20AC", 81), Alphabet::Gsm7, 81, 162, 2, 143},
        {"UCS-2", Repeat(u"\u00E7", 71), Alphabet::Ucs2, 71, 71, 2, 63},
        {"a pair is one character", u"ok " + kGrin, Alphabet::Ucs2, 4, 5, 1, 65},
        {"a pair is not split", u"\u00E7\u00E7" + Repeat(kGrin, 40), Alphabet::Ucs2, 42, 82, 2, 51},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Count count = CountText(c.text);
        EXPECT_EQ(count.alphabet, c.alphabet);
        EXPECT_EQ(count.characters, c.characters);
        EXPECT_EQ(count.units, c.units);
        EXPECT_EQ(count.parts, c.parts);
        EXPECT_EQ(count.left, c.left);
        EXPECT_EQ(EncodeSubmit(Request(c.text)).parts.size(), c.parts);
    }
}

TEST(SmsEncoder, RefusesWhatIsNotANumber) {
    for (const char16_t* number :
         {u"", u"+", u"+39 347", u"123;ATD", u"12\r", u"3+39", u"abc", u"123456789012345678901"}) {
        SCOPED_TRACE(std::string(number, number + std::char_traits<char16_t>::length(number)));
        const Encoded encoded = EncodeSubmit(Request(u"ciao", number));
        EXPECT_EQ(encoded.error, Error::BadNumber);
        EXPECT_TRUE(encoded.parts.empty());
    }
    const Encoded stars = EncodeSubmit(Request(u"ciao", u"*123#"));
    ASSERT_EQ(stars.error, Error::None);
    EXPECT_EQ(DecodeHex(stars.parts[0].hex).message.address.text, u"*123#");
}

TEST(SmsEncoder, RefusesATextOfMoreThan255Parts) {
    EXPECT_EQ(EncodeSubmit(Request(Repeat(u"a", 153 * 255))).parts.size(), 255u);
    const Encoded encoded = EncodeSubmit(Request(Repeat(u"a", 153 * 255 + 1)));
    EXPECT_EQ(encoded.error, Error::TooLong);
    EXPECT_TRUE(encoded.parts.empty());
}

} // namespace
