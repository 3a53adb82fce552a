// The list of phones that VANTOR_PHONES and the test interface take.
#include <gtest/gtest.h>

#include <platform/test/irda.h>

using platform::test::ParsePhones;
using platform::test::PhoneEndpoint;
using platform::test::PhoneKind;

TEST(IrdaPhoneList, ReadsEveryKindOfEntry) {
    struct Case {
        const char* entry;
        const char* name;
        PhoneKind kind;
        const char* target;
        unsigned baud;
        uint16_t port;
    };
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
    std::vector<PhoneEndpoint> list = ParsePhones(" A=sim ;; nonsense ; B=tcp:h:1; ", &errors);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "A");
    EXPECT_EQ(list[1].name, "B");
    EXPECT_EQ(errors.size(), 1u);

    std::string error;
    EXPECT_FALSE(platform::test::SetPhones("A=sim;nonsense", &error));
    EXPECT_NE(error.find("nonsense"), std::string::npos);
}
