#include "Mox_DialNumber.h"

namespace {

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

bool IsSymbol(char16_t c) {
    return IsDigit(c) || c == u'*' || c == u'#';
}

// The visual separators people and links write between groups of digits.
bool IsSeparator(char16_t c) {
    return c == u' ' || c == u'.' || c == u'-' || c == u'(' || c == u')';
}

bool IsControl(char16_t c) {
    return c < 0x20 || c == 0x7f;
}

int HexValue(char16_t c) {
    if (IsDigit(c))
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

char16_t Lower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

bool StartsWithFolded(std::u16string_view text, std::u16string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (Lower(text[i]) != prefix[i])
            return false;
    return true;
}

bool IsAlphanumeric(char16_t c) {
    return IsDigit(c) || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// What a parameter's value may hold, written plainly or as a %XX escape.
bool IsParameterChar(char16_t c) {
    return IsAlphanumeric(c) ||
           std::u16string_view(u"[]/:&+$-_.!~*'()").find(c) != std::u16string_view::npos;
}

std::u16string_view TrimBlanks(std::u16string_view text) {
    while (!text.empty() && text.front() == u' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == u' ')
        text.remove_suffix(1);
    return text;
}

} // namespace

bool Mox_DialNumber::Parse(std::u16string_view text, std::string& number) {
    number.clear();
    if (text.size() > MaxInput)
        return false;
    for (char16_t c : text)
        if (IsControl(c))
            return false;
    bool isUri = false;
    std::u16string_view body = WithoutScheme(TrimBlanks(text), isUri);
    std::u16string decoded;
    if (isUri) {
        // A URI's parameters name a context or an extension; what is
        // dialled is the number in front of them, and only if they are
        // well formed.
        size_t parameters = body.find(u';');
        if (parameters != std::u16string_view::npos && !CheckParameters(body.substr(parameters)))
            return false;
        body = body.substr(0, parameters);
        if (!Decode(body, decoded))
            return false;
        body = decoded;
    }
    if (!Simplify(body, number)) {
        number.clear();
        return false;
    }
    return true;
}

bool Mox_DialNumber::IsDiallable(std::string_view number) {
    size_t symbols = 0;
    for (size_t i = 0; i < number.size(); ++i) {
        if (i == 0 && number[i] == '+')
            continue;
        if (!IsSymbol(char16_t(static_cast<unsigned char>(number[i]))))
            return false;
        ++symbols;
    }
    return symbols > 0 && symbols <= MaxDigits;
}

// "tel:" and "callto:" in any case; callto links often carry "//" too.
std::u16string_view Mox_DialNumber::WithoutScheme(std::u16string_view text, bool& isUri) {
    isUri = true;
    if (StartsWithFolded(text, u"tel:"))
        return text.substr(4);
    if (StartsWithFolded(text, u"callto:")) {
        text.remove_prefix(7);
        if (text.substr(0, 2) == u"//")
            text.remove_prefix(2);
        return text;
    }
    isUri = false;
    return text;
}

// %XX escapes; a broken one, or one that gives a control character, refuses
// the whole text.
bool Mox_DialNumber::Decode(std::u16string_view text, std::u16string& decoded) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'%') {
            decoded += text[i];
            continue;
        }
        int high = i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
        int low = high >= 0 ? HexValue(text[i + 2]) : -1;
        if (low < 0)
            return false;
        char16_t c = char16_t(high * 16 + low);
        if (IsControl(c))
            return false;
        decoded += c;
        i += 2;
    }
    return true;
}

// ";name[=value]" repeated: a name of letters, digits and '-', a value of
// parameter characters, each maybe %XX-escaped.
bool Mox_DialNumber::CheckParameters(std::u16string_view text) {
    while (!text.empty()) {
        text.remove_prefix(1); // the ';'
        std::u16string_view parameter = text.substr(0, text.find(u';'));
        text.remove_prefix(parameter.size());
        size_t equals = parameter.find(u'=');
        std::u16string_view name = parameter.substr(0, equals);
        if (name.empty())
            return false;
        for (char16_t c : name)
            if (!IsAlphanumeric(c) && c != u'-')
                return false;
        if (equals == std::u16string_view::npos)
            continue;
        std::u16string value;
        if (equals + 1 == parameter.size() || !Decode(parameter.substr(equals + 1), value))
            return false;
        for (char16_t c : value)
            if (!IsParameterChar(c))
                return false;
    }
    return true;
}

bool Mox_DialNumber::Simplify(std::u16string_view text, std::string& number) {
    for (char16_t c : text) {
        if (IsSeparator(c))
            continue;
        if (c == u'+' && number.empty()) {
            number += '+';
            continue;
        }
        if (!IsSymbol(c))
            return false;
        number += char(c);
    }
    return IsDiallable(number);
}
