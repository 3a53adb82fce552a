// The vCard reader. Three layers, each over the one before: physical lines
// become logical lines (unfolding), a logical line becomes a property (name,
// parameters, value), and the properties between BEGIN and END make a card.
#include "poom/vcard.h"

#include <optional>

#include "poom/vcard_text.h"

namespace platform {
namespace {

using vcard::EqualsIgnoringCase;

// ------------------------------------------------------------ logical lines

// Splits at CRLF, LF or a lone CR.
std::vector<std::string_view> PhysicalLines(std::string_view bytes) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\n' && bytes[i] != '\r')
            continue;
        lines.push_back(bytes.substr(start, i - start));
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < bytes.size())
        lines.push_back(bytes.substr(start));
    return lines;
}

// The part of a line before its value: everything up to the first colon
// that is not inside a quoted parameter value.
std::string_view Head(std::string_view line) {
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ':' && !quoted)
            return line.substr(0, i);
    }
    return {};
}

bool HeadHas(std::string_view line, std::string_view word) {
    std::string_view head = Head(line);
    for (size_t i = 0; i + word.size() <= head.size(); ++i) {
        if (EqualsIgnoringCase(head.substr(i, word.size()), word))
            return true;
    }
    return false;
}

bool IsBase64Text(std::string_view line) {
    bool any = false;
    for (char c : line) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=';
        if (!letter && c != ' ' && c != '\t')
            return false;
        any = any || letter;
    }
    return any;
}

// Joins the lines that continue a property: a line that starts with a space
// or a tab (folding), the line after a quoted-printable value that ends with
// '=' (a soft line break, vCard 2.1), and the bare base64 lines that follow
// a 2.1 binary value up to its blank line.
std::vector<std::string> LogicalLines(std::string_view bytes) {
    std::vector<std::string> lines;
    bool base64 = false;
    for (std::string_view line : PhysicalLines(bytes)) {
        const bool folded = !line.empty() && (line[0] == ' ' || line[0] == '\t');
        if (!lines.empty() && folded) {
            lines.back() += line.substr(1);
        } else if (!lines.empty() && !lines.back().empty() && lines.back().back() == '=' &&
                   HeadHas(lines.back(), "QUOTED-PRINTABLE")) {
            lines.back().pop_back();
            lines.back() += line;
        } else if (!lines.empty() && base64 && IsBase64Text(line)) {
            lines.back() += line;
        } else {
            lines.emplace_back(line);
            base64 = HeadHas(line, "BASE64");
        }
    }
    return lines;
}

// ------------------------------------------------------------ properties

struct Parameter {
    std::string_view name; // empty for a bare 2.1 parameter ("CELL", "QUOTED-PRINTABLE")
    std::vector<std::string_view> values;
};

struct Property {
    std::string_view name; // without its group ("item1.TEL" is "TEL")
    std::vector<Parameter> parameters;
    std::string_view value;

    // The values of every parameter called `wanted`, bare ones counting as
    // TYPE values, or as ENCODING values when they name an encoding.
    bool Says(std::string_view wanted, std::string_view value) const;
    std::string_view First(std::string_view wanted) const;
};

bool IsEncodingName(std::string_view value) {
    return EqualsIgnoringCase(value, "QUOTED-PRINTABLE") || EqualsIgnoringCase(value, "BASE64") ||
           EqualsIgnoringCase(value, "8BIT") || EqualsIgnoringCase(value, "7BIT");
}

bool Property::Says(std::string_view wanted, std::string_view value) const {
    for (const Parameter& p : parameters) {
        std::string_view name = p.name;
        if (name.empty())
            name = IsEncodingName(p.values.front()) ? "ENCODING" : "TYPE";
        if (!EqualsIgnoringCase(name, wanted))
            continue;
        for (std::string_view v : p.values) {
            if (EqualsIgnoringCase(v, value))
                return true;
        }
    }
    return false;
}

std::string_view Property::First(std::string_view wanted) const {
    for (const Parameter& p : parameters) {
        if (EqualsIgnoringCase(p.name, wanted))
            return p.values.front();
    }
    return {};
}

bool IsNameCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_'; // not in the grammar, but some exporters write it
}

std::string_view Unquoted(std::string_view value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        return value.substr(1, value.size() - 2);
    return value;
}

// "a,b" and "\"a,b\"" both give a and b.
std::vector<std::string_view> ParameterValues(std::string_view text) {
    std::vector<std::string_view> values;
    size_t start = 0;
    bool quoted = false;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] == '"')
            quoted = !quoted;
        if (i == text.size() || (text[i] == ',' && !quoted)) {
            std::string_view one = text.substr(start, i - start);
            one = Unquoted(one);
            for (size_t from = 0, comma;; from = comma + 1) {
                comma = one.find(',', from); // TYPE="cell,voice"
                values.push_back(one.substr(from, comma - from));
                if (comma == std::string_view::npos)
                    break;
            }
            start = i + 1;
        }
    }
    return values;
}

Parameter ParseParameter(std::string_view text) {
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos)
        return Parameter{{}, {text}};
    return Parameter{text.substr(0, equals), ParameterValues(text.substr(equals + 1))};
}

