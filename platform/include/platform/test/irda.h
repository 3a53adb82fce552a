// Test interface of the infrared sockets: what tests may steer beyond the
// handheld API: the phones in range, their information base, and the
// simulated phones behind "sim" endpoints.
#pragma once

#include <simphone/Clock.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

namespace simphone {
class Phone;
}

namespace platform::test {

enum class PhoneKind { Serial, Tcp, Sim };

struct PhoneEndpoint {
    std::string name; // what discovery shows: at most 22 bytes
    PhoneKind kind = PhoneKind::Sim;
    std::string target;     // serial: the device path; tcp: the host; sim: empty
    unsigned baud = 115200; // serial
    uint16_t port = 0;      // tcp
};

// Reads a list as VANTOR_PHONES holds it. Entries with a problem are left
// out; each problem is added to `errors`.
std::vector<PhoneEndpoint> ParsePhones(const std::string& list,
                                       std::vector<std::string>* errors = nullptr);

// The serial devices that look like modems in the folder `devices` (/dev),
// named after the USB product that `ttyClass` (/sys/class/tty) tells, else
// after the device: the phones in range when none are configured.
std::vector<PhoneEndpoint> SerialDevicesIn(const std::string& devices, const std::string& ttyClass);

// From now on the phones configured are `list`, as if VANTOR_PHONES held it
// (an empty list: no phones at all, not the serial devices found). False,
// with the configuration unchanged, when an entry is malformed.
bool SetPhones(const std::string& list, std::string* error = nullptr);
// Back to VANTOR_PHONES, or to the serial devices found when it is not set.
void ResetPhones();

// The simulated phone of the "sim" endpoint named `name`: made on first
// use, it lives until the process ends and keeps its state across links.
simphone::Phone& SimulatedPhone(const std::string& name);
// The platform clock, for simulated phones that a test makes itself.
simphone::Clock PlatformClock();

// The folder where programs of the UUCP tradition (cu, minicom) leave the
// lock files of the serial ports they hold (/run/lock); empty: back to it.
void SetSerialLockFolder(const std::string& folder);

// The IrCOMM parameter list that endpoint `name` answers to the IAS query,
// instead of the one of its kind; empty: back to that one.
void SetIrCommParameters(const std::string& name, const std::vector<uint8_t>& octets);
// Whether 9-wire mode was set on the SOCKET `s`. (This header leaves out
// platform/irda.h so that the platform's own code, which also sees the C
// library's sockets, can include it.)
bool NineWireMode(UINT_PTR s);

} // namespace platform::test
