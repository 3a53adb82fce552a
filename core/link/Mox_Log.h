// A device of the framework that modules may derive from; it adds nothing to
// Mox_Device and keeps its name, version and kind.
#pragma once

#include "Mox_Device.h"

class Mox_Log : public Mox_Device {
public:
    explicit Mox_Log(Mox_Base* parent);
    ~Mox_Log() override;
};
