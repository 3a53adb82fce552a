// The number library's side of the number keys, built into libVantorNumbers.so.
#include "poom/number_library.h"

#include <phonenumbers/phonenumberutil.h>

namespace {

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;

bool RegionKnown(const std::string& region) {
    return PhoneNumberUtil::GetInstance()->GetCountryCodeForRegion(region) != 0;
}

bool InternationalForm(const std::string& text, const std::string& region, std::string& formatted) {
    const PhoneNumberUtil& util = *PhoneNumberUtil::GetInstance();
    PhoneNumber number;
    if (util.Parse(text, region, &number) != PhoneNumberUtil::NO_PARSING_ERROR)
        return false;
    util.Format(number, PhoneNumberUtil::E164, &formatted);
    return true;
}

constexpr platform::NumberLibrary kCalls{RegionKnown, InternationalForm};

} // namespace

// What the contacts look up when they load this library.
extern "C" const platform::NumberLibrary* VantorNumberLibrary() {
    return &kCalls;
}
