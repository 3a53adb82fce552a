// The serial port as a desktop hands it out, and why no phone is reached:
// the reasons said on standard error and answered by IrdaGetLinkProblem, a
// port held by another program or closed to the user, a cable pulled and
// plugged in again under the next name.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <platform/irda.h>
#include <platform/kernel.h>
#include <platform/test/irda.h>
#include <platform/test/kernel.h>
#include <simphone/Phone.h>
#include <simphone/PtyServer.h>
#include <simphone/TcpServer.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

const char kUdevRemedy[] = "install the udev rule shipped with Vantor";

std::string LinkProblem() {
    int length = IrdaGetLinkProblem(nullptr, 0);
    std::u16string text(size_t(length) + 1, u'\0');
    EXPECT_EQ(IrdaGetLinkProblem(text.data(), length + 1), length);
    text.resize(size_t(length));
    return std::string(text.begin(), text.end()); // the texts here are ASCII
}

// Runs `job` in a child process as a user without rights to other users'
// files (root passes every permission and TIOCEXCL); its result comes back.
int AsOrdinaryUser(const std::function<int()>& job) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return -1;
    pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(2);
        int result = job();
        _exit(write(pipeFds[1], &result, sizeof result) == sizeof result ? 0 : 3);
    }
    close(pipeFds[1]);
    int result = -1;
    if (read(pipeFds[0], &result, sizeof result) != sizeof result)
        result = -1;
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return result;
}

