#include "Mox_Phone.h"

#include <string>

#include "Mox_DialNumber.h"

Mox_Phone::Mox_Phone(Mox_Base* parent) : Mox_Device(parent) {
    m_lKind = MOX_KIND_PHONE;
}

long Mox_Phone::GetIMEI() {
    return DeviceTX(MOX_PHONE_IMEI, ReplyTimeout);
}

long Mox_Phone::GetModel() {
    return DeviceTX(MOX_PHONE_MODEL, ReplyTimeout);
}

long Mox_Phone::Hangup() {
    return DeviceTX(MOX_PHONE_HANGUP, ReplyTimeout);
}

long Mox_Phone::Answer() {
    return DeviceTX(MOX_PHONE_ANSWER, ReplyTimeout);
}

long Mox_Phone::GetGsmOperator() {
    return DeviceTX(MOX_PHONE_OPERATOR, ReplyTimeout);
}

long Mox_Phone::GetBattery() {
    return DeviceTX(MOX_PHONE_BATTERY, ReplyTimeout);
}

long Mox_Phone::GetSignal() {
    return DeviceTX(MOX_PHONE_SIGNAL, ReplyTimeout);
}

long Mox_Phone::GetRings() {
    return DeviceTX(MOX_PHONE_RINGS, ReplyTimeout);
}

long Mox_Phone::Dial(const char* number) {
    if (!number || !Mox_DialNumber::IsDiallable(number))
        return 0;
    std::string command = std::string("ATD") + number + ";\r";
    return DeviceTXText(MOX_PHONE_DIAL, command.c_str(), ReplyTimeout, DialReplyTimeout);
}
