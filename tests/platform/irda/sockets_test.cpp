// The infrared socket family over the three kinds of phone: discovery, the
// IAS query, connect, the AT dialogue, and closing under a blocked receive.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <platform/irda.h>
#include <platform/kernel.h>
#include <platform/test/irda.h>
#include <platform/test/kernel.h>
#include <simphone/Phone.h>
#include <simphone/PtyServer.h>
#include <simphone/TcpServer.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "temp_dir.h"

namespace {

struct Device {
    std::string name;
    std::array<BYTE, 4> id;
};

class IrdaSockets : public testing::Test {
protected:
    static void SetUpTestSuite() {
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
        EXPECT_EQ(data.wVersion, MAKEWORD(1, 1));
        platform::test::SetTimeScale(50);
    }
    void TearDown() override {
        for (SOCKET s : sockets_)
            closesocket(s);
        platform::test::ResetPhones();
    }

    void UsePhones(const std::string& list) {
        std::string error;
        ASSERT_TRUE(platform::test::SetPhones(list, &error)) << error;
    }

    SOCKET NewSocket() {
        SOCKET s = socket(AF_IRDA, SOCK_STREAM, 0);
        EXPECT_NE(s, INVALID_SOCKET);
        sockets_.push_back(s);
        return s;
    }

    std::vector<Device> Discover(SOCKET s, int bytes = 4 + 8 * int(sizeof(IRDA_DEVICE_INFO))) {
        std::vector<char> buffer(size_t(bytes), '\x55');
        int length = bytes;
        EXPECT_EQ(getsockopt(s, SOL_IRLMP, IRLMP_ENUMDEVICES, buffer.data(), &length), 0);
        EXPECT_LE(length, bytes);
        ULONG count;
        std::memcpy(&count, buffer.data(), sizeof count);
        std::vector<Device> devices;
        for (ULONG i = 0; i < count; ++i) {
            IRDA_DEVICE_INFO info{};
            size_t at = 4 + i * sizeof info;
            std::memcpy(&info, buffer.data() + at, std::min(sizeof info, size_t(bytes) - at));
            devices.push_back({std::string(info.irdaDeviceName, strnlen(info.irdaDeviceName, 22)),
                               {info.irdaDeviceID[0], info.irdaDeviceID[1], info.irdaDeviceID[2],
                                info.irdaDeviceID[3]}});
        }
        return devices;
    }

    int Connect(SOCKET s, const Device& device, const char* service = "IrDA:IrCOMM") {
        SOCKADDR_IRDA address{};
        address.irdaAddressFamily = AF_IRDA;
        std::memcpy(address.irdaDeviceID, device.id.data(), 4);
        std::strcpy(address.irdaServiceName, service);
        return connect(s, reinterpret_cast<SOCKADDR*>(&address), sizeof address);
    }

    // A socket connected to the only phone in range.
    SOCKET ConnectToOnlyPhone() {
        SOCKET s = NewSocket();
        std::vector<Device> devices = Discover(s);
        EXPECT_EQ(devices.size(), 1u);
        if (devices.empty())
            return s;
        EXPECT_EQ(Connect(s, devices[0]), 0) << WSAGetLastError();
        return s;
    }

    static void Send(SOCKET s, const std::string& text) {
        EXPECT_EQ(send(s, text.data(), int(text.size()), 0), int(text.size()));
    }

