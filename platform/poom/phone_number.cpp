// Number keys. Most numbers in address books and nearly every caller are
// written in international form, for which dropping the punctuation gives
// the number at once; the number library reads the national forms, which
// cost it some tens of microseconds each.
#include "poom/phone_number.h"

#include <dlfcn.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "kernel/internal.h"
#include "poom/number_library.h"

namespace platform {
namespace {

constexpr size_t kFewestDigits = 6;
constexpr size_t kMostDigits = 17; // the most a key holds; E.164 numbers have at most 15
constexpr uint64_t kExactKey = 1ull << 63;
constexpr uint64_t kPlusKey = 1ull << 62;
constexpr int kLengthShift = 57;

// The number's digits and leading '+', punctuation left out; reading stops at
// anything else (an extension, a pause, a second number).
struct Digits {
    std::string digits;
    bool plus = false;
    bool nationalZero = false; // "+44 (0)20 ...": a national prefix shown in brackets
};

int DigitValue(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= 0xFF10 && c <= 0xFF19) // full-width
        return c - 0xFF10;
    if (c >= 0x0660 && c <= 0x0669) // Arabic-Indic
        return c - 0x0660;
    if (c >= 0x06F0 && c <= 0x06F9) // extended Arabic-Indic
        return c - 0x06F0;
    return -1;
}

bool IsPunctuation(char16_t c) {
    switch (c) {
    case u' ':
    case u'\t':
    case u'.':
    case u'-':
    case u'/':
    case u'(':
    case u')':
    case u'[':
    case u']':
    case 0x00A0: // no-break space
    case 0x2212: // minus sign
    case 0x3000: // ideographic space
        return true;
    default:
        return c >= 0x2010 && c <= 0x2015; // dashes
    }
}

Digits DigitsOf(std::u16string_view text) {
    Digits out;
    size_t i = 0;
    while (i < text.size() && IsPunctuation(text[i]))
        ++i;
    if (i < text.size() && (text[i] == u'+' || text[i] == 0xFF0B)) {
        out.plus = true;
        ++i;
    }
    for (; i < text.size(); ++i) {
        const int digit = DigitValue(text[i]);
        if (digit >= 0) {
            out.digits += char('0' + digit);
        } else if (text[i] == u'(' && i + 2 < text.size() && text[i + 1] == u'0' &&
                   text[i + 2] == u')' && out.plus) {
            out.nationalZero = true;
            i += 2;
        } else if (!IsPunctuation(text[i])) {
            break;
        }
    }
    return out;
}

std::optional<uint64_t> Pack(bool plus, const std::string& digits) {
    if (digits.size() < kFewestDigits || digits.size() > kMostDigits)
        return std::nullopt;
    uint64_t value = 0;
    for (char c : digits)
        value = value * 10 + uint64_t(c - '0');
    return (plus ? kPlusKey : 0) | (uint64_t(digits.size()) << kLengthShift) | value;
}

std::string Utf8(std::u16string_view text) {
    return platform::Utf16ToUtf8(std::u16string(text).c_str());
}

// The international form of a number written for `region`; empty when the
// number library cannot read it.
std::string InternationalForm(std::u16string_view text, const std::string& region) {
    const NumberLibrary* library = TheNumberLibrary();
    std::string formatted;
    if (!library || !library->internationalForm(Utf8(text), region, formatted))
        return {};
    return formatted;
}

uint64_t ExactKey(std::u16string_view text) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (char16_t c : text)
        hash = (hash ^ uint64_t(c)) * 0x100000001b3ull;
    return kExactKey | (hash >> 1);
}

size_t CountDigits(std::u16string_view text) {
    size_t count = 0;
    for (char16_t c : text)
        count += DigitValue(c) >= 0 ? 1 : 0;
    return count;
}

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// "it_IT.UTF-8@euro" gives "IT".
std::string TerritoryOf(const std::string& locale) {
    const size_t underscore = locale.find('_');
    if (underscore == std::string::npos)
        return {};
    const size_t end = locale.find_first_of(".@", underscore);
    return locale.substr(underscore + 1, end == std::string::npos ? end : end - underscore - 1);
}

std::string CapitalRegion(std::string region) {
    for (char& c : region)
        c = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    return region.size() == 2 ? region : std::string();
}

bool RegionKnown(const std::string& region) {
    if (region.empty())
        return false;
    const NumberLibrary* library = TheNumberLibrary();
    return library && library->regionKnown(region);
}

struct CachedCaller {
    std::u16string number;
    NumberRules rules;
    std::optional<uint64_t> key;
};

NumberLibrary LoadNumberLibrary() {
    std::string error;
    void* library = LoadPlatformLibrary(kNumberLibraryFile, error);
    auto entry =
        library ? reinterpret_cast<const NumberLibrary* (*)()>(dlsym(library, kNumberLibraryEntry))
                : nullptr;
    if (!entry) {
        std::fprintf(stderr,
                     "vantor: the number library cannot be loaded (%s); numbers are compared "
                     "by their digits only\n",
                     library ? dlerror() : error.c_str());
        return {};
    }
    return *entry();
}

} // namespace

const NumberLibrary* TheNumberLibrary() {
    static const NumberLibrary library = LoadNumberLibrary();
    return library.regionKnown ? &library : nullptr;
}

NumberRules NumberRulesFromEnvironment() {
    NumberRules rules;
    rules.exact = Environment("VANTOR_MATCH") == "exact";
    std::string region = Environment("VANTOR_REGION");
    if (region.empty()) {
        for (const char* category : {"LC_ALL", "LC_TELEPHONE", "LANG"}) {
            std::string locale = Environment(category);
            if (!locale.empty()) {
                region = TerritoryOf(locale);
                break;
            }
        }
    }
    rules.region = CapitalRegion(region);
    return rules;
}

std::optional<uint64_t> NumberKey(std::u16string_view number, const NumberRules& rules) {
    if (rules.exact) {
        if (CountDigits(number) < kFewestDigits)
            return std::nullopt;
        return ExactKey(number);
    }
    const Digits digits = DigitsOf(number);
    if (digits.digits.size() < kFewestDigits)
        return std::nullopt;
    if ((digits.plus && !digits.nationalZero) || !RegionKnown(rules.region))
        return Pack(digits.plus, digits.digits);
    const std::string international = InternationalForm(number, rules.region);
    if (international.size() < 2)
        return Pack(digits.plus, digits.digits);
    return Pack(true, international.substr(1));
}

std::optional<uint64_t> CallerKey(std::u16string_view number, const NumberRules& rules) {
    static std::mutex lock;
    static std::array<CachedCaller, 4> cache;
    static size_t next = 0;
    {
        std::lock_guard guard(lock);
        for (const CachedCaller& cached : cache) {
            if (cached.number == number && cached.rules == rules)
                return cached.key;
        }
    }
    std::optional<uint64_t> key = NumberKey(number, rules);
    std::lock_guard guard(lock);
    cache[next] = CachedCaller{std::u16string(number), rules, key};
    next = (next + 1) % cache.size();
    return key;
}

} // namespace platform
