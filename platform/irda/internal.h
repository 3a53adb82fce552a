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
    // Whether the other end has closed the link or the device has gone.
    bool HungUp() const;

private:
    IoResult WaitFor(short events);

    const int fd_;
    const bool isSocket_;
    const int wake_;
    std::atomic<bool> interrupted_{false};
    std::mutex sending_;
};

enum class OpenError { None, Refused, TimedOut };
// How long a TCP phone may take to answer: briefly while discovering, so
// that a phone that is not there does not hold up the others.
enum class Patience { Probe, Connect };

// Opens a connection to the endpoint; null with `error` set, and `problem`
// saying why in the system's words, when it fails.
std::shared_ptr<Link> OpenLink(const Endpoint& endpoint, Patience patience, OpenError& error,
                               std::string& problem);
// Where the endpoint is reached, as VANTOR_PHONES writes it (without options).
std::string Uri(const PhoneEndpoint& where);

// ------------------------------------------------------------ kept connections
// Discovery reaches a serial or TCP phone by opening it, and keeps that
// connection for the connect that follows, so that a phone sees one
// connection per link and none while it is merely searched for. `owner`
// is the socket that discovers or connects.
using Owner = uintptr_t;
// Whether the endpoint can be reached now (sim: always). A kept connection
// that still holds answers without a new one. Each change of the reason an
// endpoint cannot be reached goes to the debug output.
bool Reach(const Endpoint& endpoint, Owner owner);
// The connection that discovery kept for the endpoint, if it still holds.
std::shared_ptr<Link> TakeKept(const Endpoint& endpoint);
// Closes the kept connections that `owner` made or reused...
void ReleaseKept(Owner owner);
// ... and those of every endpoint but `listed` (the last discovery's).
void ReleaseKeptExcept(const std::vector<Endpoint>& listed);

} // namespace platform::irda