    // Receives until `until` has arrived; what came, or less when the link
    // ended. A phone that never sends it gets the socket closed after 10 s,
    // so that the test fails instead of waiting for good.
    static std::string ReceiveUntil(SOCKET s, const std::string& until) {
        std::mutex lock;
        std::condition_variable done;
        bool finished = false;
        std::thread watchdog([&] {
            std::unique_lock guard(lock);
            if (!done.wait_for(guard, std::chrono::seconds(10), [&] { return finished; }))
                closesocket(s);
        });
        std::string got;
        char buffer[256];
        while (got.find(until) == std::string::npos) {
            int n = recv(s, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            got.append(buffer, size_t(n));
        }
        {
            std::lock_guard guard(lock);
            finished = true;
        }
        done.notify_all();
        watchdog.join();
        return got;
    }

    static void ExpectDialogue(SOCKET s, simphone::Phone& phone) {
        struct Step {
            const char* command;
            const char* reply;
        };
        const Step steps[] = {
            {"ATZ", "ATZ\r\r\nOK\r\n"},
            {"ATE0", "ATE0\r\r\nOK\r\n"},
            {"AT+CRC=1", "\r\nOK\r\n"},
            {"AT+CLIP=1", "\r\nOK\r\n"},
            {"AT+CSQ", "\r\n+CSQ: 18,99\r\n\r\nOK\r\n"},
            {"AT+CBC", "\r\n+CBC: 0,80\r\n\r\nOK\r\n"},
            {"AT+COPS?", "\r\n+COPS: 0,0,\"I TIM\"\r\n\r\nOK\r\n"},
            {"AT+GMM", "\r\nNokia 6310i\r\n\r\nOK\r\n"},
            {"ATS1?", "\r\n000\r\n\r\nOK\r\n"},
        };
        size_t logged = phone.Log().size();
        for (const Step& step : steps) {
            Send(s, std::string(step.command) + "\r");
            EXPECT_EQ(ReceiveUntil(s, "OK\r\n"), step.reply) << step.command;
        }
        phone.Ring("+391234567", 1);
        EXPECT_EQ(ReceiveUntil(s, "145\r\n"),
                  "\r\n+CRING: VOICE\r\n\r\n+CLIP: \"+391234567\",145\r\n");
        EXPECT_EQ(phone.Log().size() - logged, std::size(steps));
    }

    std::vector<SOCKET> sockets_;
};

} // namespace

TEST_F(IrdaSockets, DiscoveryListsOnlyPhonesThatCanBeReached) {
    simphone::Phone phone(platform::test::PlatformClock());
    auto listener = std::make_unique<simphone::TcpServer>(phone);
    ASSERT_TRUE(listener->Listen("127.0.0.1", 0));
    std::string live = "tcp:127.0.0.1:" + std::to_string(listener->Port());
    simphone::Phone gone(platform::test::PlatformClock());
    auto closed = std::make_unique<simphone::TcpServer>(gone);
    ASSERT_TRUE(closed->Listen("127.0.0.1", 0));
    std::string dead = "tcp:127.0.0.1:" + std::to_string(closed->Port());
    closed.reset();

    UsePhones("Sim=sim;Dead=" + dead + ";Live=" + live + ";Absent=serial:/dev/no-such-modem");
    SOCKET s = NewSocket();
    std::vector<Device> devices = Discover(s);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].name, "Sim");
    EXPECT_EQ(devices[1].name, "Live");
    EXPECT_NE(devices[0].id, devices[1].id);
    EXPECT_EQ(Discover(s)[1].id, devices[1].id)
        << "identifiers stay from one discovery to the next";

    // The 32 bytes of the transport hold the count and the first device.
    std::vector<Device> first = Discover(s, 32);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].name, "Sim");
    int tooSmall = 3;
    char buffer[4];
    EXPECT_EQ(getsockopt(s, SOL_IRLMP, IRLMP_ENUMDEVICES, buffer, &tooSmall), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);

    UsePhones("Dead=" + dead);
    EXPECT_TRUE(Discover(s).empty());
}

