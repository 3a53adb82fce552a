// The phones configured: the list a test sets, else VANTOR_PHONES, else the
// serial devices that look like modems.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "irda/internal.h"

namespace platform::irda {
namespace {

const unsigned kBauds[] = {1200,  2400,   4800,   9600,   19200, 38400,
                           57600, 115200, 230400, 460800, 921600};

// IrCOMM parameters: service type (0) 9-wire, or 3-wire and 9-wire for a
// network link; then port type (1) serial.
const std::vector<uint8_t> kNineWire = {0x00, 0x01, 0x04, 0x01, 0x01, 0x01};
const char kLockFolder[] = "/run/lock";

const std::vector<uint8_t> kThreeAndNineWire = {0x00, 0x01, 0x06, 0x01, 0x01, 0x01};

struct Configuration {
    std::mutex lock;
    std::optional<std::vector<PhoneEndpoint>> testList;
    std::map<std::string, std::vector<uint8_t>> irComm;
    std::string warnedAbout;
    std::string lockFolder = kLockFolder;
};

Configuration& Config() {
    static Configuration* config = new Configuration; // lives until the process ends
    return *config;
}

std::string Trim(const std::string& text) {
    size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string::npos)
        return "";
    return text.substr(start, text.find_last_not_of(" \t\r\n") + 1 - start);
}

bool ParseNumber(const std::string& text, unsigned long max, unsigned long& value) {
    if (text.empty() || text.size() > 7 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::stoul(text);
    return value <= max;
}

bool ParseSerial(const std::string& rest, PhoneEndpoint& endpoint, std::string& problem) {
    size_t query = rest.find('?');
    endpoint.kind = PhoneKind::Serial;
    endpoint.target = rest.substr(0, query);
    if (endpoint.target.empty() || endpoint.target[0] != '/') {
        problem = "a serial device needs an absolute path";
        return false;
    }
    if (query == std::string::npos)
        return true;
    std::string option = rest.substr(query + 1);
    unsigned long baud = 0;
    if (option.rfind("baud=", 0) != 0) {
        problem = "unknown serial option '" + option + "' (baud=N is known)";
        return false;
    }
    bool known = ParseNumber(option.substr(5), 921600, baud);
    known = known && std::find(std::begin(kBauds), std::end(kBauds), baud) != std::end(kBauds);
    if (!known) {
        problem = "unsupported baud rate '" + option.substr(5) + "'";
        return false;
    }
    endpoint.baud = unsigned(baud);
    return true;
}

bool ParseTcp(const std::string& rest, PhoneEndpoint& endpoint, std::string& problem) {
    size_t colon = rest.rfind(':');
    unsigned long port = 0;
    endpoint.kind = PhoneKind::Tcp;
    endpoint.target = colon == std::string::npos ? "" : rest.substr(0, colon);
    if (endpoint.target.size() > 2 && endpoint.target.front() == '[' &&
        endpoint.target.back() == ']')
        endpoint.target = endpoint.target.substr(1, endpoint.target.size() - 2);
    if (endpoint.target.empty() || colon == std::string::npos ||
        !ParseNumber(rest.substr(colon + 1), 65535, port) || port == 0) {
        problem = "tcp needs HOST:PORT";
        return false;
    }
    endpoint.port = uint16_t(port);
    return true;
}

std::string DefaultName(const PhoneEndpoint& endpoint) {
    switch (endpoint.kind) {
    case PhoneKind::Serial:
        return endpoint.target.substr(endpoint.target.rfind('/') + 1);
    case PhoneKind::Tcp:
        return endpoint.target + ":" + std::to_string(endpoint.port);
    case PhoneKind::Sim:
        return "Simulated phone";
    }
    return "";
}

std::optional<PhoneEndpoint> ParseEntry(const std::string& entry, std::string& problem) {
    // "name=uri" or a bare uri; a uri's own '=' (an option) comes after its ':'.
    size_t equals = entry.find('=');
    std::string name;
    std::string uri = entry;
    if (equals != std::string::npos && entry.find_first_of(":?") > equals) {
        name = Trim(entry.substr(0, equals));
        uri = Trim(entry.substr(equals + 1));
        if (name.empty()) {
            problem = "empty name";
            return std::nullopt;
        }
    }
    PhoneEndpoint endpoint;
    bool ok = false;
    if (uri == "sim") {
        endpoint.kind = PhoneKind::Sim;
        ok = true;
    } else if (uri.rfind("serial:", 0) == 0) {
        ok = ParseSerial(uri.substr(7), endpoint, problem);
    } else if (uri.rfind("tcp:", 0) == 0) {
        ok = ParseTcp(uri.substr(4), endpoint, problem);
    } else {
        problem = "unknown kind of phone (serial:, tcp: or sim)";
    }
    if (!ok)
        return std::nullopt;
    endpoint.name = DeviceName(name.empty() ? DefaultName(endpoint) : name);
    return endpoint;
}

// The character at `i` and its length in bytes; a byte that starts no
// valid UTF-8 sequence stands for itself, as Latin-1.
std::pair<unsigned, size_t> NextCharacter(const std::string& text, size_t i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t extra = c >= 0xF0 && c <= 0xF4   ? 3
                   : c >= 0xE0 && c <= 0xEF ? 2
                   : c >= 0xC2 && c <= 0xDF ? 1
                                            : 0;
    if (extra == 0 || i + extra >= text.size())
        return {c, 1};
    unsigned code = c & (0x3Fu >> extra);
    for (size_t k = 1; k <= extra; ++k) {
        unsigned char next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80)
            return {c, 1};
        code = (code << 6) | (next & 0x3F);
    }
    return {code, extra + 1};
}

uint32_t Fnv1a(const std::string& text) {
    uint32_t hash = 2166136261u;
    for (unsigned char c : text)
        hash = (hash ^ c) * 16777619u;
    return hash;
}

// Identifiers follow the place a phone is reached at, so that a phone keeps
// its identifier from one discovery to the next.
void AssignIdentifiers(std::vector<Endpoint>& endpoints) {
    std::set<uint32_t> used;
    for (Endpoint& e : endpoints) {
        uint32_t id = Fnv1a(std::to_string(int(e.where.kind)) + e.where.target + ":" +
                            std::to_string(e.where.port));
        while (id == 0 || !used.insert(id).second)
            ++id;
        for (int i = 0; i < 4; ++i)
            e.id[size_t(i)] = uint8_t(id >> (8 * i));
    }
}

// A serial phone given by its device that is not there now is looked for
// under the next name of its kind; it keeps its identifier and its name.
void FollowMovedDevices(std::vector<Endpoint>& endpoints) {
    for (Endpoint& e : endpoints) {
        std::error_code error;
        if (e.where.kind != PhoneKind::Serial || std::filesystem::exists(e.where.target, error))
            continue;
        std::string next = NextSerialName(e.where.target);
        bool taken = std::any_of(endpoints.begin(), endpoints.end(),
                                 [&](const Endpoint& other) { return other.where.target == next; });
        if (!next.empty() && !taken)
            e.where.target = next;
    }
}

std::vector<PhoneEndpoint> FromEnvironment(Configuration& config) {
    const char* value = std::getenv("VANTOR_PHONES");
    if (!value || Trim(value).empty())
        return ScanSerialDevices();
    std::vector<std::string> errors;
    std::vector<PhoneEndpoint> list = test::ParsePhones(value, &errors);
    if (!errors.empty() && config.warnedAbout != value) {
        config.warnedAbout = value;
        for (const std::string& error : errors)
            std::fprintf(stderr, "vantor: VANTOR_PHONES: %s\n", error.c_str());
    }
    return list;
}

} // namespace

