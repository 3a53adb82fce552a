// Telephone numbers compared as numbers: the key under which the index keeps
// a number and looks a caller up. Two texts of one number give one key.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct NumberRules {
    // Character for character, as the contacts object model once compared.
    bool exact = false;
    // The home region ("IT"), in which national forms are read; empty when
    // none is given. Without one, or with one the number library does not
    // know, only punctuation is ignored. The library is asked only when a
    // national form is read, so that rules made at every start never map it.
    std::string region;

    bool operator==(const NumberRules&) const = default;
};

// VANTOR_MATCH ("exact", or "number", the default) and the home region:
// VANTOR_REGION, else the territory of the locale's telephone category
// (LC_ALL, LC_TELEPHONE, LANG), in capitals; anything but two letters
// counts as none.
NumberRules NumberRulesFromEnvironment();

// The key of `number`; nothing for a number that can match nothing: fewer
// than six digits (a withheld caller has none), or more than seventeen.
// Keys of exact rules never equal keys of numeric ones, and two different
// texts may share an exact key (it is a hash): compare the texts too.
std::optional<uint64_t> NumberKey(std::u16string_view number, const NumberRules& rules);

// As NumberKey, for a caller: a call rings many times with one number, so
// the last few callers' keys are kept.
std::optional<uint64_t> CallerKey(std::u16string_view number, const NumberRules& rules);

} // namespace platform