TEST_F(IrdaSockets, EveryPhoneAnswersTheIrCommQuery) {
    UsePhones("Sim=sim;Custom=sim");
    platform::test::SetIrCommParameters("Custom", {0x01, 0x01, 0x01, 0x00, 0x01, 0x04});
    SOCKET s = NewSocket();
    std::vector<Device> devices = Discover(s);
    ASSERT_EQ(devices.size(), 2u);
    // The 136-byte record of the transport, read and written by offset.
    auto query = [&](const Device& device, const char* className, const char* attribute,
                     std::vector<BYTE>& octets) {
        char record[136] = {};
        std::memcpy(record + offsetof(IAS_QUERY, irdaDeviceID), device.id.data(), 4);
        std::strcpy(record + offsetof(IAS_QUERY, irdaClassName), className);
        std::strcpy(record + offsetof(IAS_QUERY, irdaAttribName), attribute);
        int length = sizeof record;
        EXPECT_EQ(getsockopt(s, SOL_IRLMP, IRLMP_IAS_QUERY, record, &length), 0);
        USHORT type;
        ULONG stored;
        std::memcpy(&type, record + offsetof(IAS_QUERY, irdaAttribType), sizeof type);
        std::memcpy(&stored, record + offsetof(IAS_QUERY, irdaAttribute.irdaAttribOctetSeq.Len),
                    sizeof stored);
        const char* first = record + offsetof(IAS_QUERY, irdaAttribute.irdaAttribOctetSeq.OctetSeq);
        octets.assign(first, first + std::min<ULONG>(stored, 4));
        return type;
    };
    std::vector<BYTE> octets;
    EXPECT_EQ(query(devices[0], "IrDA:IrCOMM", "Parameters", octets), IAS_ATTRIB_OCTETSEQ);
    EXPECT_EQ(octets, (std::vector<BYTE>{0x00, 0x01, 0x04, 0x01})) << "9-wire, cut to 4 octets";
    EXPECT_EQ(query(devices[1], "IrDA:IrCOMM", "Parameters", octets), IAS_ATTRIB_OCTETSEQ);
    EXPECT_EQ(octets, (std::vector<BYTE>{0x01, 0x01, 0x01, 0x00}));
    EXPECT_EQ(query(devices[0], "IrDA:IrCOMM", "Colour", octets), IAS_ATTRIB_NO_ATTRIB);
    EXPECT_EQ(query(devices[0], "IrLPT", "Parameters", octets), IAS_ATTRIB_NO_CLASS);
    platform::test::SetIrCommParameters("Custom", {});

    char record[136] = {};
    int length = sizeof record;
    std::strcpy(record + offsetof(IAS_QUERY, irdaClassName), "IrDA:IrCOMM");
    EXPECT_EQ(getsockopt(s, SOL_IRLMP, IRLMP_IAS_QUERY, record, &length), SOCKET_ERROR)
        << "nobody has identifier 0";

    int on = 1;
    EXPECT_FALSE(platform::test::NineWireMode(s));
    EXPECT_EQ(setsockopt(s, SOL_IRLMP, IRLMP_9WIRE_MODE, reinterpret_cast<char*>(&on), 4), 0);
    EXPECT_TRUE(platform::test::NineWireMode(s));
    EXPECT_EQ(setsockopt(s, SOL_IRLMP, 99, reinterpret_cast<char*>(&on), 4), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOPROTOOPT);
}

TEST_F(IrdaSockets, TalksToTheSimulatedPhoneInProcess) {
    static int runs = 0; // a fresh phone each run: a phone keeps its state
    std::string name = "Talker" + std::to_string(++runs);
    UsePhones(name + "=sim");
    SOCKET s = ConnectToOnlyPhone();
    ExpectDialogue(s, platform::test::SimulatedPhone(name));
    platform::test::SimulatedPhone(name).Drop();
    EXPECT_EQ(ReceiveUntil(s, "never"), "");
    char byte;
    EXPECT_EQ(recv(s, &byte, 1, 0), 0) << "a link the phone closed stays at its end";
    EXPECT_EQ(send(s, "AT\r", 3, 0), SOCKET_ERROR);
}

TEST_F(IrdaSockets, TalksToAPhoneOnATcpPort) {
    simphone::Phone phone(platform::test::PlatformClock());
    simphone::TcpServer server(phone);
    ASSERT_TRUE(server.Listen("127.0.0.1", 0));
    UsePhones("Net=tcp:127.0.0.1:" + std::to_string(server.Port()));
    SOCKET s = ConnectToOnlyPhone();
    ExpectDialogue(s, phone);
}

TEST_F(IrdaSockets, TalksToAPhoneOnASerialLine) {
    simphone::Phone phone(platform::test::PlatformClock());
    simphone::PtyServer pty(phone);
    ASSERT_TRUE(pty.Open());
    UsePhones("Cable=serial:" + pty.Path() + "?baud=115200");
    SOCKET s = ConnectToOnlyPhone();
    ExpectDialogue(s, phone);
}

