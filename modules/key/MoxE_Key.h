// The hardware keys: registers the up key as a hot key for a window and
// hands every key code it is given to each application screen.
#pragma once

#include <atomic>

#include <platform/user.h>

#include "Mox_Codes.h"
#include "Mox_Device.h"

// Setup codes and commands of the key module.
enum MoxE_KeyCode : long {
    MOX_KEY_SETUP_WINDOW = 4,
    MOX_KEY_POST = 17,
};

class MoxE_Key : public Mox_Device {
public:
    static constexpr int kHotKeyId = 0xC050;

    explicit MoxE_Key(Mox_Base* parent);

    long Setup(long code, void* data) override;
    long cmd(long code, void* data) override;
    long Open() override;
    long Close() override;

protected:
    void PostKey(long key);

    std::atomic<HWND> m_hWindow;
};
