// The vCard reader.
#include "poom/vcard.h"

#include <algorithm>
#include <optional>

#include "poom/vcard_text.h"

namespace platform {
namespace {

using vcard::EqualsIgnoringCase;

// ------------------------------------------------------------ logical lines

constexpr size_t kLongestLine = 16384; // a longer name or number is no name or number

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

// Only these properties make a contact; the others (photos, addresses,
// notes) are passed over without being kept.
bool IsKeptProperty(std::string_view line) {
    const size_t end = line.find_first_of(";:");
    if (end == std::string_view::npos || end == 0)
        return true; // the name itself is folded, or the line is no property
    std::string_view name = line.substr(0, end);
    if (const size_t dot = name.rfind('.'); dot != std::string_view::npos)
        name = name.substr(dot + 1);
    for (std::string_view kept : {"BEGIN", "END", "N", "FN", "TEL"}) {
        if (EqualsIgnoringCase(name, kept))
            return true;
    }
    return false;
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

// The value as text: its encoding undone, then the charset applied. Escapes
// stay, so that compound values can still be split. Nothing for a value
// that cannot be decoded or an encoding that is not known.
std::optional<std::u16string> RawText(const Property& property) {
    std::string_view charset = property.First("CHARSET");
    std::string_view encoding = property.First("ENCODING");
    if (property.Says("ENCODING", "QUOTED-PRINTABLE")) {
        std::optional<std::string> bytes = vcard::DecodeQuotedPrintable(property.value);
        if (!bytes)
            return std::nullopt;
        return vcard::DecodeCharset(*bytes, charset);
    }
    if (property.Says("ENCODING", "BASE64") || property.Says("ENCODING", "B")) {
        std::optional<std::string> bytes = vcard::DecodeBase64(property.value);
        if (!bytes)
            return std::nullopt;
        return vcard::DecodeCharset(*bytes, charset);
    }
    if (!encoding.empty() && !IsEncodingName(encoding))
        return std::nullopt;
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

// TYPE=CELL, and what exporters write for a mobile instead.
bool IsMobile(const Property& property) {
    for (std::string_view type : {"CELL", "MOBILE", "IPHONE", "X-MOBILE", "X-CELL"}) {
        if (property.Says("TYPE", type))
            return true;
    }
    return false;
}

// ------------------------------------------------------------ cards

class CardBuilder {
public:
    // False when the property had to be dropped.
    bool Take(const Property& property);
    Contact Finish();

private:
    bool TakeName(const Property& property);
    bool TakeTelephone(const Property& property);

    Contact m_contact;
    std::u16string m_formattedName;
    bool m_haveName = false;
    bool m_haveFormattedName = false;
};

bool CardBuilder::Take(const Property& property) {
    if (EqualsIgnoringCase(property.name, "N") && !m_haveName)
        return TakeName(property);
    if (EqualsIgnoringCase(property.name, "FN") && !m_haveFormattedName) {
        std::optional<std::u16string> text = RawText(property);
        if (!text)
            return false;
        m_formattedName = vcard::Unescape(*text);
        m_haveFormattedName = true;
        return true;
    }
    if (EqualsIgnoringCase(property.name, "TEL"))
        return TakeTelephone(property);
    return true;
}

// N is family;given;additional;prefixes;suffixes.
bool CardBuilder::TakeName(const Property& property) {
    const std::optional<std::u16string> text = RawText(property);
    if (!text)
        return false;
    const std::vector<std::u16string_view> parts = vcard::SplitUnescaped(*text, u';');
    m_contact.lastName = vcard::Unescape(parts[0]);
    if (parts.size() > 1)
        m_contact.firstName = vcard::Unescape(parts[1]);
    m_haveName = true;
    return true;
}

// vCard 4.0 may write the number as a URI: "tel:+39-02-1234;ext=5". An
// empty number is no number, and never stands for the ones after it.
bool CardBuilder::TakeTelephone(const Property& property) {
    std::optional<std::u16string> text = RawText(property);
    if (!text)
        return false;
    std::u16string number = Trimmed(vcard::Unescape(*text));
    if (number.size() >= 4 && (number[0] == u't' || number[0] == u'T') &&
        (number[1] == u'e' || number[1] == u'E') && (number[2] == u'l' || number[2] == u'L') &&
        number[3] == u':')
        number = Trimmed(number.substr(4));
    if (!number.empty())
        m_contact.telephones.push_back(Telephone{std::move(number), IsMobile(property)});
    return true;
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

// Three layers, each over the one before: the file's text is split into
// physical lines, these are joined into logical lines (unfolding), and the
// logical lines of a card become its properties.
class VCardReader::Impl {
public:
    explicit Impl(Sink sink) : m_sink(std::move(sink)) {}

    void Feed(std::string_view bytes, bool last);
    const VCardProblems& Problems() const { return m_problems; }

private:
    void SplitLines(bool last);
    void PhysicalLine(std::string_view line);
    void StartLogical(std::string_view line);
    void AppendLogical(std::string_view part);
    void EndLogical();
    void LogicalLine(std::string_view line);
    void EndCard();

    Sink m_sink;
    VCardProblems m_problems;
    vcard::FileDecoder m_decoder;
    std::string m_text; // decoded text not yet split into lines

    // The logical line being joined.
    std::string m_line;
    bool m_haveLine = false;
    bool m_keep = false;        // a property a contact is made of
    bool m_overlong = false;    // kept, but too long to be a name or number
    bool m_endsInEqual = false; // a quoted-printable soft line break may follow
    bool m_quotedPrintable = false;
    bool m_base64 = false;

    std::optional<CardBuilder> m_card;
};

void VCardReader::Impl::Feed(std::string_view bytes, bool last) {
    m_decoder.Decode(bytes, last, m_text);
    SplitLines(last);
    if (!last)
        return;
    EndLogical();
    if (m_card) {
        ++m_problems.unclosedCards;
        EndCard();
    }
}

// Lines end at CRLF, LF or a lone CR; a CR at the end of a piece may be the
// first half of a CRLF.
void VCardReader::Impl::SplitLines(bool last) {
    size_t start = 0;
    for (size_t i = 0; i < m_text.size(); ++i) {
        const char c = m_text[i];
        if (c != '\n' && c != '\r')
            continue;
        if (c == '\r' && i + 1 == m_text.size() && !last)
            break;
        PhysicalLine(std::string_view(m_text).substr(start, i - start));
        if (c == '\r' && i + 1 < m_text.size() && m_text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (last && start < m_text.size()) {
        PhysicalLine(std::string_view(m_text).substr(start));
        start = m_text.size();
    }
    m_text.erase(0, start);
}

// Joins the lines that continue a property: a line that starts with a space
// or a tab (folding), the line after a quoted-printable value that ends with
// '=' (a soft line break, vCard 2.1), and the bare base64 lines that follow
// a 2.1 binary value up to its blank line.
void VCardReader::Impl::PhysicalLine(std::string_view line) {
    const bool folded = !line.empty() && (line[0] == ' ' || line[0] == '\t');
    if (m_haveLine && folded) {
        AppendLogical(line.substr(1));
    } else if (m_haveLine && m_endsInEqual && m_quotedPrintable) {
        if (m_keep && !m_overlong)
            m_line.pop_back();
        AppendLogical(line);
    } else if (m_haveLine && m_base64 && IsBase64Text(line)) {
        AppendLogical(line);
    } else {
        EndLogical();
        StartLogical(line);
    }
}

void VCardReader::Impl::StartLogical(std::string_view line) {
    m_haveLine = true;
    m_keep = IsKeptProperty(line);
    m_overlong = false;
    m_line.assign(m_keep ? line : line.substr(0, std::min<size_t>(line.size(), 256)));
    m_quotedPrintable = HeadHas(m_line, "QUOTED-PRINTABLE");
    m_base64 = HeadHas(m_line, "BASE64");
    m_endsInEqual = !line.empty() && line.back() == '=';
    if (m_keep && line.size() > kLongestLine) {
        m_overlong = true;
        m_line.clear();
    }
}

void VCardReader::Impl::AppendLogical(std::string_view part) {
    if (!part.empty())
        m_endsInEqual = part.back() == '=';
    if (!m_keep || m_overlong)
        return;
    if (m_line.size() + part.size() > kLongestLine) {
        m_overlong = true;
        m_line.clear();
        m_line.shrink_to_fit();
        return;
    }
    m_line += part;
}

void VCardReader::Impl::EndLogical() {
    if (!m_haveLine)
        return;
    m_haveLine = false;
    if (m_overlong) {
        if (m_card)
            ++m_problems.droppedProperties;
    } else if (m_keep) {
        LogicalLine(m_line);
    }
}

// A line that is no property, or whose value cannot be read, is dropped
// alone; text outside cards is ignored.
void VCardReader::Impl::LogicalLine(std::string_view line) {
    if (IsBlank(line))
        return;
    std::optional<Property> property = ParseProperty(line);
    if (!property) {
        if (m_card)
            ++m_problems.droppedProperties;
    } else if (IsCardMarker(*property, "BEGIN")) {
        if (m_card) { // the card before was never closed: it ends here
            ++m_problems.unclosedCards;
            EndCard();
        }
        m_card.emplace();
    } else if (!m_card) {
        return;
    } else if (IsCardMarker(*property, "END")) {
        EndCard();
    } else if (!m_card->Take(*property)) {
        ++m_problems.droppedProperties;
    }
}

void VCardReader::Impl::EndCard() {
    m_sink(m_card->Finish());
    m_card.reset();
}

VCardReader::VCardReader(Sink sink) : m_impl(std::make_unique<Impl>(std::move(sink))) {
}

VCardReader::~VCardReader() = default;

void VCardReader::Feed(std::string_view bytes) {
    m_impl->Feed(bytes, false);
}

void VCardReader::Finish() {
    m_impl->Feed({}, true);
}

const VCardProblems& VCardReader::Problems() const {
    return m_impl->Problems();
}

VCardRead ReadVCards(std::string_view bytes) {
    VCardRead read;
    VCardReader reader([&read](Contact&& contact) { read.contacts.push_back(std::move(contact)); });
    reader.Feed(bytes);
    reader.Finish();
    read.problems = reader.Problems();
    return read;
}

} // namespace platform