// The parameters sit between semicolons before the value's colon; quoted
// parameter values may hold either.
std::vector<Parameter> ParseParameters(std::string_view text) {
    std::vector<Parameter> parameters;
    size_t start = 0;
    bool quoted = false;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] == '"')
            quoted = !quoted;
        if (i == text.size() || (text[i] == ';' && !quoted)) {
            if (i > start)
                parameters.push_back(ParseParameter(text.substr(start, i - start)));
            start = i + 1;
        }
    }
    return parameters;
}

std::optional<Property> ParseProperty(std::string_view line) {
    std::string_view head = Head(line);
    if (head.empty())
        return std::nullopt;
    Property property;
    property.value = line.substr(head.size() + 1);
    const size_t semicolon = head.find(';');
    std::string_view name = head.substr(0, semicolon);
    const size_t dot = name.rfind('.');
    if (dot != std::string_view::npos)
        name = name.substr(dot + 1);
    if (name.empty())
        return std::nullopt;
    for (char c : name) {
        if (!IsNameCharacter(c))
            return std::nullopt;
    }
    property.name = name;
    if (semicolon != std::string_view::npos)
        property.parameters = ParseParameters(head.substr(semicolon + 1));
    return property;
}

// The value as text: quoted-printable undone, then the charset applied.
// Escapes stay, so that compound values can still be split.
std::u16string RawText(const Property& property) {
    std::string_view charset = property.First("CHARSET");
    if (property.Says("ENCODING", "QUOTED-PRINTABLE"))
        return vcard::DecodeCharset(vcard::DecodeQuotedPrintable(property.value), charset);
    return vcard::DecodeCharset(property.value, charset);
}

bool IsBlank(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

std::u16string Trimmed(std::u16string text) {
    const size_t first = text.find_first_not_of(u" \t");
    if (first == std::u16string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(u" \t") - first + 1);
}

// ------------------------------------------------------------ cards

class CardBuilder {
public:
    void Take(const Property& property);
    void MarkMalformed() { m_malformed = true; }
    bool Malformed() const { return m_malformed; }
    Contact Finish();

private:
    void TakeName(const Property& property);
    void TakeTelephone(const Property& property);

    Contact m_contact;
    std::u16string m_formattedName;
    bool m_haveName = false;
    bool m_haveFormattedName = false;
    bool m_haveMobile = false;
    bool m_malformed = false;
};

void CardBuilder::Take(const Property& property) {
    if (EqualsIgnoringCase(property.name, "N") && !m_haveName) {
        TakeName(property);
    } else if (EqualsIgnoringCase(property.name, "FN") && !m_haveFormattedName) {
        m_formattedName = vcard::Unescape(RawText(property));
        m_haveFormattedName = true;
    } else if (EqualsIgnoringCase(property.name, "TEL") && !m_haveMobile &&
               property.Says("TYPE", "CELL")) {
        TakeTelephone(property);
    }
}

// N is family;given;additional;prefixes;suffixes.
void CardBuilder::TakeName(const Property& property) {
    const std::u16string text = RawText(property);
    const std::vector<std::u16string_view> parts = vcard::SplitUnescaped(text, u';');
    m_contact.lastName = vcard::Unescape(parts[0]);
    if (parts.size() > 1)
        m_contact.firstName = vcard::Unescape(parts[1]);
    m_haveName = true;
}

// vCard 4.0 may write the number as a URI: "tel:+39-02-1234;ext=5".
void CardBuilder::TakeTelephone(const Property& property) {
    std::u16string number = Trimmed(vcard::Unescape(RawText(property)));
    if (number.size() >= 4 && (number[0] == u't' || number[0] == u'T') &&
        (number[1] == u'e' || number[1] == u'E') && (number[2] == u'l' || number[2] == u'L') &&
        number[3] == u':')
        number = number.substr(4);
    m_contact.mobile = std::move(number);
    m_haveMobile = true;
}

// A card without N (optional in 4.0) still has a name: FN.
Contact CardBuilder::Finish() {
    if (!m_haveName)
        m_contact.firstName = m_formattedName;
    return std::move(m_contact);
}

bool IsCardMarker(const Property& property, std::string_view marker) {
    return EqualsIgnoringCase(property.name, marker) &&
           EqualsIgnoringCase(property.value.substr(0, property.value.find_last_not_of(" \t") + 1),
                              "VCARD");
}

} // namespace

VCardRead ReadVCards(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    VCardRead read;
    std::optional<CardBuilder> card;
    for (const std::string& line : LogicalLines(bytes)) {
        if (IsBlank(line))
            continue;
        std::optional<Property> property = ParseProperty(line);
        if (!property) {
            if (card)
                card->MarkMalformed();
        } else if (IsCardMarker(*property, "BEGIN")) {
            read.skipped += card ? 1 : 0; // the card before was never closed
            card.emplace();
        } else if (!card) {
            continue;
        } else if (IsCardMarker(*property, "END")) {
            if (card->Malformed())
                ++read.skipped;
            else
                read.contacts.push_back(card->Finish());
            card.reset();
        } else {
            card->Take(*property);
        }
    }
    read.skipped += card ? 1 : 0;
    return read;
}

} // namespace platform
