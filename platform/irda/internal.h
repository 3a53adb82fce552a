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
// The folder of the serial ports' lock files.
std::string SerialLockFolder();
// Where a modem whose device `path` (/dev/ttyACM0) has gone came back: the
// first device of the same kind with a higher number (a device that comes
// back while its old name is still held gets the next); "" when none.
std::string NextSerialName(const std::string& path);
// The name a device shows: Latin-1, as the system reads its 8-bit texts
// (from UTF-8 where it is UTF-8; '?' for what Latin-1 lacks), without
// control characters, at most 22 characters.
std::string DeviceName(const std::string& text);

// ------------------------------------------------------------ problems
// Says on standard error why the phone at `place` cannot be reached (its
// place, the reason and the remedy), once for each change of the reason;
// `text` empty: it can be reached again.
void NoteProblem(const std::string& place, const std::string& text);
// The text the platform query answers: the problems of the last search, one
// a line, or that of the link in use; empty while a phone is reached.
void SetCurrentProblem(const std::string& text);
std::string CurrentProblem();
// The life of a phone's link, on the debug output: connected (reconnected
// after a loss), lost.
void NoteLinkUp(const std::string& name);
void NoteLinkLost(const std::string& name);
// Where a phone is, as its problems name it: the device, HOST:PORT, "sim".
std::string Place(const PhoneEndpoint& where);
// The problems, in the words said: a serial port that cannot be opened or
// set (an errno), a TCP phone that cannot be reached (an errno, or a
// resolver's text), a phone that takes commands and answers none, no phone
// to try at all.
std::string SerialProblem(const std::string& path, int error);
std::string TcpProblem(const std::string& place, int error, const char* resolver = nullptr);
std::string NoAnswerProblem(const PhoneEndpoint& where);
extern const char* const kNoPhoneProblem;

// ------------------------------------------------------------ reaching phones
enum class IoResult { Ok, PeerClosed, Broken, Interrupted };

// An open connection to a phone: owns its descriptor, which closes when the
// last user lets go of the link (a serial port is then free for others).
class Link {
public:
    Link(int fd, bool isSocket);
    ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // Waits (an interruption point) for at least one byte. Bytes come from
    // a buffer of the link's own, which one system call fills with all that
    // has arrived, so that small receives cost no call each.
    IoResult Receive(char* buffer, size_t size, size_t& received);
    // Sends the whole block; blocks of several threads do not interleave.
    IoResult Send(const char* data, size_t size);
    // Wakes every call waiting on this link, for good.
    void Interrupt();
    // Whether the other end has closed the link or the device has gone.
    bool HungUp() const;

    static constexpr size_t kBufferBytes = 4096;

private:
    IoResult WaitFor(short events);
    IoResult Fill();

    const int fd_;
    const bool isSocket_;
    const int wake_;
    std::atomic<bool> interrupted_{false};
    std::mutex sending_;
    std::mutex receiving_;
    std::array<char, kBufferBytes> buffered_{};
    size_t bufferedFrom_ = 0;
    size_t bufferedTo_ = 0;
    bool drained_ = true; // the last read took all there was: wait before the next
};

enum class OpenError { None, Refused, TimedOut };
// How long a TCP phone may take to answer: briefly while discovering, so
// that a phone that is not there does not hold up the others.
enum class Patience { Probe, Connect };

// Opens a connection to the endpoint; null with `error` set, and `problem`
// saying why (the place, the reason and the remedy), when it fails. A serial
// port is taken for this program alone (TIOCEXCL and flock): one that
// another program holds is "in use".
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
// Whether the endpoint can be reached now (sim: always); when not, `problem`
// says why, and each change of the reason is said (NoteProblem). A kept
// connection that still holds answers without a new one.
bool Reach(const Endpoint& endpoint, Owner owner, std::string& problem);
// The connection that discovery kept for the endpoint, if it still holds.
std::shared_ptr<Link> TakeKept(const Endpoint& endpoint);
// Closes the kept connections that `owner` made or reused...
void ReleaseKept(Owner owner);
// ... and those of every endpoint but `listed` (the last discovery's).
void ReleaseKeptExcept(const std::vector<Endpoint>& listed);

} // namespace platform::irda
