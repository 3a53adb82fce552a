// The vCard reader and the restriction parser, over bytes.
#include <gtest/gtest.h>

#include "poom/restriction.h"
#include "poom/vcard.h"
#include "poom/vcard_text.h"

namespace {

using platform::ReadVCards;
using platform::VCardRead;

struct CardCase {
    const char* what;
    std::string text;
    std::u16string first;
    std::u16string last;
    // The card's numbers in order, each after "m:" for a mobile or "o:".
    std::u16string telephones;
};

std::u16string Telephones(const platform::Contact& contact) {
    std::u16string out;
    for (const platform::Telephone& t : contact.telephones)
        out += (out.empty() ? u"" : u" ") + std::u16string(t.mobile ? u"m:" : u"o:") + t.number;
    return out;
}

std::string Card(const char* version, const char* body) {
    return std::string("BEGIN:VCARD\r\nVERSION:") + version + "\r\n" + body + "END:VCARD\r\n";
}

// UTF-16 (or UTF-32) text of the ASCII and BMP text `text`, with its byte-order mark.
std::string Wide(std::u16string_view text, bool bigEndian, int width = 2) {
    std::string out;
    auto put = [&](uint32_t c) {
        for (int i = 0; i < width; ++i) {
            const int shift = 8 * (bigEndian ? width - 1 - i : i);
            out += char((c >> shift) & 0xFF);
        }
    };
    put(0xFEFF);
    for (char16_t c : text)
        put(c);
    return out;
}

// Each row is one card; the reader must give its first name, last name and
// numbers.
const CardCase kCards[] = {
    {"2.1, CELL alone",
     "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Rossi;Mario;;;\r\nTEL;CELL:+39333111\r\n"
     "END:VCARD\r\n",
     u"Mario", u"Rossi", u"m:+39333111"},
    {"2.1, CELL among bare types",
     "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Rossi;Mario\r\nTEL;HOME;VOICE:021234\r\n"
     "TEL;PREF;CELL;VOICE:0333111\r\nEND:VCARD\r\n",
     u"Mario", u"Rossi", u"o:021234 m:0333111"},
    {"3.0, TYPE=CELL",
     "BEGIN:VCARD\nVERSION:3.0\nN:Bianchi;Anna;;;\nTEL;TYPE=CELL:0333222\n"
     "END:VCARD\n",
     u"Anna", u"Bianchi", u"m:0333222"},
    {"3.0, TYPE=cell,voice",
     "BEGIN:VCARD\nVERSION:3.0\nN:Bianchi;Anna\nTEL;TYPE=cell,voice:0333222\n"
     "END:VCARD\n",
     u"Anna", u"Bianchi", u"m:0333222"},
    {"3.0, TYPE=CELL;TYPE=VOICE",
     "BEGIN:VCARD\nVERSION:3.0\nN:Bianchi;Anna\nTEL;TYPE=VOICE:0211\nTEL;TYPE=CELL;TYPE=VOICE:"
     "0333\n"
     "END:VCARD\n",
     u"Anna", u"Bianchi", u"o:0211 m:0333"},
    {"4.0, type=\"cell\" and a tel: URI",
     "BEGIN:VCARD\nVERSION:4.0\nN:Verdi;Luca;;;\nTEL;VALUE=uri;type=\"cell\":tel:+39-333-444\n"
     "END:VCARD\n",
     u"Luca", u"Verdi", u"m:+39-333-444"},
    {"4.0, TYPE=\"cell,voice\" with PREF",
     "BEGIN:VCARD\nVERSION:4.0\nN:Verdi;Luca\n"
     "TEL;PREF=1;TYPE=\"voice,cell\":0333\nEND:VCARD\n",
     u"Luca", u"Verdi", u"m:0333"},
    {"a group prefix",
     "BEGIN:VCARD\nVERSION:3.0\nitem1.N:Neri;Eva\nitem1.TEL;type=CELL:0333\n"
     "END:VCARD\n",
     u"Eva", u"Neri", u"m:0333"},
    {"both of two cell numbers",
     "BEGIN:VCARD\nVERSION:3.0\nN:Neri;Eva\nTEL;TYPE=CELL:0333\n"
     "TEL;TYPE=CELL:0444\nEND:VCARD\n",
     u"Eva", u"Neri", u"m:0333 m:0444"},
    {"no cell number", "BEGIN:VCARD\nVERSION:3.0\nN:Neri;Eva\nTEL;TYPE=HOME:0211\nEND:VCARD\n",
     u"Eva", u"Neri", u"o:0211"},
    {"lines folded with CRLF and a space, LF and a tab",
     "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Ros\r\n si;Ma\n\trio;;;\r\nTEL;TY\r\n PE=CELL:0333\r\n "
     "111\r\n"
     "END:VCARD\r\n",
     u"Mario", u"Rossi", u"m:0333111"},
    {"escaped characters",
     "BEGIN:VCARD\nVERSION:3.0\nN:O\\;Brien\\, Jr;Anna\\\\Maria\\nSecond\n"
     "TEL;TYPE=CELL:0333\nEND:VCARD\n",
     u"Anna\\Maria\nSecond", u"O;Brien, Jr", u"m:0333"},
    {"UTF-8 name",
     "BEGIN:VCARD\nVERSION:3.0\nN:Rossi;Niccol\xC3\xB2\nTEL;TYPE=CELL:0333\n"
     "END:VCARD\n",
     u"Niccol\u00F2", u"Rossi", u"m:0333"},
    {"quoted-printable ISO-8859-1",
     "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:Rossi;Niccol="
     "F2\r\n"
     "TEL;CELL:0333\r\nEND:VCARD\r\n",
     u"Niccol\u00F2", u"Rossi", u"m:0333"},
    {"quoted-printable UTF-8 with a soft line break, bare QUOTED-PRINTABLE",
     "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8;QUOTED-PRINTABLE:Ros=\r\nsi;Nicc=\r\nol=C3="
     "B2\r\n"
     "TEL;CELL:0333\r\nEND:VCARD\r\n",
     u"Niccol\u00F2", u"Rossi", u"m:0333"},
    {"Latin-1 bytes without a charset",
     "BEGIN:VCARD\nVERSION:2.1\nN:Rossi;Niccol\xF2\n"
     "TEL;CELL:0333\nEND:VCARD\n",
     u"Niccol\u00F2", u"Rossi", u"m:0333"},
    {"Windows-1252 punctuation",
     "BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=ISO-8859-1:D\x92"
     "Amico;Ugo\n"
     "TEL;CELL:0333\nEND:VCARD\n",
     u"Ugo", u"D\u2019Amico", u"m:0333"},
    {"a character beyond the 16-bit range",
     "BEGIN:VCARD\nVERSION:4.0\nN:Rossi;Leo \xF0\x9F\x98\x80\n"
     "TEL;TYPE=cell:0333\nEND:VCARD\n",
     u"Leo \U0001F600", u"Rossi", u"m:0333"},
    {"an empty name", "BEGIN:VCARD\nVERSION:3.0\nN:;;;;\nFN:\nTEL;TYPE=CELL:0333\nEND:VCARD\n", u"",
     u"", u"m:0333"},
    {"4.0 without N: the formatted name",
     "BEGIN:VCARD\nVERSION:4.0\nFN:Studio Bianchi\n"
     "TEL;TYPE=cell:0333\nEND:VCARD\n",
     u"Studio Bianchi", u"", u"m:0333"},
    {"lower-case markers and names, a byte-order mark",
     "\xEF\xBB\xBF"
     "begin:vcard\nversion:3.0\nn:Rossi;Mario\ntel;type=cell:0333\nend:vcard\n",
     u"Mario", u"Rossi", u"m:0333"},
    {"spaces kept inside a number, trimmed around it",
     "BEGIN:VCARD\nVERSION:3.0\nN:Rossi;Mario\nTEL;TYPE=CELL: 0333 12-34 \nEND:VCARD\n", u"Mario",
     u"Rossi", u"m:0333 12-34"},
    {"a 2.1 photo whose base64 lines are not indented",
     "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Rossi;Mario\r\nPHOTO;ENCODING=BASE64;TYPE=JPEG:/9j/4AAQ\r\n"
     "SkZJRgABAQ==\r\n\r\nTEL;CELL:0333\r\nEND:VCARD\r\n",
     u"Mario", u"Rossi", u"m:0333"},
    {"exporters' mobile types, an untyped number and an empty one that hides nothing",
     "BEGIN:VCARD\nVERSION:3.0\nN:Rossi;Mario\nTEL;TYPE=CELL:\nTEL;type=IPHONE:0333\n"
     "TEL:0211\nTEL;TYPE=x-mobile:0444\nTEL;TYPE=FAX:0255\nEND:VCARD\n",
     u"Mario", u"Rossi", u"m:0333 o:0211 m:0444 o:0255"},
    {"2.1 KOI8-R",
     "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=KOI8-R:\xE9\xD7\xC1\xCE\xCF\xD7;\xE4\xCD\xC9\xD4"
     "\xD2\xC9\xCA\r\nTEL;CELL:0333\r\nEND:VCARD\r\n",
     u"\u0414\u043C\u0438\u0442\u0440\u0438\u0439", u"\u0418\u0432\u0430\u043D\u043E\u0432",
     u"m:0333"},
    {"ISO-8859-15 and its euro sign",
     "BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=ISO-8859-15:Euro\xA4;Zo\xEB\nTEL;CELL:0333\nEND:VCARD\n",
     u"Zo\u00EB", u"Euro\u20AC", u"m:0333"},
    {"Shift_JIS, quoted-printable",
     "BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=SHIFT_JIS;ENCODING=QUOTED-PRINTABLE:=8E=52=93=63;=91=BE="
     "98=59\nTEL;CELL:0333\nEND:VCARD\n",
     u"\u592A\u90CE", u"\u5C71\u7530", u"m:0333"},
    {"a charset iconv does not know: UTF-8 or Windows-1252 as without one",
     "BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=X-NONE:Rossi;Niccol\xF2\nTEL;CELL:0333\nEND:VCARD\n",
     u"Niccol\u00F2", u"Rossi", u"m:0333"},
    {"base64 text",
     "BEGIN:VCARD\nVERSION:3.0\nN;ENCODING=b:Um9zc2k7TWFyaW8=\nTEL;TYPE=CELL:0333\nEND:VCARD\n",
     u"Mario", u"Rossi", u"m:0333"},
    {"UTF-16 little-endian with a byte-order mark",
     Wide(u"BEGIN:VCARD\r\nVERSION:3.0\r\nN:Rossi;Nicol\u00F2\r\nTEL;TYPE=CELL:0333\r\nEND:"
          u"VCARD\r\n",
          false),
     u"Nicol\u00F2", u"Rossi", u"m:0333"},
    {"UTF-16 big-endian with a byte-order mark",
     Wide(u"BEGIN:VCARD\nVERSION:3.0\nN:\u738B;\u4F1F\nTEL;TYPE=CELL:0333\nEND:VCARD\n", true),
     u"\u4F1F", u"\u738B", u"m:0333"},
    {"UTF-16 with a half of a pair alone: a replacement character",
     Wide(std::u16string(u"BEGIN:VCARD\nVERSION:3.0\nN:Ro") + char16_t(0xD800) +
              u"ssi;Mario\nTEL;TYPE=CELL:0333\nEND:VCARD\n",
          false),
     u"Mario", u"Ro\uFFFDssi", u"m:0333"},
    {"UTF-32 little-endian with a byte-order mark",
     Wide(u"BEGIN:VCARD\nVERSION:3.0\nN:Rossi;Mario\nTEL;TYPE=CELL:0333\nEND:VCARD\n", false, 4),
     u"Mario", u"Rossi", u"m:0333"},
};

TEST(VCardReader, ReadsEveryFormOfCard) {
    for (const CardCase& c : kCards) {
        SCOPED_TRACE(c.what);
        VCardRead read = ReadVCards(c.text);
        ASSERT_EQ(read.contacts.size(), 1u);
        EXPECT_FALSE(read.problems.Any());
        EXPECT_EQ(read.contacts[0].firstName, c.first);
        EXPECT_EQ(read.contacts[0].lastName, c.last);
        EXPECT_EQ(Telephones(read.contacts[0]), c.telephones);

        // Fed a byte at a time, the reader reads the same.
        std::vector<platform::Contact> pieces;
        platform::VCardReader reader(
            [&pieces](platform::Contact&& contact) { pieces.push_back(std::move(contact)); });
        for (char byte : c.text)
            reader.Feed(std::string_view(&byte, 1));
        reader.Finish();
        ASSERT_EQ(pieces.size(), 1u);
        EXPECT_EQ(pieces[0].lastName, c.last);
        EXPECT_EQ(Telephones(pieces[0]), c.telephones);
    }
}

TEST(VCardReader, ABadPropertyDropsItselfAndACardWithoutEndStillCounts) {
    const std::string text =
        "PRODID:outside any card is ignored\n" + Card("3.0", "N:Uno;A\nTEL;TYPE=CELL:01\n") +
        "BEGIN:VCARD\nVERSION:3.0\nN:Mai chiusa;B\n" + // ended by the next card
        Card("3.0", "N:Due;C\nthis line is not a property\nTEL;TYPE=CELL:02\n") +
        Card("2.1", "N:Tre;D\n;TEL:no name\nTEL;CELL:03\n") +
        Card("2.1", "N;ENCODING=QUOTED-PRINTABLE:Rotto=ZZ;E\nFN:Quattro E\nTEL;CELL:04\n") +
        Card("3.0", "N;ENCODING=X-UNKNOWN:abc\nFN:Cinque\nTEL;ENCODING=X-UNKNOWN:99\n"
                    "TEL;TYPE=CELL:05\n") +
        Card("3.0", ("N:Sei;F\nTEL;TYPE=CELL:" + std::string(70000, '1') + "\nTEL:06\n").c_str()) +
        "BEGIN:VCARD\nVERSION:3.0\nN:Troncata;G\nTEL;TYPE=CELL:07"; // the file ends here
    VCardRead read = ReadVCards(text);
    std::vector<std::u16string> names;
    for (const platform::Contact& c : read.contacts)
        names.push_back(c.lastName + u"/" + c.firstName + u"/" + Telephones(c));
    EXPECT_EQ(names, (std::vector<std::u16string>{
                         u"Uno/A/m:01", u"Mai chiusa/B/", u"Due/C/m:02", u"Tre/D/m:03",
                         u"/Quattro E/m:04", u"/Cinque/m:05", u"Sei/F/o:06", u"Troncata/G/m:07"}));
    EXPECT_EQ(read.problems.droppedProperties, 6u);
    EXPECT_EQ(read.problems.unclosedCards, 2u);
}

TEST(VCardReader, KeepsFileOrderAndIgnoresEmptyInput) {
    VCardRead read = ReadVCards(Card("3.0", "N:B;1\n") + "\r\n\r\n" + Card("3.0", "N:A;2\n"));
    ASSERT_EQ(read.contacts.size(), 2u);
    EXPECT_EQ(read.contacts[0].lastName, u"B");
    EXPECT_EQ(read.contacts[1].lastName, u"A");
    EXPECT_TRUE(ReadVCards("").contacts.empty());
    EXPECT_TRUE(ReadVCards("\n\n\r").contacts.empty());
    EXPECT_TRUE(ReadVCards("\xFF\xFE").contacts.empty());
}

TEST(VCardText, ShownTextLeavesOutWhatIsNotText) {
    EXPECT_EQ(platform::vcard::ShownText(std::u16string(u"An\0na\u202E\u2066Bi\x07"
                                                        u"anchi\u2069\u200F",
                                                        15)),
              u"AnnaBianchi");
    EXPECT_EQ(platform::vcard::ShownText(u"Anna\nMaria\tRossi"), u"Anna Maria Rossi");
    EXPECT_EQ(platform::vcard::ShownText(u"Leo \U0001F600 e\u0301"), u"Leo \U0001F600 e\u0301");
    EXPECT_EQ(platform::vcard::ShownText(std::u16string(u"x\xD800y")),
              u"xy"); // an unpaired surrogate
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
