// The loadable connection engine: the framework's engine with the one thing
// it leaves open, the creation of the thread that runs the cycle.
#pragma once

#include "Mox_Engine.h"

class Mox_Engine_1 : public Mox_Engine {
public:
    explicit Mox_Engine_1(Mox_Base* parent);

protected:
    void StartThread() override;
};
