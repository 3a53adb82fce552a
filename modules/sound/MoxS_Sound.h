// The sound feedback: a short wave file of the current theme for the stages
// of the phone link, an incoming call and taps on the user interface.
#pragma once

#include "Mox_Application.h"

class MoxS_Sound : public Mox_Application {
public:
    explicit MoxS_Sound(Mox_Base* parent);

    void Event(long code, void* data, Mox_Base* sender) override;

protected:
    void eSoundPlay(const WCHAR* fileName);
};
