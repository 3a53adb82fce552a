// The loadable connection engine: the framework's engine with what it
// leaves open, the creation of the thread that runs the cycle, and a worker
// that answers, hangs up, sends and deletes text messages so that whoever
// asks never waits for the phone.
#pragma once

#include "Mox_Engine.h"
#include "Mox_MessageJobs.h"
#include "Mox_PhoneWorker.h"

class Mox_Engine_1 : public Mox_Engine {
public:
    explicit Mox_Engine_1(Mox_Base* parent);

    // Answer (20) and hang up (19) go to the worker and return 0 at once;
    // so do a message to send (24) and one to delete (25), which answer as
    // Mox_MessageJobs::Take says.
    long cmd(long code, void* data) override;

protected:
    void StartThread() override;

private:
    void RunOnWorker(long code);

    Mox_MessageJobs m_messageJobs;
    Mox_PhoneWorker m_worker;
};
