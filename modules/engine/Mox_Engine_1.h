// The loadable connection engine: the framework's engine with what it
// leaves open, the creation of the thread that runs the cycle, and two
// workers, so that whoever asks never waits for the phone: one answers,
// hangs up and dials, the other sends and deletes text messages (a message
// in parts may take minutes, and a call that rings meanwhile must not wait
// behind it).
#pragma once

#include "Mox_Engine.h"
#include "Mox_MessageJobs.h"
#include "Mox_PhoneWorker.h"

class Mox_Engine_1 : public Mox_Engine {
public:
    explicit Mox_Engine_1(Mox_Base* parent);

    // Answer (20) and hang up (19) go to the worker and return 0 at once;
    // a number to dial (23) is checked here and goes to the worker too, and
    // so do a message to send (24) and one to delete (25), which answer as
    // Mox_MessageJobs::Take says.
    long cmd(long code, void* data) override;

protected:
    void StartThread() override;

private:
    long Dial(const WCHAR* text);
    void RunOnWorker(long code);
    long TakeMessageJob(long code, void* data);

    Mox_PhoneWorker m_worker;
    Mox_PhoneWorker m_messageWorker;
};
