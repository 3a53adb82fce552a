// The list of phones that VANTOR_PHONES and the test interface take.
#include <gtest/gtest.h>

#include <platform/test/irda.h>

#include <filesystem>
#include <fstream>

#include "temp_dir.h"

using platform::test::ParsePhones;
using platform::test::PhoneEndpoint;
using platform::test::PhoneKind;

// Feeds phone lists as text to ParsePhones and SetPhones and checks the endpoints and error
// messages that come back. The first test walks valid entries one at a time; the second walks
// invalid ones, then mixes both in one list. The last test parses no text: it builds a small
// device directory and sysfs tree under a temporary root and checks how SerialDevicesIn picks,
// orders and names what it finds there.
TEST(IrdaPhoneList, ReadsEveryKindOfEntry) {
    struct Case {
        const char* entry;
        const char* name;
        PhoneKind kind;
        const char* target;
        unsigned baud;
        uint16_t port;
    };
    // The rows pin the defaults: 115200 baud when none is given, port 0 for anything but TCP, and
    // a name taken from the target when the entry has none. Names become single-byte text of at
    // most 22 bytes: ò turns into F2, each of the eight Greek letters into a question mark, the
    // control byte 01 is dropped, and a lone E9, not valid UTF-8, is kept.
    const Case cases[] = {
        {"Nokia=serial:/dev/ttyACM0", "Nokia", PhoneKind::Serial, "/dev/ttyACM0", 115200, 0},
        {"serial:/dev/ttyUSB1?baud=9600", "ttyUSB1", PhoneKind::Serial, "/dev/ttyUSB1", 9600, 0},
        {"Lab = tcp:127.0.0.1:7000", "Lab", PhoneKind::Tcp, "127.0.0.1", 115200, 7000},
        {"tcp:localhost:23", "localhost:23", PhoneKind::Tcp, "localhost", 115200, 23},
        {"tcp:[::1]:7000", "::1:7000", PhoneKind::Tcp, "::1", 115200, 7000},
        {"sim", "Simulated phone", PhoneKind::Sim, "", 115200, 0},
        {"Desk=sim", "Desk", PhoneKind::Sim, "", 115200, 0},
        {"The phone on my desk at home=sim", "The phone on my desk a", PhoneKind::Sim, "", 115200,
         0},
        {"Il telefono di Niccolò=sim", "Il telefono di Niccol\xF2", PhoneKind::Sim, "", 115200, 0},
        {"Ελληνικό=sim", "????????", PhoneKind::Sim, "", 115200, 0},
        {"Caf\xE9\x01 bar=sim", "Caf\xE9 bar", PhoneKind::Sim, "", 115200, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::string> errors;
        std::vector<PhoneEndpoint> list = ParsePhones(c.entry, &errors);
        ASSERT_EQ(list.size(), 1u) << c.entry;
        EXPECT_TRUE(errors.empty()) << c.entry;
        EXPECT_EQ(list[0].name, c.name) << c.entry;
        EXPECT_LE(list[0].name.size(), 22u);
        EXPECT_EQ(list[0].kind, c.kind) << c.entry;
        EXPECT_EQ(list[0].target, c.target) << c.entry;
        EXPECT_EQ(list[0].baud, c.baud) << c.entry;
        EXPECT_EQ(list[0].port, c.port) << c.entry;
    }
}

TEST(IrdaPhoneList, LeavesOutBadEntriesAndSaysWhy) {
    // Each entry breaks one rule, such as a path that is not absolute, an unknown option, an empty
    // host or name, or a port outside 1 to 65535 (0 and 70000).
    const char* bad[] = {"serial:dev/ttyACM0",
                         "serial:/dev/ttyACM0?baud=1234",
                         "serial:/dev/x?parity=e",
                         "tcp:host",
                         "tcp:host:0",
                         "tcp:host:70000",
                         "tcp::80",
                         "=sim",
                         "ftp:host",
                         "Phone=modem"};
    for (const char* entry : bad) {
        std::vector<std::string> errors;
        EXPECT_TRUE(ParsePhones(entry, &errors).empty()) << entry;
        ASSERT_EQ(errors.size(), 1u) << entry;
        EXPECT_NE(errors[0].find(entry), std::string::npos) << errors[0];
    }
    std::vector<std::string> errors;
    // Splitting at the semicolons also gives empty and blank pieces. These are skipped without an
    // error, so only "nonsense" is counted.
    std::vector<PhoneEndpoint> list = ParsePhones(" A=sim ;; nonsense ; B=tcp:h:1; ", &errors);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "A");
    EXPECT_EQ(list[1].name, "B");
    EXPECT_EQ(errors.size(), 1u);

    std::string error;
    // SetPhones is stricter than ParsePhones: one bad entry fails the call although "A=sim" is
    // good.
    EXPECT_FALSE(platform::test::SetPhones("A=sim;nonsense", &error));
    EXPECT_NE(error.find("nonsense"), std::string::npos);
}

namespace {

void WriteFile(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text << "\n";
}

void Link(const std::string& target, const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::filesystem::create_directory_symlink(target, path);
}

} // namespace

TEST(IrdaPhoneList, SerialDevicesAreNamedAfterTheirUsbProduct) {
    TempDir root;
    for (const char* device : {"ttyACM0", "ttyUSB0", "rfcomm0", "ttyS0", "tty1"})
        WriteFile(root.file("dev/") + device, "");
    std::string usb = root.file("sys/devices/usb1");
    WriteFile(usb + "/idVendor", "1d6b");
    WriteFile(usb + "/product", "xHCI Host Controller");
    WriteFile(usb + "/1-1/idVendor", "0421");
    WriteFile(usb + "/1-1/product", "Nokia 6310i");
    std::filesystem::create_directories(usb + "/1-1/1-1:1.0");
    // The vendor file marks this directory as the USB device, so the search for a name must end
    // here. Going on upwards would reach usb1 and its product.
    WriteFile(usb + "/1-2/idVendor", "067b"); // an adapter that names no product
    std::filesystem::create_directories(usb + "/1-2/1-2:1.0/ttyUSB0");
    // The two links enter the tree at different depths: the product directory is one level above
    // the first target and two above the second.
    Link(usb + "/1-1/1-1:1.0", root.file("sys/class/tty/ttyACM0/device"));
    Link(usb + "/1-2/1-2:1.0/ttyUSB0", root.file("sys/class/tty/ttyUSB0/device"));

    std::vector<PhoneEndpoint> found =
        platform::test::SerialDevicesIn(root.file("dev"), root.file("sys/class/tty"));
    // ttyS0 and tty1 are left out. The rest come in name order, and rfcomm0, which has no sysfs
    // entry, keeps its file name.
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].name, "rfcomm0");
    EXPECT_EQ(found[1].name, "Nokia 6310i");
    EXPECT_EQ(found[1].target, root.file("dev/ttyACM0"));
    EXPECT_EQ(found[1].kind, PhoneKind::Serial);
    EXPECT_EQ(found[2].name, "ttyUSB0") << "not the hub's name";
}
