#include "Mox_MessageJobs.h"

#include "Mox_Codes.h"
#include "Mox_SmsRecipient.h"

bool Mox_MessageJobs::Handles(long code) {
    return code == MOX_CMD_SEND_SMS || code == MOX_CMD_DELETE_SMS;
}

// A phone driver asked to send nothing answers whether it could send now.
long Mox_MessageJobs::Take(long code, const void* data, Mox_Phone* phone,
                           const std::function<bool(long)>& hand) {
    if (Check(code, data) == 0)
        return 0;
    if (!phone || phone->cmd(MOX_CMD_SEND_SMS, nullptr) != 1)
        return -1;
    {
        std::lock_guard guard(m_lock);
        if (code == MOX_CMD_SEND_SMS)
            m_toSend.push_back(*static_cast<const Mox_Sms::Outgoing*>(data));
        else
            m_toDelete.emplace_back(static_cast<const char*>(data));
    }
    if (hand(code))
        return 1;
    std::lock_guard guard(m_lock);
    if (code == MOX_CMD_SEND_SMS)
        m_toSend.pop_back();
    else
        m_toDelete.pop_back();
    return 0;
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

void Mox_MessageJobs::Run(long code, Mox_Phone* phone) {
    Mox_Sms::Outgoing message;
    std::string id;
    {
        std::lock_guard guard(m_lock);
        if (code == MOX_CMD_SEND_SMS && !m_toSend.empty()) {
            message = std::move(m_toSend.front());
            m_toSend.pop_front();
        } else if (code == MOX_CMD_DELETE_SMS && !m_toDelete.empty()) {
            id = std::move(m_toDelete.front());
            m_toDelete.pop_front();
        } else {
            return;
        }
    }
    if (!phone)
        return;
    if (code == MOX_CMD_SEND_SMS)
        phone->cmd(code, &message);
    else
        phone->cmd(code, const_cast<char*>(id.c_str()));
}