TEST_F(IrdaSockets, ASerialPhoneThatGoesAwayComesBack) {
    TempDir dir;
    std::string path = dir.file("phone");
    simphone::Phone phone(platform::test::PlatformClock());
    auto pty = std::make_unique<simphone::PtyServer>(phone);
    ASSERT_TRUE(pty->Open());
    std::filesystem::create_symlink(pty->Path(), path);
    UsePhones("Cable=serial:" + path);
    SOCKET s = ConnectToOnlyPhone();
    Send(s, "AT\r");
    EXPECT_EQ(ReceiveUntil(s, "OK\r\n"), "AT\r\r\nOK\r\n");

    pty.reset(); // the cable is pulled
    char buffer[16];
    EXPECT_EQ(recv(s, buffer, sizeof buffer, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
    EXPECT_EQ(closesocket(s), 0);
    SOCKET probe = NewSocket();
    EXPECT_TRUE(Discover(probe).empty());

    pty = std::make_unique<simphone::PtyServer>(phone);
    ASSERT_TRUE(pty->Open());
    std::filesystem::remove(path);
    std::filesystem::create_symlink(pty->Path(), path);
    std::vector<Device> devices = Discover(probe);
    ASSERT_EQ(devices.size(), 1u);
    ASSERT_EQ(Connect(probe, devices[0]), 0);
    Send(probe, "AT\r");
    EXPECT_EQ(ReceiveUntil(probe, "OK\r\n"), "AT\r\r\nOK\r\n");
}

TEST_F(IrdaSockets, ConnectRefusesWhatIsNotThere) {
    UsePhones("Quiet=sim");
    SOCKET s = NewSocket();
    std::vector<Device> devices = Discover(s);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(Connect(s, devices[0], "IrDA:IrLPT"), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
    Device nobody{"", {1, 2, 3, 4}};
    EXPECT_EQ(Connect(s, nobody), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);
    char byte;
    EXPECT_EQ(recv(s, &byte, 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTCONN);
    EXPECT_EQ(Connect(s, devices[0]), 0);
    EXPECT_EQ(Connect(s, devices[0]), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEISCONN);
    EXPECT_EQ(socket(2, SOCK_STREAM, 0), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSAEAFNOSUPPORT);
}

TEST_F(IrdaSockets, ClosingWakesAReceiveBlockedOnAnotherThread) {
    UsePhones("Waiter=sim");
    SOCKET s = ConnectToOnlyPhone();
    std::atomic<int> result{1};
    std::atomic<int> error{0};
    std::thread receiver([&] {
        char buffer[8];
        result = recv(s, buffer, sizeof buffer, 0);
        error = WSAGetLastError();
    });
    Sleep(500);
    EXPECT_EQ(result.load(), 1) << "the phone says nothing, so the receive waits";
    EXPECT_EQ(closesocket(s), 0);
    receiver.join();
    EXPECT_TRUE(result == SOCKET_ERROR || result == 0) << result;
    if (result == SOCKET_ERROR) {
        EXPECT_EQ(error.load(), WSAEINTR);
    }
    simphone::Phone& phone = platform::test::SimulatedPhone("Waiter");
    for (int i = 0; i < 2000 && phone.Linked(); ++i)
        Sleep(50);
    EXPECT_FALSE(phone.Linked()) << "the phone saw the link close";
}

namespace {

struct Receiving {
    SOCKET s;
    std::atomic<bool> returned{false};
};

DWORD WINAPI ReceiveForever(LPVOID parameter) {
    auto* r = static_cast<Receiving*>(parameter);
    char buffer[8];
    recv(r->s, buffer, sizeof buffer, 0);
    r->returned = true;
    return 0;
}

} // namespace

TEST_F(IrdaSockets, AReceiveIsAPlaceWhereAThreadCanBeStopped) {
    UsePhones("Stopper=sim");
    Receiving r;
    r.s = ConnectToOnlyPhone();
    HANDLE thread = CreateThread(nullptr, 0, ReceiveForever, &r, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    Sleep(200);
    EXPECT_TRUE(TerminateThread(thread, 7));
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 7u);
    EXPECT_FALSE(r.returned) << "the thread unwound instead of returning from recv";
    CloseHandle(thread);
    Send(r.s, "AT\r");
    EXPECT_EQ(ReceiveUntil(r.s, "OK\r\n"), "AT\r\r\nOK\r\n") << "the socket still works";
}

TEST_F(IrdaSockets, ClosingTwiceFailsAndTouchesNoOtherDescriptor) {
    UsePhones("Twice=sim");
    SOCKET s = ConnectToOnlyPhone();
    ASSERT_EQ(closesocket(s), 0);
    // Descriptors opened now may well get the number the socket's link had.
    int pipes[8][2];
    for (auto& p : pipes)
        ASSERT_EQ(pipe(p), 0);
    EXPECT_EQ(closesocket(s), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    EXPECT_EQ(send(s, "AT\r", 3, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    for (auto& p : pipes) {
        EXPECT_EQ(write(p[1], "x", 1), 1);
        char c = 0;
        EXPECT_EQ(read(p[0], &c, 1), 1);
        EXPECT_EQ(c, 'x');
        close(p[0]);
        close(p[1]);
    }
    SOCKET next = NewSocket();
    EXPECT_NE(next, s) << "a socket value is never handed out twice";
}

TEST_F(IrdaSockets, TakesThePhonesFromVantorPhones) {
    setenv("VANTOR_PHONES", "FromEnvironment=sim;not a phone", 1);
    platform::test::ResetPhones();
    SOCKET s = NewSocket();
    std::vector<Device> devices = Discover(s);
    unsetenv("VANTOR_PHONES");
    ASSERT_EQ(devices.size(), 1u) << "the bad entry is left out";
    EXPECT_EQ(devices[0].name, "FromEnvironment");
}

namespace {

// Waits, on the platform clock, until `done` holds; false after `ms`.
template <typename F> bool WaitUntil(F done, DWORD ms = 20000) {
    for (DWORD start = GetTickCount(); !done(); Sleep(10)) {
        if (GetTickCount() - start > ms)
            return false;
    }
    return true;
}

} // namespace

// The transport's own sequence against a phone that counts its clients:
// discovery every second while searching, the IAS query, connect, a
// dialogue, the phone's drop, a new socket and the next link.
TEST_F(IrdaSockets, ATcpPhoneSeesOneConnectionPerLink) {
    for (auto others : {simphone::TcpServer::Others::TurnAway, simphone::TcpServer::Others::Wait}) {
        simphone::Phone phone(platform::test::PlatformClock());
        simphone::TcpServer server(phone, others);
        ASSERT_TRUE(server.Listen("127.0.0.1", 0));
        UsePhones("Counted=tcp:127.0.0.1:" + std::to_string(server.Port()));
        for (int link = 1; link <= 2; ++link) {
            SOCKET s = NewSocket();
            std::vector<Device> devices;
            for (int search = 0; search < 3; ++search)
                devices = Discover(s, 32);
            ASSERT_EQ(devices.size(), 1u);
            char record[136] = {};
            std::memcpy(record, devices[0].id.data(), 4);
            std::strcpy(record + offsetof(IAS_QUERY, irdaClassName), "IrDA:IrCOMM");
            std::strcpy(record + offsetof(IAS_QUERY, irdaAttribName), "Parameters");
            int length = sizeof record;
            EXPECT_EQ(getsockopt(s, SOL_IRLMP, IRLMP_IAS_QUERY, record, &length), 0);
            ASSERT_EQ(Connect(s, devices[0]), 0) << WSAGetLastError();
            Send(s, "AT\r");
            EXPECT_EQ(ReceiveUntil(s, "OK\r\n"), "AT\r\r\nOK\r\n") << "link " << link;
            EXPECT_EQ(server.Accepted(), link) << "link " << link;
            EXPECT_EQ(phone.Links(), link);
            phone.Drop();
            EXPECT_EQ(ReceiveUntil(s, "never"), "");
            EXPECT_EQ(closesocket(s), 0);
            sockets_.pop_back();
            ASSERT_TRUE(WaitUntil([&] { return !phone.Linked(); }));
        }
        EXPECT_EQ(server.TurnedAway(), 0);
    }
}

TEST_F(IrdaSockets, AConnectionKeptByDiscoveryGoesWhenItIsNotUsed) {
    simphone::Phone phone(platform::test::PlatformClock());
    simphone::TcpServer server(phone, simphone::TcpServer::Others::TurnAway);
    ASSERT_TRUE(server.Listen("127.0.0.1", 0));
    UsePhones("Kept=tcp:127.0.0.1:" + std::to_string(server.Port()));

    SOCKET s = NewSocket();
    ASSERT_EQ(Discover(s).size(), 1u);
    ASSERT_TRUE(WaitUntil([&] { return phone.Linked(); })) << "discovery reached the phone";
    EXPECT_EQ(closesocket(s), 0);
    sockets_.pop_back();
    EXPECT_TRUE(WaitUntil([&] { return !phone.Linked(); })) << "closing the socket let go";

    // The phone ends the kept connection before the connect comes: the
    // connect reaches it again instead of taking a dead connection.
    s = NewSocket();
    std::vector<Device> devices = Discover(s);
    ASSERT_EQ(devices.size(), 1u);
    ASSERT_TRUE(WaitUntil([&] { return phone.Linked(); }));
    phone.Drop();
    ASSERT_TRUE(WaitUntil([&] { return !phone.Linked(); }));
    ASSERT_EQ(Connect(s, devices[0]), 0) << WSAGetLastError();
    Send(s, "AT\r");
    EXPECT_EQ(ReceiveUntil(s, "OK\r\n"), "AT\r\r\nOK\r\n");
    EXPECT_EQ(server.Accepted(), 3);

    // A phone no longer listed is let go at the next discovery.
    SOCKET other = NewSocket();
    ASSERT_EQ(closesocket(s), 0);
    // This phone turns away a client while it serves one: the next
    // discovery waits until it has seen the last link end.
    ASSERT_TRUE(WaitUntil([&] { return !phone.Linked(); }));
    ASSERT_EQ(Discover(other).size(), 1u);
    ASSERT_TRUE(WaitUntil([&] { return phone.Linked(); }));
    UsePhones("Elsewhere=sim");
    EXPECT_EQ(Discover(other).size(), 1u);
    EXPECT_TRUE(WaitUntil([&] { return !phone.Linked(); }));
}

// Once the phone has closed its end, sends fail at once, even while no
// receive has read the end yet (a receive thread busy with what came before).
TEST_F(IrdaSockets, SendsFailOnceThePhoneClosedItsEnd) {
    enum class Way { Sim, Tcp, Pty };
    for (Way way : {Way::Sim, Way::Tcp, Way::Pty}) {
        static int runs = 0;
        std::string simName = "Closer" + std::to_string(++runs);
        simphone::Phone own(platform::test::PlatformClock());
        simphone::Phone& phone = way == Way::Sim ? platform::test::SimulatedPhone(simName) : own;
        simphone::TcpServer server(phone);
        simphone::PtyServer pty(phone);
        if (way == Way::Sim) {
            UsePhones(simName + "=sim");
        } else if (way == Way::Tcp) {
            ASSERT_TRUE(server.Listen("127.0.0.1", 0));
            UsePhones("Net=tcp:127.0.0.1:" + std::to_string(server.Port()));
        } else {
            ASSERT_TRUE(pty.Open());
            UsePhones("Cable=serial:" + pty.Path());
        }
        SOCKET s = ConnectToOnlyPhone();
        Send(s, "AT\r");
        EXPECT_EQ(ReceiveUntil(s, "OK\r\n"), "AT\r\r\nOK\r\n");
        phone.Drop();
        ASSERT_TRUE(WaitUntil([&] { return !phone.Linked(); }));
        EXPECT_EQ(send(s, "AT\r", 3, 0), SOCKET_ERROR) << int(way);
        EXPECT_EQ(WSAGetLastError(), WSAECONNRESET) << int(way);
        EXPECT_EQ(send(s, "AT\r", 3, 0), SOCKET_ERROR) << "and every send after it";
        char buffer[8];
        EXPECT_LE(recv(s, buffer, sizeof buffer, 0), 0);
    }
}
