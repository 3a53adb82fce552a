// A call placed from a screen: the number goes to the registry, and when
// the registry turns it down the user is told why.
#pragma once

#include <platform/types.h>

class Mox_Base;

class CNbDial {
public:
    // Sends MOX_CMD_DIAL with `number` to `registry`. A refusal (0: not a
    // number that can be dialled, -1: no phone) is said in a message box
    // owned by `owner`, on the calling (window) thread. The registry's answer.
    static long Call(Mox_Base* registry, HWND owner, const WCHAR* number);
};
