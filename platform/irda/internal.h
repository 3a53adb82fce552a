// What the parts of the infrared socket family share. Free of the C
// library's socket headers and of platform/irda.h, which cannot meet.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/test/irda.h"

namespace platform::irda {

using test::PhoneEndpoint;
using test::PhoneKind;
using DeviceId = std::array<uint8_t, 4>;

constexpr size_t kMaxNameBytes = 22;

struct Endpoint {
    PhoneEndpoint where;
    DeviceId id{};
    std::vector<uint8_t> irComm; // the IAS "Parameters" octets
};

// ------------------------------------------------------------ configuration
// The endpoints configured now (the test list, VANTOR_PHONES, or the serial
// devices found), each with its identifier, reachable or not.
std::vector<Endpoint> ConfiguredEndpoints();
std::optional<Endpoint> FindEndpoint(const DeviceId& id);
// The serial devices that look like modems, named after what sysfs says.
std::vector<PhoneEndpoint> ScanSerialDevices();
// The name a device shows: Latin-1, as the system reads its 8-bit texts
// (from UTF-8 where it is UTF-8; '?' for what Latin-1 lacks), without
// control characters, at most 22 characters.
std::string DeviceName(const std::string& text);

// ------------------------------------------------------------ reaching phones
// Whether the endpoint can be reached now (serial: the device exists, opens
// and is a terminal; tcp: a connection succeeds soon; sim: always).
bool Reachable(const Endpoint& endpoint);

enum class IoResult { Ok, PeerClosed, Broken, Interrupted };

// An open connection to a phone: owns its descriptor, which closes when the
// last user lets go of the link.
class Link {
public:
    Link(int fd, bool isSocket);
    ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // Waits (an interruption point) for at least one byte.
    IoResult Receive(char* buffer, size_t size, size_t& received);
    // Sends the whole block; blocks of several threads do not interleave.
    IoResult Send(const char* data, size_t size);
    // Wakes every call waiting on this link, for good.
    void Interrupt();

private:
    IoResult WaitFor(short events);

    const int fd_;
    const bool isSocket_;
    const int wake_;
    std::atomic<bool> interrupted_{false};
    std::mutex sending_;
};

enum class OpenError { None, Refused, TimedOut };

// Opens a connection to the endpoint; null with `error` set when it fails.
std::shared_ptr<Link> OpenLink(const Endpoint& endpoint, OpenError& error);

} // namespace platform::irda
