// The loadable connection engine: the framework's engine with what it
// leaves open, the creation of the thread that runs the cycle, and a worker
// that answers and hangs up so that whoever asks never waits for the phone.
#pragma once

#include "Mox_Engine.h"
#include "Mox_PhoneWorker.h"

class Mox_Engine_1 : public Mox_Engine {
public:
    explicit Mox_Engine_1(Mox_Base* parent);

    // Answer (20) and hang up (19) go to the worker and return 0 at once;
    // a number to dial (23) is checked here and goes to the worker too.
    long cmd(long code, void* data) override;

protected:
    void StartThread() override;

private:
    long Dial(const WCHAR* text);

    Mox_PhoneWorker m_worker;
};
