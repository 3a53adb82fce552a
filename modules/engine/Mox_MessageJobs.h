// Text messages to send and to delete from the phone, between the caller of
// the registry and the worker that carries them out: each request is
// checked and copied into its job at once, so the caller's data may go as
// soon as the registry answers.
#pragma once

#include <functional>

#include "Mox_Phone.h"

class Mox_MessageJobs {
public:
    using Job = std::function<void()>;

    static bool Handles(long code);

    // MOX_CMD_SEND_SMS or MOX_CMD_DELETE_SMS: 1 handed to `hand` as a job
    // that sends to the phone `phone` gives when it runs, 0 refused (no
    // message, a number that cannot be one, an empty text, a record that is
    // not on the phone, a worker with too much to do), -1 no phone connected.
    static long Take(long code, const void* data, Mox_Phone* phone,
                     const std::function<Mox_Phone*()>& current,
                     const std::function<bool(Job)>& hand);

private:
    static long Check(long code, const void* data);
};
