// The transport carrying the real Nokia driver's dialogue to the simulated
// phone: initialisation, the polled queries and an incoming call.
#include <gtest/gtest.h>

#include <platform/kernel.h>
#include <platform/test/irda.h>
#include <platform/test/kernel.h>
#include <simphone/Phone.h>

#include <algorithm>
#include <mutex>

#include "MoxE_Irda.h"
#include "MoxP_Nokia.h"

namespace {

// Events as "code:data", texts for the codes that carry one.
class Registry : public Mox_Base {
public:
    Registry() : Mox_Base(nullptr) {}
    void Event(long code, void* data, Mox_Base*) override {
        static const long kTexts[] = {6, 11, 12, 13, 14, 12345};
        bool text = std::find(std::begin(kTexts), std::end(kTexts), code) != std::end(kTexts);
        std::lock_guard guard(lock_);
        events_.push_back(std::to_string(code) + ":" +
                          (text ? std::string(static_cast<const char*>(data))
                                : std::to_string(reinterpret_cast<long>(data))));
    }
    bool Saw(const std::string& event) {
        std::lock_guard guard(lock_);
        return std::find(events_.begin(), events_.end(), event) != events_.end();
    }
    // Waits (platform time) until `event` was raised.
    bool WaitFor(const std::string& event, DWORD ms) {
        for (DWORD waited = 0; !Saw(event) && waited < ms; waited += 100)
            Sleep(100);
        return Saw(event);
    }

private:
    std::mutex lock_;
    std::vector<std::string> events_;
};

// The transport, waiting for its receive thread before it goes.
class Transport : public MoxE_Irda {
public:
    explicit Transport(Mox_Base* parent) : MoxE_Irda(parent) {}
    ~Transport() override {
        if (HANDLE thread = m_hThread) {
            WaitForSingleObject(thread, INFINITE);
            CloseHandle(thread);
        }
    }
};

} // namespace

TEST(IrdaNokiaLink, CarriesTheDriversDialogueToThePhone) {
    platform::test::SetTimeScale(50);
    ASSERT_TRUE(platform::test::SetPhones("Nokia=sim"));
    simphone::Phone& phone = platform::test::SimulatedPhone("Nokia");
    Registry registry;
    Transport irda(&registry);
    MoxP_Nokia nokia(&registry);
    ASSERT_EQ(irda.cmd(1, nullptr), 1);
    char name[52];
    ASSERT_EQ(irda.cmd(18, name), 1);
    nokia.SetCallback(&irda);
    irda.SetCallback(&nokia);

    size_t before = phone.Log().size(); // the phone keeps its log across tests
    ASSERT_EQ(nokia.cmd(1, nullptr), 1);
    EXPECT_TRUE(phone.WaitForCommand("AT+CMGL=0", 100000, before));
    std::vector<std::string> log = phone.Log();
    EXPECT_EQ(std::vector<std::string>(log.begin() + long(before), log.end()),
              (std::vector<std::string>{"ATZ", "ATE0", "AT+CNMI=2,1,2,0,0", "AT+CNMI=2,1,2,1,0",
                                        "AT+CRC=1", "AT+CREG=2", "AT+CLIP=1", "AT+COPS=3,0",
                                        "AT+CMGF=0", "AT+CPMS=\"SM\"", "AT+CMGL=0"}));
    EXPECT_GE(nokia.GetSignal(), 1);
    EXPECT_GE(nokia.GetBattery(), 1);
    EXPECT_GE(nokia.GetGsmOperator(), 1);
    EXPECT_TRUE(registry.WaitFor("7:90", 100000));
    EXPECT_TRUE(registry.WaitFor("8:0", 100000));
    EXPECT_TRUE(registry.WaitFor("9:80", 100000));
    EXPECT_TRUE(registry.WaitFor("14:I TIM", 100000));

    phone.MoveToCell("00C3", "1A2B");
    EXPECT_TRUE(registry.WaitFor("11:00C31A2B", 100000));
    phone.Ring("+391234567", 3);
    EXPECT_TRUE(registry.WaitFor("12:VOICE", 100000));
    EXPECT_TRUE(registry.WaitFor("13:+391234567", 100000));
    EXPECT_TRUE(registry.WaitFor("12:X", 500000)) << "the ring watch saw the caller give up";
    EXPECT_TRUE(phone.WaitForCommand("ATS1?", 0, before));

    EXPECT_EQ(nokia.cmd(2, nullptr), 1);
    EXPECT_EQ(irda.Write("AT\r", 3), 0) << "the driver's disconnect closed the socket";
    platform::test::ResetPhones();
}
