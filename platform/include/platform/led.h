// The notification LED driver: one LED (number 0), shown by the shell's
// indicator and, where VANTOR_LED names one, by a Linux LED.
#pragma once

#include "platform/types.h"

#define NLED_COUNT_INFO_ID 0
#define NLED_SUPPORTS_INFO_ID 1
#define NLED_SETTINGS_INFO_ID 2

#define LED_OFF 0
#define LED_ON 1
#define LED_BLINK 2

struct NLED_SETTINGS_INFO {
    UINT LedNum;
    INT OffOnBlink;      // LED_OFF, LED_ON or LED_BLINK
    LONG TotalCycleTime; // microseconds, for blinking
    LONG OnTime;
    LONG OffTime;
    INT MetaCycleOn;
    INT MetaCycleOff;
};

// With NLED_SETTINGS_INFO_ID and a NLED_SETTINGS_INFO: switches the LED.
// Blinking shows as on: neither the indicator nor a Linux LED blinks here.
// FALSE (ERROR_INVALID_PARAMETER) for another identifier, no settings, an
// LED other than 0 or an unknown state.
BOOL NLedSetDevice(UINT deviceId, void* input);
