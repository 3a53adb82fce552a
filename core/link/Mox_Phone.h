// The abstract phone that the connection engine drives: each operation
// sends one numbered command through DeviceTX; the concrete driver supplies
// the texts and parses the replies, which it reports as events.
#pragma once

#include "Mox_Device.h"

// Command numbers of the phone operations; a driver's table holds the text
// of each one at its number.
enum Mox_PhoneCommand : long {
    MOX_PHONE_SIGNAL = 10,
    MOX_PHONE_BATTERY = 11,
    MOX_PHONE_OPERATOR = 12,
    MOX_PHONE_MODEL = 13,
    MOX_PHONE_IMEI = 14,
    MOX_PHONE_RINGS = 15,
    MOX_PHONE_HANGUP = 20,
    MOX_PHONE_DIAL = 21, // its text is made for each number
    MOX_PHONE_ANSWER = 22,
};

class Mox_Phone : public Mox_Device {
public:
    // How long each operation waits for the previous reply, and then for its own.
    static constexpr long ReplyTimeout = 5000;
    // Some phones answer the dial only once the other side takes the call or
    // gives up: the dial waits that long for its reply.
    static constexpr long DialReplyTimeout = 60000;

    explicit Mox_Phone(Mox_Base* parent);

    // Each returns the bytes written (at least 1) or 0 when nothing was sent;
    // never the reply, which arrives later through the driver's parser.
    virtual long GetIMEI();
    virtual long GetModel();
    virtual long Hangup();
    virtual long Answer();
    virtual long GetGsmOperator();
    virtual long GetBattery();
    virtual long GetSignal();
    long GetRings();
    // A voice call to `number`, "ATD<number>;": only a number that
    // Mox_DialNumber::IsDiallable accepts is ever sent.
    virtual long Dial(const char* number);
};
