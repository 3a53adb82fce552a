// The vCard reader and the restriction parser, over bytes.
#include <gtest/gtest.h>

#include "poom/restriction.h"
#include "poom/vcard.h"

namespace {

using platform::ReadVCards;
using platform::VCardRead;

struct CardCase {
    const char* what;
    const char* text;
    std::u16string first;
    std::u16string last;
    std::u16string mobile;
};

std::string Card(const char* version, const char* body) {
    return std::string("BEGIN:VCARD\r\nVERSION:") + version + "\r\n" + body + "END:VCARD\r\n";
}

// Each row is one card; the reader must give its first name, last name and
// mobile number.
const CardCase kCards[] = {
    {"2.1, CELL alone",
     "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Rossi;Mario;;;\r\nTEL;CELL:+39333111\r\n"
     "END:VCARD\r\n",
     u"Mario", u"Rossi", u"+39333111"},
    {"2.1, CELL among bare types",
     "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Rossi;Mario\r\nTEL;HOME;VOICE:021234\r\n"
     "TEL;PREF;CELL;VOICE:0333111\r\nEND:VCARD\r\n",
     u"Mario", u"Rossi", u"0333111"},
    {"3.0, TYPE=CELL",
     "BEGIN:VCARD\nVERSION:3.0\nN:Bianchi;Anna;;;\nTEL;TYPE=CELL:0333222\n"
     "END:VCARD\n",
     u"Anna", u"Bianchi", u"0333222"},
    {"3.0, TYPE=cell,voice",
     "BEGIN:VCARD\nVERSION:3.0\nN:Bianchi;Anna\nTEL;TYPE=cell,voice:0333222\n"
     "END:VCARD\n",
     u"Anna", u"Bianchi", u"0333222"},
    {"3.0, TYPE=CELL;TYPE=VOICE",
     "BEGIN:VCARD\nVERSION:3.0\nN:Bianchi;Anna\nTEL;TYPE=VOICE:0211\nTEL;TYPE=CELL;TYPE=VOICE:"
     "0333\n"
     "END:VCARD\n",
     u"Anna", u"Bianchi", u"0333"},
    {"4.0, type=\"cell\" and a tel: URI",
     "BEGIN:VCARD\nVERSION:4.0\nN:Verdi;Luca;;;\nTEL;VALUE=uri;type=\"cell\":tel:+39-333-444\n"
     "END:VCARD\n",
     u"Luca", u"Verdi", u"+39-333-444"},
    {"4.0, TYPE=\"cell,voice\" with PREF",
     "BEGIN:VCARD\nVERSION:4.0\nN:Verdi;Luca\n"
     "TEL;PREF=1;TYPE=\"voice,cell\":0333\nEND:VCARD\n",
     u"Luca", u"Verdi", u"0333"},
    {"a group prefix",
     "BEGIN:VCARD\nVERSION:3.0\nitem1.N:Neri;Eva\nitem1.TEL;type=CELL:0333\n"
     "END:VCARD\n",
     u"Eva", u"Neri", u"0333"},
    {"the first of two cell numbers",
     "BEGIN:VCARD\nVERSION:3.0\nN:Neri;Eva\nTEL;TYPE=CELL:0333\n"
     "TEL;TYPE=CELL:0444\nEND:VCARD\n",
     u"Eva", u"Neri", u"0333"},
    {"no cell number", "BEGIN:VCARD\nVERSION:3.0\nN:Neri;Eva\nTEL;TYPE=HOME:0211\nEND:VCARD\n",
     u"Eva", u"Neri", u""},
    {"lines folded with CRLF and a space, LF and a tab",
     "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Ros\r\n si;Ma\n\trio;;;\r\nTEL;TY\r\n PE=CELL:0333\r\n "
     "111\r\n"
     "END:VCARD\r\n",
     u"Mario", u"Rossi", u"0333111"},
    {"escaped characters",
     "BEGIN:VCARD\nVERSION:3.0\nN:O\\;Brien\\, Jr;Anna\\\\Maria\\nSecond\n"
     "TEL;TYPE=CELL:0333\nEND:VCARD\n",
     u"Anna\\Maria\nSecond", u"O;Brien, Jr", u"0333"},
    {"UTF-8 name",
     "BEGIN:VCARD\nVERSION:3.0\nN:Rossi;Niccol\xC3\xB2\nTEL;TYPE=CELL:0333\n"
     "END:VCARD\n",
     u"Niccol\u00F2", u"Rossi", u"0333"},
    {"quoted-printable ISO-8859-1",
     "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:Rossi;Niccol="
     "F2\r\n"
     "TEL;CELL:0333\r\nEND:VCARD\r\n",
     u"Niccol\u00F2", u"Rossi", u"0333"},
    {"quoted-printable UTF-8 with a soft line break, bare QUOTED-PRINTABLE",
     "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8;QUOTED-PRINTABLE:Ros=\r\nsi;Nicc=\r\nol=C3="
     "B2\r\n"
     "TEL;CELL:0333\r\nEND:VCARD\r\n",
     u"Niccol\u00F2", u"Rossi", u"0333"},
    {"Latin-1 bytes without a charset",
     "BEGIN:VCARD\nVERSION:2.1\nN:Rossi;Niccol\xF2\n"
     "TEL;CELL:0333\nEND:VCARD\n",
     u"Niccol\u00F2", u"Rossi", u"0333"},
    {"Windows-1252 punctuation",
     "BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=ISO-8859-1:D\x92"
     "Amico;Ugo\n"
     "TEL;CELL:0333\nEND:VCARD\n",
     u"Ugo", u"D\u2019Amico", u"0333"},
    {"a character beyond the 16-bit range",
     "BEGIN:VCARD\nVERSION:4.0\nN:Rossi;Leo \xF0\x9F\x98\x80\n"
     "TEL;TYPE=cell:0333\nEND:VCARD\n",
     u"Leo \U0001F600", u"Rossi", u"0333"},
    {"an empty name", "BEGIN:VCARD\nVERSION:3.0\nN:;;;;\nFN:\nTEL;TYPE=CELL:0333\nEND:VCARD\n", u"",
     u"", u"0333"},
    {"4.0 without N: the formatted name",
     "BEGIN:VCARD\nVERSION:4.0\nFN:Studio Bianchi\n"
     "TEL;TYPE=cell:0333\nEND:VCARD\n",
     u"Studio Bianchi", u"", u"0333"},
    {"lower-case markers and names, a byte-order mark",
     "\xEF\xBB\xBF"
     "begin:vcard\nversion:3.0\nn:Rossi;Mario\ntel;type=cell:0333\nend:vcard\n",
     u"Mario", u"Rossi", u"0333"},
    {"spaces kept inside a number, trimmed around it",
     "BEGIN:VCARD\nVERSION:3.0\nN:Rossi;Mario\nTEL;TYPE=CELL: 0333 12-34 \nEND:VCARD\n", u"Mario",
     u"Rossi", u"0333 12-34"},
    {"a 2.1 photo whose base64 lines are not indented",
     "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Rossi;Mario\r\nPHOTO;ENCODING=BASE64;TYPE=JPEG:/9j/4AAQ\r\n"
     "SkZJRgABAQ==\r\n\r\nTEL;CELL:0333\r\nEND:VCARD\r\n",
     u"Mario", u"Rossi", u"0333"},
};

TEST(VCardReader, ReadsEveryFormOfCard) {
    for (const CardCase& c : kCards) {
        SCOPED_TRACE(c.what);
        VCardRead read = ReadVCards(c.text);
        ASSERT_EQ(read.contacts.size(), 1u);
        EXPECT_EQ(read.skipped, 0u);
        EXPECT_EQ(read.contacts[0].firstName, c.first);
        EXPECT_EQ(read.contacts[0].lastName, c.last);
        EXPECT_EQ(read.contacts[0].mobile, c.mobile);
    }
}

TEST(VCardReader, SkipsMalformedCardsAndKeepsTheOthers) {
    const std::string text = "PRODID:outside any card is ignored\n" +
                             Card("3.0", "N:Uno;A\nTEL;TYPE=CELL:01\n") +
                             "BEGIN:VCARD\nVERSION:3.0\nN:Mai chiusa;B\n" + // never closed
                             Card("3.0", "N:Due;C\nthis line is not a property\n") +
                             Card("2.1", "N:Tre;D\n;TEL:no name\n") + Card("4.0", "N:Quattro;E\n") +
                             "BEGIN:VCARD\nVERSION:3.0\nN:Troncata;F\n"; // cut at the end
    VCardRead read = ReadVCards(text);
    ASSERT_EQ(read.contacts.size(), 2u);
    EXPECT_EQ(read.contacts[0].lastName, u"Uno");
    EXPECT_EQ(read.contacts[1].lastName, u"Quattro");
    EXPECT_EQ(read.skipped, 4u);
}

TEST(VCardReader, KeepsFileOrderAndIgnoresEmptyInput) {
    VCardRead read = ReadVCards(Card("3.0", "N:B;1\n") + "\r\n\r\n" + Card("3.0", "N:A;2\n"));
    ASSERT_EQ(read.contacts.size(), 2u);
    EXPECT_EQ(read.contacts[0].lastName, u"B");
    EXPECT_EQ(read.contacts[1].lastName, u"A");
    EXPECT_TRUE(ReadVCards("").contacts.empty());
    EXPECT_TRUE(ReadVCards("\n\n\r").contacts.empty());
}

TEST(Restriction, GivesTheNumberOfTheOneFormFindUnderstands) {
    struct Row {
        std::u16string restriction;
        std::optional<std::u16string> number;
    };
    const Row rows[] = {
        {u"[MobileTelephoneNumber] = \"0123456\"", u"0123456"},
        {u"[MobileTelephoneNumber]=\"+39 333\"", u"+39 333"},
        {u"  [mobiletelephonenumber]  =  \"0123\"  ", u"0123"},
        {u"[MobileTelephoneNumber] = \"\"", u""},
        // A quote inside the number can never end the value early.
        {u"[MobileTelephoneNumber] = \"01\"23\"", std::nullopt},
        {u"[MobileTelephoneNumber] = \"0\" OR [FirstName] = \"Mario\"", std::nullopt},
        {u"[MobileTelephoneNumber] = \"0123", std::nullopt},
        {u"[FirstName] = \"Mario\"", std::nullopt},
        {u"MobileTelephoneNumber = \"0123\"", std::nullopt},
        {u"[MobileTelephoneNumber] <> \"0123\"", std::nullopt},
        {u"[MobileTelephoneNumber] = '0123'", std::nullopt},
        {u"", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.restriction.begin(), row.restriction.end()));
        EXPECT_EQ(platform::MobileNumberOf(row.restriction), row.number);
    }
}

} // namespace
