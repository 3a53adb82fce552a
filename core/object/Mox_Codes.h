// The numbers that cross module boundaries: the event codes of the whole
// system and the commands the registry answers. Every module names them
// from here; the values are fixed, since separately built plug-ins rely on
// them.
#pragma once

// Event codes. Codes 20 to 24 go straight to the sound service and never
// pass through the registry.
enum Mox_EventCode : long {
    MOX_EVENT_ENGINE_STARTED = 0,
    MOX_EVENT_ENGINE_STOPPED = 1,
    MOX_EVENT_SEARCHING = 2,
    MOX_EVENT_TRANSPORT_CREATING = 3,
    MOX_EVENT_DISCOVERING = 5,
    MOX_EVENT_PHONE_IN_RANGE = 6,
    MOX_EVENT_SIGNAL = 7,
    MOX_EVENT_POWER_SOURCE = 8,
    MOX_EVENT_BATTERY_LEVEL = 9,
    MOX_EVENT_THEME_CHANGED = 10,
    MOX_EVENT_REGISTRATION = 11,
    MOX_EVENT_CALL_STATE = 12,
    MOX_EVENT_CALLER = 13,
    MOX_EVENT_OPERATOR = 14,
    MOX_EVENT_CONNECTED = 15,
    MOX_EVENT_DISCONNECTED = 16,
    MOX_EVENT_STILL_CONNECTED = 17,
    MOX_EVENT_BROADCAST_TEXT = 18,
    // The transport's link went away from the far side (the peer closed it,
    // the device was unplugged); data: the phone's name. Raised on the
    // transport's receive thread the moment it is seen.
    MOX_EVENT_LINK_LOST = 19,
    MOX_EVENT_TAP = 20,
    MOX_EVENT_TAP_CLOSE = 21,
    MOX_EVENT_TAP_OPEN = 22,
    MOX_EVENT_TAP_LEFT = 23,
    MOX_EVENT_TAP_RIGHT = 24,
    // The ringing call was answered, from Vantor or on the handset itself:
    // it goes on until event 12 "X". Data null; raised by the phone driver on
    // the link's receive thread or on its call watch's thread.
    MOX_EVENT_CALL_ANSWERED = 25,
    MOX_EVENT_QUERY_REPLY = 12345,
};

// Commands of the registry (`Mox_Land::cmd`). Start, stop, hang up and
// answer are passed on to the engine object with the same numbers.
enum Mox_LandCommand : long {
    MOX_CMD_NOTHING = 0,
    MOX_CMD_START = 1,
    MOX_CMD_STOP = 2,
    MOX_CMD_REGISTER = 3,
    MOX_CMD_FIND_OBJECT = 6,
    MOX_CMD_OBJECT_TABLE = 12,
    MOX_CMD_OBJECT_COUNT = 13,
    MOX_CMD_HANGUP = 19,
    MOX_CMD_ANSWER = 20,
};

// Setup codes of the phone driver.
enum Mox_PhoneSetupCode : long {
    // The name of the phone found (8-bit text, copied), which the driver's
    // debug lines give. The engine sends it before it connects the phone.
    MOX_PHONE_SETUP_NAME = 8,
};

// Commands that one service answers for another.
enum Mox_ServiceCommand : long {
    // The contacts service: a wide number in, the owner's "<first> <last>"
    // out (null when nobody has the number). The call notification asks it.
    MOX_CONTACTS_FIND_NAME = 21,
    // The call notification: 1 while a call rings that nobody answered or
    // rejected yet, else 0. The tray menus grey answer and reject by it.
    MOX_NOTIFY_RINGING = 22,
};
