// The serial devices that look like modems: USB modems (ttyACM), USB serial
// adapters (ttyUSB) and Bluetooth serial links (rfcomm).
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "irda/internal.h"

namespace platform::irda {
namespace {

const char* const kPrefixes[] = {"ttyACM", "ttyUSB", "rfcomm"};

bool LooksLikeModem(const std::string& name) {
    return std::any_of(std::begin(kPrefixes), std::end(kPrefixes),
                       [&](const char* prefix) { return name.rfind(prefix, 0) == 0; });
}

// "ttyACM3" as {"ttyACM", 3}; a name of another form gives no prefix.
std::pair<std::string, long> ModemNumber(const std::string& name) {
    for (const char* prefix : kPrefixes) {
        std::string digits = name.substr(std::min(name.size(), std::strlen(prefix)));
        if (name.rfind(prefix, 0) == 0 && !digits.empty() && digits.size() < 6 &&
            digits.find_first_not_of("0123456789") == std::string::npos)
            return {prefix, std::stol(digits)};
    }
    return {"", -1};
}

// The USB product name: the "product" of the first USB device (a folder
// with an "idVendor") above the tty's device, never that of a hub further up.
std::string ProductName(const std::string& ttyClass, const std::string& tty) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path dir = fs::canonical(fs::path(ttyClass) / tty / "device", error);
    for (int level = 0; !error && level < 4 && dir.has_parent_path(); ++level) {
        if (fs::exists(dir / "idVendor", error)) {
            std::ifstream product(dir / "product");
            std::string name;
            return product && std::getline(product, name) ? name : "";
        }
        dir = dir.parent_path();
    }
    return "";
}

} // namespace

std::vector<PhoneEndpoint> ScanSerialDevices() {
    return test::SerialDevicesIn("/dev", "/sys/class/tty");
}

std::string NextSerialName(const std::string& path) {
    namespace fs = std::filesystem;
    fs::path missing(path);
    auto [prefix, number] = ModemNumber(missing.filename().string());
    if (prefix.empty())
        return "";
    std::string next;
    long nextNumber = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(missing.parent_path(), error)) {
        auto [otherPrefix, other] = ModemNumber(entry.path().filename().string());
        if (otherPrefix == prefix && other > number && (next.empty() || other < nextNumber)) {
            next = entry.path().string();
            nextNumber = other;
        }
    }
    return next;
}

} // namespace platform::irda

namespace platform::test {

std::vector<PhoneEndpoint> SerialDevicesIn(const std::string& devices,
                                           const std::string& ttyClass) {
    using namespace irda;
    std::vector<PhoneEndpoint> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(devices, error)) {
        std::string name = entry.path().filename().string();
        if (!LooksLikeModem(name))
            continue;
        PhoneEndpoint device;
        device.kind = PhoneKind::Serial;
        device.target = entry.path().string();
        std::string product = ProductName(ttyClass, name);
        device.name = DeviceName(product.empty() ? name : product);
        found.push_back(std::move(device));
    }
    std::sort(found.begin(), found.end(),
              [](const PhoneEndpoint& a, const PhoneEndpoint& b) { return a.target < b.target; });
    return found;
}

} // namespace platform::test