std::string DeviceName(const std::string& text) {
    std::string name;
    for (size_t i = 0; i < text.size() && name.size() < kMaxNameBytes;) {
        auto [code, length] = NextCharacter(text, i);
        i += length;
        if (code < 0x20 || (code >= 0x7F && code < 0xA0))
            continue; // control characters say nothing on a screen
        name += code <= 0xFF ? char(code) : '?';
    }
    return name;
}

std::vector<Endpoint> ConfiguredEndpoints() {
    Configuration& config = Config();
    std::lock_guard guard(config.lock);
    std::vector<PhoneEndpoint> list = config.testList ? *config.testList : FromEnvironment(config);
    std::vector<Endpoint> endpoints;
    for (PhoneEndpoint& where : list) {
        Endpoint e;
        auto custom = config.irComm.find(where.name);
        if (custom != config.irComm.end())
            e.irComm = custom->second;
        else
            e.irComm = where.kind == PhoneKind::Tcp ? kThreeAndNineWire : kNineWire;
        e.where = std::move(where);
        endpoints.push_back(std::move(e));
    }
    AssignIdentifiers(endpoints);
    FollowMovedDevices(endpoints);
    return endpoints;
}

std::string SerialLockFolder() {
    Configuration& config = Config();
    std::lock_guard guard(config.lock);
    return config.lockFolder;
}

std::optional<Endpoint> FindEndpoint(const DeviceId& id) {
    for (Endpoint& e : ConfiguredEndpoints()) {
        if (e.id == id)
            return e;
    }
    return std::nullopt;
}

} // namespace platform::irda

namespace platform::test {

std::vector<PhoneEndpoint> ParsePhones(const std::string& list, std::vector<std::string>* errors) {
    std::vector<PhoneEndpoint> endpoints;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = std::min(list.find(';', start), list.size());
        std::string entry = irda::Trim(list.substr(start, end - start));
        start = end + 1;
        if (entry.empty())
            continue;
        std::string problem;
        if (auto endpoint = irda::ParseEntry(entry, problem))
            endpoints.push_back(std::move(*endpoint));
        else if (errors)
            errors->push_back("'" + entry + "': " + problem);
    }
    return endpoints;
}

bool SetPhones(const std::string& list, std::string* error) {
    std::vector<std::string> errors;
    std::vector<PhoneEndpoint> endpoints = ParsePhones(list, &errors);
    if (!errors.empty()) {
        if (error)
            *error = errors.front();
        return false;
    }
    irda::Configuration& config = irda::Config();
    std::lock_guard guard(config.lock);
    config.testList = std::move(endpoints);
    return true;
}

void ResetPhones() {
    irda::Configuration& config = irda::Config();
    std::lock_guard guard(config.lock);
    config.testList.reset();
}

void SetSerialLockFolder(const std::string& folder) {
    irda::Configuration& config = irda::Config();
    std::lock_guard guard(config.lock);
    config.lockFolder = folder.empty() ? irda::kLockFolder : folder;
}

void SetIrCommParameters(const std::string& name, const std::vector<uint8_t>& octets) {
    irda::Configuration& config = irda::Config();
    std::lock_guard guard(config.lock);
    if (octets.empty())
        config.irComm.erase(name);
    else
        config.irComm[name] = octets;
}

} // namespace platform::test
