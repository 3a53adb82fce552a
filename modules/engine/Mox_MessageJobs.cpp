#include "Mox_MessageJobs.h"

#include <string>

#include "Mox_Codes.h"
#include "Mox_SmsRecipient.h"
#include "Mox_SmsStore.h"

bool Mox_MessageJobs::Handles(long code) {
    return code == MOX_CMD_SEND_SMS || code == MOX_CMD_DELETE_SMS;
}

// A phone driver asked to send nothing answers whether it could send now.
long Mox_MessageJobs::Take(long code, const void* data, Mox_Phone* phone,
                           const std::function<Mox_Phone*()>& current,
                           const std::function<bool(Job)>& hand) {
    if (Check(code, data) == 0)
        return 0;
    if (!phone || phone->cmd(MOX_CMD_SEND_SMS, nullptr) != 1)
        return -1;
    Job job;
    if (code == MOX_CMD_SEND_SMS) {
        job = [current, message = *static_cast<const Mox_Sms::Outgoing*>(data)]() mutable {
            if (Mox_Phone* phone = current())
                phone->cmd(MOX_CMD_SEND_SMS, &message);
        };
    } else {
        job = [current, id = std::string(static_cast<const char*>(data))]() mutable {
            if (Mox_Phone* phone = current())
                phone->cmd(MOX_CMD_DELETE_SMS, id.data());
        };
    }
    return hand(std::move(job)) ? 1 : 0;
}

long Mox_MessageJobs::Check(long code, const void* data) {
    if (!data)
        return 0;
    if (code == MOX_CMD_SEND_SMS) {
        const auto* message = static_cast<const Mox_Sms::Outgoing*>(data);
        return !message->text.empty() && Mox_Sms::IsRecipient(Mox_Sms::Recipient(message->number));
    }
    Mox_Sms::Record record;
    return Mox_Sms::Store(Mox_Sms::Store::DefaultFolder())
               .Load(static_cast<const char*>(data), record) &&
           record.index >= 0;
}
