// The numeric pad: a picture of a keypad from the current theme over the
// application background. Taps have no effect.
#pragma once

#include "Mox_Application.h"

class MoxA_Num : public Mox_Application {
public:
    explicit MoxA_Num(Mox_Base* parent);

    void WndPaint(HDC& dc, RECT& rect) override;
    void FindTheButton(long x, long y, long contextGesture) override;
};
