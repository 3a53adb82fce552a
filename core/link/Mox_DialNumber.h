// What may be dialled. A number reaches the phone inside an AT command line,
// so every path that dials (the keypad, a contact, `--call`, a tel: link)
// passes through here and only the result is ever sent: no text from
// outside can end the dial command and start one of its own.
#pragma once

#include <string>
#include <string_view>

class Mox_DialNumber {
public:
    // Digits, '*' and '#' a number may hold, its leading '+' not counted.
    static constexpr size_t MaxDigits = 20;
    // Longer input is refused before it is looked at.
    static constexpr size_t MaxInput = 256;

    // The number to dial for `text`, as a person types it ("+39 (347) 123-45.67")
    // or as a link gives it ("tel:+39-347-1234567;phone-context=...",
    // "callto://+393471234567"): a leading '+', then digits, '*' and '#',
    // at most MaxDigits of them once blanks, dots, dashes and brackets are
    // dropped. A URI's parameters (after ';') must be well formed
    // (";name[=value]", no escape giving anything a value may not hold)
    // and are then dropped; its %XX escapes are decoded. False for anything else, `number` then
    // empty.
    static bool Parse(std::u16string_view text, std::string& number);
    // Whether `number` is already in the form Parse gives.
    static bool IsDiallable(std::string_view number);

private:
    static std::u16string_view WithoutScheme(std::u16string_view text, bool& isUri);
    static bool Decode(std::u16string_view text, std::u16string& decoded);
    static bool CheckParameters(std::u16string_view text);
    static bool Simplify(std::u16string_view text, std::string& number);
};