class SerialPort : public testing::Test {
protected:
    static void SetUpTestSuite() {
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
    }
    void SetUp() override { platform::test::SetTimeScale(50); }
    void TearDown() override {
        for (SOCKET s : sockets_)
            closesocket(s);
        platform::test::ResetPhones();
        platform::test::SetTimeScale(1);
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
    // The phones in range, as discovery lists them.
    static std::vector<IRDA_DEVICE_INFO> Discover(SOCKET s) {
        char buffer[4 + 4 * sizeof(IRDA_DEVICE_INFO)] = {};
        int length = sizeof buffer;
        EXPECT_EQ(getsockopt(s, SOL_IRLMP, IRLMP_ENUMDEVICES, buffer, &length), 0);
        ULONG count = 0;
        std::memcpy(&count, buffer, sizeof count);
        std::vector<IRDA_DEVICE_INFO> devices(count);
        if (count > 0)
            std::memcpy(devices.data(), buffer + 4, count * sizeof(IRDA_DEVICE_INFO));
        return devices;
    }
    // How many phones `times` searches found, and what they said.
    std::pair<size_t, std::string> Searches(int times) {
        SOCKET s = NewSocket();
        testing::internal::CaptureStderr();
        size_t found = 0;
        for (int i = 0; i < times; ++i)
            found = Discover(s).size();
        return {found, testing::internal::GetCapturedStderr()};
    }
    static int Connect(SOCKET s, const IRDA_DEVICE_INFO& device) {
        SOCKADDR_IRDA address{};
        address.irdaAddressFamily = AF_IRDA;
        std::memcpy(address.irdaDeviceID, device.irdaDeviceID, 4);
        std::strcpy(address.irdaServiceName, "IrDA:IrCOMM");
        return connect(s, reinterpret_cast<SOCKADDR*>(&address), sizeof address);
    }
    SOCKET ConnectToOnlyPhone() {
        SOCKET s = NewSocket();
        std::vector<IRDA_DEVICE_INFO> devices = Discover(s);
        EXPECT_EQ(devices.size(), 1u);
        if (!devices.empty()) {
            EXPECT_EQ(Connect(s, devices[0]), 0) << WSAGetLastError();
        }
        return s;
    }
    static std::string Talk(SOCKET s, const std::string& command) {
        EXPECT_EQ(send(s, command.data(), int(command.size()), 0), int(command.size()));
        std::string got;
        char buffer[64];
        while (got.find("OK\r\n") == std::string::npos) {
            int n = recv(s, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            got.append(buffer, size_t(n));
        }
        return got;
    }

    std::vector<SOCKET> sockets_;
};

// Each reason once, however often the phone is searched for, the same text
// from the query; a phone reached clears it, and a reason that comes back
// is said again.
TEST_F(SerialPort, EachReasonIsSaidOnceAndAnsweredByTheQuery) {
    TempDir dir;
    std::string device = dir.file("ttyACM0");
    std::string closedPort;
    {
        simphone::Phone phone(platform::test::PlatformClock());
        simphone::TcpServer server(phone);
        ASSERT_TRUE(server.Listen("127.0.0.1", 0));
        closedPort = std::to_string(server.Port());
    }
    UsePhones("Usb=serial:" + device + ";Net=tcp:127.0.0.1:" + closedPort);
    const std::string missing =
        device + ": no such device; plug the phone in, or give its port with --phone";
    const std::string refused = "127.0.0.1:" + closedPort +
                                ": connection refused; start the phone's server on that port, "
                                "or give another with --phone";
    EXPECT_EQ(Searches(3),
              std::make_pair(size_t(0), "vantor: " + missing + "\nvantor: " + refused + "\n"));
    EXPECT_EQ(LinkProblem(), missing + "\n" + refused);

    std::ofstream(device) << "not a terminal";
    const std::string notSerial =
        device + ": not a serial device; give the phone's serial port with --phone";
    EXPECT_EQ(Searches(3), std::make_pair(size_t(0), "vantor: " + notSerial + "\n"));
    EXPECT_EQ(LinkProblem(), notSerial + "\n" + refused);

    simphone::Phone phone(platform::test::PlatformClock());
    auto pty = std::make_unique<simphone::PtyServer>(phone);
    ASSERT_TRUE(pty->Open());
    fs::remove(device);
    fs::create_symlink(pty->Path(), device);
    EXPECT_EQ(Searches(3), std::make_pair(size_t(1), std::string()));
    EXPECT_EQ(LinkProblem(), "");
    pty.reset(); // the cable is pulled
    fs::remove(device);
    for (int i = 0; i < 200 && phone.Linked(); ++i)
        Sleep(250);
    EXPECT_EQ(Searches(3), std::make_pair(size_t(0), "vantor: " + missing + "\n"));

    UsePhones("");
    const std::string nobody = "no phone found: no /dev/ttyACM*, /dev/ttyUSB* or /dev/rfcomm*, "
                               "and none given with --phone";
    EXPECT_EQ(Searches(3), std::make_pair(size_t(0), "vantor: " + nobody + "\n"));
    EXPECT_EQ(LinkProblem(), nobody);
}

// A phone that takes commands and answers none is said once, while the link
// stays; its first answer clears it.
TEST_F(SerialPort, APhoneThatNeverAnswersIsSaid) {
    simphone::Phone phone(platform::test::PlatformClock());
    simphone::PtyServer pty(phone);
    ASSERT_TRUE(pty.Open());
    UsePhones("Cable=serial:" + pty.Path());
    SOCKET s = ConnectToOnlyPhone();
    phone.SetSilent(true);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(send(s, "AT\r", 3, 0), 3);
        Sleep(2000);
    }
    std::string said = testing::internal::GetCapturedStderr();
    const std::string silent = pty.Path() + ": no answer to AT; switch the phone on, or give "
                                            "its modem's port with --phone";
    EXPECT_EQ(said, "vantor: " + silent + "\n");
    EXPECT_EQ(LinkProblem(), silent);
    phone.SetSilent(false);
    EXPECT_EQ(Talk(s, "AT\r"), "AT\r\r\nOK\r\n");
    EXPECT_EQ(LinkProblem(), "");
}

// Another program's lock (flock, or a lock file with its process id) makes
// the port "in use"; while Vantor has it, no other program may open it
// (TIOCEXCL) or lock it; closing gives it back.
TEST_F(SerialPort, APortIsOursAloneWhileItIsOpen) {
    simphone::Phone phone(platform::test::PlatformClock());
    simphone::PtyServer pty(phone);
    ASSERT_TRUE(pty.Open());
    const std::string path = pty.Path();
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    UsePhones("Cable=serial:" + path);

    int other = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    const std::string inUse =
        path + ": in use by another program; close it (for ModemManager, " + kUdevRemedy + ")";
    EXPECT_EQ(Searches(2), std::make_pair(size_t(0), "vantor: " + inUse + "\n"));
    EXPECT_EQ(LinkProblem(), inUse);
    close(other);
    TempDir locks;
    platform::test::SetSerialLockFolder(locks.path());
    const std::string lockFile = locks.file("LCK.." + fs::path(path).filename().string());
    std::ofstream(lockFile) << "      " << getppid() << "\n"; // cu holds it, say
    EXPECT_EQ(Searches(1).first, 0u);
    EXPECT_EQ(LinkProblem(), inUse);
    fs::remove(lockFile);
    platform::test::SetSerialLockFolder("");

    SOCKET s = ConnectToOnlyPhone();
    EXPECT_EQ(Talk(s, "AT\r"), "AT\r\r\nOK\r\n");
    other = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), -1);
    EXPECT_EQ(errno, EWOULDBLOCK);
    close(other);
    auto openError = [&] {
        int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        int error = fd < 0 ? errno : 0;
        if (fd >= 0)
            close(fd);
        return error;
    };
    EXPECT_EQ(AsOrdinaryUser(openError), EBUSY);

    ASSERT_EQ(closesocket(s), 0);
    sockets_.clear();
    EXPECT_EQ(AsOrdinaryUser(openError), 0);
    other = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0) << "closing gives the port back";
    close(other);
}

