// The serial devices that look like modems: USB modems (ttyACM), USB serial
// adapters (ttyUSB) and Bluetooth serial links (rfcomm).
#include <algorithm>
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

// The USB product name: in the "product" file of the USB device, a few
// levels above the tty's device (interface, then device).
std::string ProductName(const std::string& tty) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path dir = fs::canonical(fs::path("/sys/class/tty") / tty / "device", error);
    for (int level = 0; !error && level < 4 && dir.has_parent_path(); ++level) {
        std::ifstream product(dir / "product");
        std::string name;
        if (product && std::getline(product, name) && !name.empty())
            return name;
        dir = dir.parent_path();
    }
    return "";
}

} // namespace

std::vector<PhoneEndpoint> ScanSerialDevices() {
    std::vector<PhoneEndpoint> devices;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev", error)) {
        std::string name = entry.path().filename().string();
        if (!LooksLikeModem(name))
            continue;
        PhoneEndpoint device;
        device.kind = PhoneKind::Serial;
        device.target = entry.path().string();
        std::string product = ProductName(name);
        device.name = DeviceName(product.empty() ? name : product);
        devices.push_back(std::move(device));
    }
    std::sort(devices.begin(), devices.end(),
              [](const PhoneEndpoint& a, const PhoneEndpoint& b) { return a.target < b.target; });
    return devices;
}

} // namespace platform::irda
