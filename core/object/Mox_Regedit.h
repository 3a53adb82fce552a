// The configuration store: fills Mox_Base::VantorCfg at start-up and keeps
// the one persistent setting, "WhenConnect", in the current user's registry.
#pragma once

#include "Mox_Driver.h"

class Mox_Regedit : public Mox_Driver {
public:
    explicit Mox_Regedit(Mox_Base* parent);

    long cmd(long code, void* data) override;

    // Sets the defaults and saves them. Returns 1.
    long ConfigMake();

protected:
    // Loads the record, making it when the stored value is missing. Returns 1.
    long ConfigLoad(long unused);
    // Writes "WhenConnect": 1 once the value went to the registry, 0 when a
    // key could not be opened or created.
    long ConfigSave(long unused);

private:
    static bool ReadWhenConnect(DWORD& value);
    static void SetTitle();
};
