#include "Mox_SmsRecipient.h"

#include "Mox_SmsEncoder.h"

namespace Mox_Sms {

std::u16string Recipient(std::u16string_view typed) {
    std::u16string number(typed);
    std::erase_if(number, [](char16_t c) {
        return c == u' ' || c == u'.' || c == u'-' || c == u'(' || c == u')';
    });
    return number;
}

bool IsRecipient(std::u16string_view number) {
    SubmitRequest request;
    request.destination = std::u16string(number);
    request.text.assign(1, u'0');
    return EncodeSubmit(request).error != Error::BadNumber;
}

} // namespace Mox_Sms
