/*
 * Parses the resource list into entries, one line at a time, without opening the files it names.
 * ParseResourceList hands each numbered line to ListParser::Line, which takes the kind, then a
 * type for data entries, then the name, all from one word stream. Strings go on to String, which
 * reads the rest of the line as quoted UTF-8 and stores it as UTF-16; for other kinds the single
 * file name is resolved against the list's folder. The helpers only return false; the parser's
 * Fail adds the line number, and the first fault ends the parse.
 */
#include "resource_list.h"

#include <sstream>

namespace vantor_rc {
namespace {

bool ParseName(const std::string& word, ResourceName* name) {
    if (word.empty())
        return false;
    if (word.find_first_not_of("0123456789") == std::string::npos) {
        // Five digits are enough for 65535, and the limit keeps stoul from ever overflowing and
        // throwing. Larger values such as 70000 fail the range test below.
        if (word.size() > 5)
            return false;
        const unsigned long id = std::stoul(word);
        name->id = static_cast<uint32_t>(id);
        return id >= 1 && id <= 65535;
    }
    // A word that begins with a digit must be a number throughout, so "12ab" is refused.
    if (word[0] >= '0' && word[0] <= '9')
        return false;
    // An id of 0 marks a named resource, which is why the number 0 is not accepted above.
    name->id = 0;
    name->name.clear();
    for (char c : word) {
        const bool ok =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok)
            return false;
        // Folding to upper case makes "logo" and "LOGO" the same name when entries are compared.
        name->name.push_back(static_cast<char16_t>(c >= 'a' && c <= 'z' ? c - 32 : c));
    }
    return true;
}

// UTF-8 to UTF-16; false for bytes that are not UTF-8.
bool Utf8ToUtf16(const std::string& in, std::u16string* out) {
    out->clear();
    for (size_t i = 0; i < in.size();) {
        const unsigned char c = static_cast<unsigned char>(in[i]);
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // The negative case must be tested first, since adding -1 to an unsigned index would wrap.
        // The second test ensures that the last continuation byte exists before the loop reads it.
        if (extra < 0 || i + extra >= in.size())
            return false;
        // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or
        // three continuation bytes.
        uint32_t code = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            const unsigned char next = static_cast<unsigned char>(in[i + k]);
            if ((next >> 6) != 2)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        static constexpr uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
        // Overlong forms are caught by value: C1 81 passes the lead test but decodes to 0x41,
        // below 0x80.
        if (code < kSmallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000))
            return false;
        if (code >= 0x10000) {
            code -= 0x10000;
            out->push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out->push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out->push_back(static_cast<char16_t>(code));
        }
        i += static_cast<size_t>(extra) + 1;
    }
    return true;
}

// The quoted text at the start of `rest`, escapes resolved; nothing may follow it.
bool ParseQuoted(const std::string& rest, std::string* text) {
    if (rest.empty() || rest[0] != '"')
        return false;
    text->clear();
    size_t i = 1;
    for (; i < rest.size() && rest[i] != '"'; ++i) {
        char c = rest[i];
        if (c == '\\') {
            // Stepping onto the escaped character here keeps an escaped quote from ending the
            // loop; a backslash with nothing after it is a fault.
            if (++i == rest.size())
                return false;
            switch (rest[i]) {
            case 'n':
                c = '\n';
                break;
            case 't':
                c = '\t';
                break;
            case '"':
            case '\\':
                c = rest[i];
                break;
            default:
                return false;
            }
        }
        text->push_back(c);
    }
    // Reaching the end means that the closing quote is absent.
    if (i == rest.size())
        return false;
    // Trailing blanks and the carriage return of a CRLF line are allowed, but a comment after the
    // text is not.
    return rest.find_first_not_of(" \t\r", i + 1) == std::string::npos;
}

class ListParser {
public:
    ListParser(const std::string& folder, std::vector<ListEntry>* entries, std::string* error)
        : folder_(folder), entries_(entries), error_(error) {}

    bool Line(int number, const std::string& line) {
        number_ = number;
        std::istringstream words(line);
        std::string kind;
        if (!(words >> kind) || kind[0] == '#')
            return true;
        ListEntry entry;
        entry.line = number;
        if (kind == "icon" || kind == "bitmap" || kind == "image")
            entry.kind = kind == "icon"     ? EntryKind::Icon
                         : kind == "bitmap" ? EntryKind::Bitmap
                                            : EntryKind::Image;
        else if (kind == "string")
            entry.kind = EntryKind::String;
        else if (kind == "data")
            entry.kind = EntryKind::Data;
        else
            return Fail("unknown kind '" + kind + "' (icon, bitmap, string, image or data)");
        // The type stands before the name on the line, so it has to be read first from the shared
        // stream.
        if (entry.kind == EntryKind::Data && !ReadName(words, &entry.type, "type"))
            return false;
        if (!ReadName(words, &entry.name, "name"))
            return false;
        if (entry.kind == EntryKind::String)
            return String(words, &entry);
        std::string file, rest;
        // Words are split at white space, so a file name with a space in it counts as two and is
        // refused.
        if (!(words >> file) || (words >> rest))
            return Fail("expected one file name");
        entry.file = file[0] == '/' ? file : folder_ + "/" + file;
        entries_->push_back(std::move(entry));
        return true;
    }

private:
    bool Fail(const std::string& what) {
        *error_ = "line " + std::to_string(number_) + ": " + what;
        return false;
    }

    bool ReadName(std::istringstream& words, ResourceName* name, const char* what) {
        std::string word;
        if (!(words >> word) || !ParseName(word, name))
            return Fail(std::string("expected a ") + what +
                        ": a number from 1 to 65535 or a name of letters, digits and '_'");
        return true;
    }

    bool String(std::istringstream& words, ListEntry* entry) {
        // The number is needed later to work out the string's block and its slot there.
        if (entry->name.id == 0)
            return Fail("strings are numbered");
        std::string rest, text;
        // The rest is taken as a whole line because reading words would lose the spacing inside
        // the quotes.
        std::getline(words, rest);
        // When only blanks remain, the search gives npos and erase empties the string, which
        // ParseQuoted then refuses.
        rest.erase(0, rest.find_first_not_of(" \t"));
        if (!ParseQuoted(rest, &text))
            return Fail("expected a text in double quotes (escapes \\\" \\\\ \\n \\t)");
        if (!Utf8ToUtf16(text, &entry->text))
            return Fail("the text is not UTF-8");
        // Counted in UTF-16 units, since the table stores each string's length in 16 bits.
        if (entry->text.size() > 0xFFFF)
            return Fail("the text is too long");
        entries_->push_back(std::move(*entry));
        return true;
    }

    std::string folder_;
    std::vector<ListEntry>* entries_;
    std::string* error_;
    int number_ = 0;
};

} // namespace

bool ParseResourceList(const std::string& text, const std::string& folder,
                       std::vector<ListEntry>* entries, std::string* error) {
    // Entries read before a fault remain in the vector, so it is complete only when the result is
    // true.
    entries->clear();
    ListParser parser(folder, entries, error);
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line))
        if (!parser.Line(++number, line))
            return false;
    return true;
}

} // namespace vantor_rc