// A port the user may not open names the group that may, and the udev rule.
TEST_F(SerialPort, APortTheUserMayNotOpenSaysWhatToDo) {
    simphone::Phone phone(platform::test::PlatformClock());
    simphone::PtyServer pty(phone);
    ASSERT_TRUE(pty.Open());
    const std::string path = pty.TerminalPath();
    ASSERT_EQ(chmod(path.c_str(), geteuid() == 0 ? 0660 : 0), 0);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    group* owner = getgrgid(info.st_gid);
    std::string groupName = owner && info.st_gid != 0 ? owner->gr_name : "dialout";
    UsePhones("Cable=serial:" + path);
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    int found = AsOrdinaryUser([&] {
        SOCKET s = socket(AF_IRDA, SOCK_STREAM, 0);
        size_t count = Discover(s).size();
        std::string problem = LinkProblem();
        if (write(pipeFds[1], problem.data(), problem.size()) < 0)
            return -1;
        return int(count);
    });
    close(pipeFds[1]);
    char text[512] = {};
    ssize_t length = read(pipeFds[0], text, sizeof text - 1);
    close(pipeFds[0]);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(std::string(text, size_t(std::max<ssize_t>(length, 0))),
              path + ": permission denied; add yourself to the group '" + groupName +
                  "' (then log in again), or " + kUdevRemedy);
}

// The cable is pulled while a receive waits: it ends at once. The device
// comes back under the next name while the old one is still there for a
// moment, and the phone given by the old name is reached there. The debug
// output tells the link's life.
TEST_F(SerialPort, APulledCableEndsTheReceiveAndTheNextNameIsFollowed) {
    platform::test::SetTimeScale(1);
    setenv("VANTOR_DEBUG", "1", 1);
    testing::internal::CaptureStderr();
    TempDir dir;
    simphone::Phone phone(platform::test::PlatformClock());
    auto pty = std::make_unique<simphone::PtyServer>(phone);
    ASSERT_TRUE(pty->Open());
    fs::create_symlink(pty->Path(), dir.file("ttyACM0"));
    UsePhones("Cable=serial:" + dir.file("ttyACM0"));
    SOCKET s = ConnectToOnlyPhone();
    EXPECT_EQ(Talk(s, "AT\r"), "AT\r\r\nOK\r\n");

    std::atomic<DWORD> endedAt{0};
    std::atomic<int> result{1};
    std::thread receiver([&] {
        char buffer[16];
        result = recv(s, buffer, sizeof buffer, 0);
        endedAt = GetTickCount();
    });
    Sleep(50);
    DWORD pulledAt = GetTickCount();
    pty.reset();
    receiver.join();
    EXPECT_EQ(result, SOCKET_ERROR);
    EXPECT_LT(endedAt - pulledAt, 500u) << "the receive ends with the cable";
    EXPECT_EQ(send(s, "AT\r", 3, 0), SOCKET_ERROR);

    pty = std::make_unique<simphone::PtyServer>(phone);
    ASSERT_TRUE(pty->Open());
    fs::remove(dir.file("ttyACM0"));
    fs::create_symlink(pty->Path(), dir.file("ttyACM1"));
    SOCKET again = ConnectToOnlyPhone();
    EXPECT_EQ(Talk(again, "AT\r"), "AT\r\r\nOK\r\n");
    unsetenv("VANTOR_DEBUG");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vantor: Cable: connected\nvantor: Cable: link lost\nvantor: Cable: reconnected\n");
}

} // namespace
