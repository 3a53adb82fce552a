// Text messages to send and to delete from the phone, between the caller of
// the registry and the phone worker: each request is checked and copied at
// once, so the caller's data may go as soon as the registry answers, and
// carried out later on the worker's thread, in the order asked.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "Mox_Phone.h"
#include "Mox_SmsStore.h"

class Mox_MessageJobs {
public:
    static bool Handles(long code);

    // MOX_CMD_SEND_SMS or MOX_CMD_DELETE_SMS: 1 queued (handed to `hand`),
    // 0 refused (no message, a number that cannot be one, an empty text, a
    // record that is not on the phone, a worker with too much to do), -1 no
    // phone connected.
    long Take(long code, const void* data, Mox_Phone* phone, const std::function<bool(long)>& hand);
    // Carries out the oldest request of this kind on the phone.
    void Run(long code, Mox_Phone* phone);

private:
    static long Check(long code, const void* data);

    std::mutex m_lock;
    std::deque<Mox_Sms::Outgoing> m_toSend;
    std::deque<std::string> m_toDelete;
};
