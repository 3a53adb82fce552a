// The numeric pad: a keypad picture from the current theme over the
// application background. Its keys (placed by the theme's num.keys, or by
// the default theme's) enter a number shown above them, delete its last
// digit and dial it; a long press on 0 enters '+'. While it shows, the
// keyboard types the same: digits, '*', '#', '+', Backspace and Enter.
#pragma once

#include <string>

#include "Mox_Application.h"
#include "NumKeys.h"

class MoxA_Num : public Mox_Application {
public:
    // Characters the pad takes in one number; the phone dials at most 20
    // digits, and a longer number is refused when it is dialled.
    static constexpr size_t kMostCharacters = 32;

    explicit MoxA_Num(Mox_Base* parent);

    void ThemeSwitch(const WCHAR* theme) override;
    void WndPaint(HDC& dc, RECT& rect) override;
    void FindTheButton(long x, long y, long contextGesture) override;
    LRESULT WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    void LoadKeys();
    void Press(WCHAR key, bool held);
    bool TypeCharacter(WCHAR typed);
    void Type(WCHAR symbol);
    void Dial();
    void Sound(long code) const;
    void PaintNumber(HDC dc);
    void RepaintNumber();

    NumKeys m_keys;
    std::u16string m_number;
};
