// The numbers that cross module boundaries: the event codes of the whole
// system and the commands the registry answers. Every module names them
// from here; the values are fixed, since separately built plug-ins rely on
// them. Beside each: what its data word carries and the thread it arrives
// on (an event is delivered on the thread that raises it). Event texts are
// valid only during the call.
#pragma once

// Event codes. Codes 20 to 24 go straight to the sound service and never
// pass through the registry.
enum Mox_EventCode : long {
    MOX_EVENT_ENGINE_STARTED = 0,     // null; engine thread, first thing
    MOX_EVENT_ENGINE_STOPPED = 1,     // null; engine thread, last thing
    MOX_EVENT_SEARCHING = 2,          // null; engine thread, before each search
    MOX_EVENT_TRANSPORT_CREATING = 3, // null; the thread of the transport's cmd(1)
    MOX_EVENT_DISCOVERING = 5,        // null; engine thread
    MOX_EVENT_PHONE_IN_RANGE = 6,     // text: the device name; engine thread
    MOX_EVENT_SIGNAL = 7,             // integer: signal x 5 (99 gives 495); receive thread
    MOX_EVENT_POWER_SOURCE = 8,       // integer: battery connection status; receive thread
    MOX_EVENT_BATTERY_LEVEL = 9,      // integer: charge level; receive thread
    MOX_EVENT_THEME_CHANGED = 10,     // the theme manager object; window thread
    MOX_EVENT_REGISTRATION = 11,      // text: registration state; receive thread
    // text: the ring type ("VOICE") on the receive thread; "X" when the
    // ringing stops, on the ring watch's thread or the engine's
    MOX_EVENT_CALL_STATE = 12,
    MOX_EVENT_CALLER = 13,          // text: the calling number; receive thread
    MOX_EVENT_OPERATOR = 14,        // text: operator name; receive thread
    MOX_EVENT_CONNECTED = 15,       // text: the phone's name; engine thread
    MOX_EVENT_DISCONNECTED = 16,    // text: the phone's name; engine thread
    MOX_EVENT_STILL_CONNECTED = 17, // text: the phone's name; engine thread, each poll
    MOX_EVENT_BROADCAST_TEXT = 18,  // text; raised by nothing in the system
    // The transport's link went away from the far side (the peer closed it,
    // the device was unplugged); data: the phone's name. Raised on the
    // transport's receive thread the moment it is seen.
    MOX_EVENT_LINK_LOST = 19,
    MOX_EVENT_TAP = 20,       // null; window thread, to the sound service
    MOX_EVENT_TAP_CLOSE = 21, // null; window thread, to the sound service
    MOX_EVENT_TAP_OPEN = 22,  // null; window thread, to the sound service
    MOX_EVENT_TAP_LEFT = 23,  // null; window thread, to the sound service
    MOX_EVENT_TAP_RIGHT = 24, // null; window thread, to the sound service
    // The ringing call was answered, from Vantor or on the handset itself:
    // it goes on until event 12 "X". Data null; raised by the phone driver on
    // the link's receive thread or on its call watch's thread.
    MOX_EVENT_CALL_ANSWERED = 25,
    // The call Vantor placed (`MOX_CMD_DIAL`): text, its state in one word as
    // the phone tells it: "DIALLING", "ALERTING", "ACTIVE", then one ending
    // word: "ENDED", "BUSY", "NO ANSWER", "NO CARRIER", "NO DIALTONE", "ERROR".
    // Raised by the phone driver on the engine worker's thread, the receive
    // thread or its call watch's thread.
    MOX_EVENT_OUTGOING_CALL = 26,
    // text: the number being dialled, raised once before the first 26.
    MOX_EVENT_DIALLED = 27,
    // A text message stored in the user's message folder: data a
    // `const Mox_Sms::Record*` (core/sms/Mox_SmsStore.h), raised only once
    // its file is written. The phone driver's message thread.
    MOX_EVENT_SMS_RECEIVED = 30,
    // A message sent or refused by the phone (`MOX_CMD_SEND_SMS`): data a
    // `const Mox_Sms::Record*` marked sent or failed; the engine worker's thread.
    MOX_EVENT_SMS_SENT = 31,
    // A message deleted from the phone (`MOX_CMD_DELETE_SMS`): data a
    // `const Mox_Sms::Record*`; the engine worker's thread.
    MOX_EVENT_SMS_DELETED = 32,
    MOX_EVENT_QUERY_REPLY = 12345, // text: a plain reply (model, ring count); receive thread
};

// Commands of the registry (`Mox_Land::cmd`). Start, stop, hang up and
// answer are passed on to the engine object with the same numbers.
enum Mox_LandCommand : long {
    MOX_CMD_NOTHING = 0,       // -> 0
    MOX_CMD_START = 1,         // passed on -> 1 (0 without an engine); window thread (tray)
    MOX_CMD_STOP = 2,          // passed on -> 1; window thread, until the engine has ended
    MOX_CMD_REGISTER = 3,      // Mox_Base* -> 1 stored, 0 refused; window thread, at start
    MOX_CMD_FIND_OBJECT = 6,   // narrow name -> the object or null; any thread
    MOX_CMD_OBJECT_TABLE = 12, // -> Mox_Base*[32], entry 0 the registry; any thread
    MOX_CMD_OBJECT_COUNT = 13, // -> entries used, the registry included; any thread
    MOX_CMD_HANGUP = 19,       // passed on -> 0 at once; the engine's worker sends it
    MOX_CMD_ANSWER = 20,       // passed on -> 0 at once; the engine's worker sends it
    // The calls and messages below are passed on to the engine, whose worker
    // talks to the phone; each answers at once: 1 queued, 0 refused (the data
    // is not valid), -1 no phone is connected. Window thread.
    MOX_CMD_DIAL = 23,       // const WCHAR*: a number as typed, or a tel:/callto: URI
    MOX_CMD_SEND_SMS = 24,   // const Mox_Sms::Outgoing* -> event 31 when done
    MOX_CMD_DELETE_SMS = 25, // const char*: a stored record's id -> event 32 when done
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
    // out (null when nobody has the number). The call notification asks it,
    // on the thread of event 13; a lookup in the cached contacts, read again
    // only when the source changed.
    MOX_CONTACTS_FIND_NAME = 21,
    // The call notification: 1 while a call rings that nobody answered or
    // rejected yet, else 0. The tray menus grey answer and reject by it.
    MOX_NOTIFY_RINGING = 22,
    // The messages application ("Messages"): a wide number in; it comes to
    // the front on that number's conversation (OPEN), or with an answer to
    // it begun (REPLY). Window thread; 1 done, 0 no number.
    MOX_MESSAGES_OPEN = 30,
    MOX_MESSAGES_REPLY = 31,
};
