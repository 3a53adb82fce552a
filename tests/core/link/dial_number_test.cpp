#include <gtest/gtest.h>

#include <string>

#include "Mox_DialNumber.h"

namespace {

struct DialCase {
    std::u16string text;
    const char* number; // null: refused
};

const DialCase kCases[] = {
    // Numbers as people write them.
    {u"0612345678", "0612345678"},
    {u"+39 347 123 4567", "+393471234567"},
    {u"  +39 (347) 123-45.67  ", "+393471234567"},
    {u"(+39) 347 1234567", "+393471234567"},
    {u"*#06#", "*#06#"},
    {u"#31#0612345678", "#31#0612345678"},
    {u"12345678901234567890", "12345678901234567890"},
    {u"+12345678901234567890", "+12345678901234567890"},
    // Links as the desktop hands them over.
    {u"tel:+39-347-1234567", "+393471234567"},
    {u"TEL:0612345678", "0612345678"},
    {u"tel:7042;phone-context=example.com", "7042"},
    {u"tel:+1-201-555-0123;ext=42", "+12015550123"},
    {u"tel:%2B39%20347%201234567", "+393471234567"},
    {u"callto:+393471234567", "+393471234567"},
    {u"callto://+393471234567", "+393471234567"},
    {u"tel:0612;isub=1234;phone-context=+39", "0612"},
    {u"tel:0612;ext=4%2B2", "0612"},
    {u"tel:0612;x-flag", "0612"},
    // Not numbers.
    {u"", nullptr},
    {u"+", nullptr},
    {u"tel:", nullptr},
    {u"  ", nullptr},
    {u"123456789012345678901", nullptr},
    {u"+39 347 1234567 8901 23456", nullptr},
    {u"39+347", nullptr},
    {u"++39347", nullptr},
    {u"0612A", nullptr},
    {u"skype:0612345678", nullptr},
    {u"tel:alice", nullptr},
    {u"mailto:a@b.c", nullptr},
    // What would end the dial command and start another.
    {u"0612;", nullptr},
    {u"0612;+CMGS=\"123\"", nullptr},
    {u"+CMGS", nullptr},
    {u"0612\rATH", nullptr},
    {u"0612\nAT+CHUP", nullptr},
    {u"0612\r", nullptr},
    {u"tel:0612%0D", nullptr},
    {u"tel:0612%0DATH%0D", nullptr},
    {u"tel:0612%3BATH", nullptr},
    {u"tel:0612%", nullptr},
    {u"tel:0612%G1", nullptr},
    {u"tel:0612%00", nullptr},
    {u"callto:0612,ATH", nullptr},
    // A link whose parameters are not parameters is refused whole.
    {u"tel:0612;%0D%0AATH", nullptr},
    {u"tel:0612;%0D%0AAT+CMGS", nullptr},
    {u"tel:0612;ext=1%0D%0AATH", nullptr},
    {u"tel:0612;ext=%3B", nullptr},
    {u"tel:0612;ext=%22", nullptr},
    {u"tel:0612;ext=a b", nullptr},
    {u"tel:0612;ext=", nullptr},
    {u"tel:0612;", nullptr},
    {u"tel:0612;;ext=1", nullptr},
    {u"tel:0612;=1", nullptr},
    {u"tel:0612;ext=%", nullptr},
    {u"callto:0612;AT+CMGS", nullptr},
    {u"0612\t", nullptr},
    {u"\uff10\uff16", nullptr}, // full-width digits
    {std::u16string(u"0612\0ATH", 8), nullptr},
};

TEST(DialNumberTest, OnlyNumbersPassAndNothingElseReachesTheCommand) {
    for (const DialCase& c : kCases) {
        std::string number = "left over";
        bool parsed = Mox_DialNumber::Parse(c.text, number);
        std::string shown(c.text.begin(), c.text.end());
        if (c.number) {
            EXPECT_TRUE(parsed) << shown;
            EXPECT_EQ(number, c.number) << shown;
            EXPECT_TRUE(Mox_DialNumber::IsDiallable(number)) << shown;
        } else {
            EXPECT_FALSE(parsed) << shown << " gave " << number;
            EXPECT_EQ(number, "") << shown;
        }
    }
}

TEST(DialNumberTest, VeryLongInputIsRefused) {
    std::u16string digits(Mox_DialNumber::MaxInput + 1, u' ');
    digits[0] = u'1';
    std::string number;
    EXPECT_FALSE(Mox_DialNumber::Parse(digits, number));
    EXPECT_FALSE(Mox_DialNumber::Parse(std::u16string(100000, u'1'), number));
    // Blanks within the limit are only separators.
    std::u16string spaced(Mox_DialNumber::MaxInput, u' ');
    spaced[10] = u'5';
    EXPECT_TRUE(Mox_DialNumber::Parse(spaced, number));
    EXPECT_EQ(number, "5");
}

TEST(DialNumberTest, DiallableIsTheParsedFormOnly) {
    for (const char* bad : {"", "+", "0612 345", "0612;", "0612\r", "+CMGS", "06-12", "1+2"})
        EXPECT_FALSE(Mox_DialNumber::IsDiallable(bad)) << bad;
    EXPECT_FALSE(Mox_DialNumber::IsDiallable(std::string(21, '1')));
    EXPECT_TRUE(Mox_DialNumber::IsDiallable("+" + std::string(20, '1')));
}

} // namespace
