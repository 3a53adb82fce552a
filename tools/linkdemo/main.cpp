// vantor-linkdemo: the phone link on its own, for a person to watch. It loads
// the real transport, Nokia driver and engine beside it, starts the link as
// the tray's "Start" does, and prints every event the registry delivers and
// every message box the link shows. Commands on standard input steer it as
// the notification bubble, the tray menu and a tap on a box's OK would.
//
//   VANTOR_PHONES="nokia=serial:/dev/pts/3" vantor-linkdemo [--time-scale X]
#include <platform/kernel.h>
#include <platform/test/irda.h>
#include <platform/test/kernel.h>
#include <platform/test/text.h>
#include <platform/test/user.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "Mox_Codes.h"
#include "Mox_Land.h"
#include "Mox_Loader.h"

namespace {

const char* const kUsage =
    "usage: vantor-linkdemo [--time-scale X] [--help]\n"
    "  --time-scale X  run the platform clock X times faster (overrides VANTOR_TIME_SCALE)\n"
    "The phones come from VANTOR_PHONES, as for Vantor itself.\n";
const char* const kCommands = "commands: answer | hangup | dial <number> | stop | start | "
                              "phones <list> | ok (dismiss a message box) | quit\n";

// Events and message boxes come from other threads; one line at a time.
std::mutex g_output;

const char* Meaning(long code) {
    switch (code) {
    case MOX_EVENT_ENGINE_STARTED:
        return "engine started";
    case MOX_EVENT_ENGINE_STOPPED:
        return "engine stopped";
    case MOX_EVENT_SEARCHING:
        return "searching";
    case MOX_EVENT_TRANSPORT_CREATING:
        return "transport socket";
    case MOX_EVENT_DISCOVERING:
        return "discovery";
    case MOX_EVENT_PHONE_IN_RANGE:
        return "phone in range";
    case MOX_EVENT_SIGNAL:
        return "signal";
    case MOX_EVENT_POWER_SOURCE:
        return "power source";
    case MOX_EVENT_BATTERY_LEVEL:
        return "battery level";
    case MOX_EVENT_REGISTRATION:
        return "registration";
    case MOX_EVENT_CALL_STATE:
        return "call state";
    case MOX_EVENT_CALLER:
        return "caller";
    case MOX_EVENT_OPERATOR:
        return "operator";
    case MOX_EVENT_CONNECTED:
        return "connected";
    case MOX_EVENT_DISCONNECTED:
        return "disconnected";
    case MOX_EVENT_STILL_CONNECTED:
        return "still connected";
    case MOX_EVENT_LINK_LOST:
        return "link lost";
    case MOX_EVENT_QUERY_REPLY:
        return "query reply";
    default:
        return "event";
    }
}

bool CarriesNumber(long code) {
    return code == MOX_EVENT_SIGNAL || code == MOX_EVENT_POWER_SOURCE ||
           code == MOX_EVENT_BATTERY_LEVEL;
}

bool CarriesText(long code) {
    return code == MOX_EVENT_PHONE_IN_RANGE ||
           (code >= MOX_EVENT_REGISTRATION && code <= MOX_EVENT_STILL_CONNECTED) ||
           code == MOX_EVENT_LINK_LOST || code == MOX_EVENT_OUTGOING_CALL ||
           code == MOX_EVENT_DIALLED || code == MOX_EVENT_QUERY_REPLY;
}

// Prints each event with the platform time at which it came.
class EventPrinter : public Mox_Base {
public:
    explicit EventPrinter(Mox_Base* parent) : Mox_Base(parent) {
        SetIdentity("LinkDemo", "1.0", MOX_KIND_FRAMEWORK);
    }

    void Event(long code, void* data, Mox_Base* sender) override {
        std::lock_guard guard(g_output);
        std::printf("%8lu ms  %5ld  %-16s", static_cast<unsigned long>(GetTickCount()), code,
                    Meaning(code));
        if (CarriesNumber(code))
            std::printf("  %ld", reinterpret_cast<long>(data));
        else if (CarriesText(code) && data)
            std::printf("  \"%s\"", static_cast<const char*>(data));
        if (sender)
            std::printf("  (%s)", sender->GetName());
        std::printf("\n");
        std::fflush(stdout);
    }
};

// Prints every message box once, when it comes up. The thread that shows a
// box waits in it until `ok` is typed.
class BoxWatcher {
public:
    BoxWatcher() : m_thread([this] { Run(); }) {}
    ~BoxWatcher() {
        m_stop = true;
        m_thread.join();
    }

    // Dismisses the oldest box that shows; false when none does.
    static bool DismissOldest() {
        auto boxes = platform::test::MessageBoxes();
        return !boxes.empty() && platform::test::DismissMessageBox(boxes.front().id);
    }

private:
    void Run() {
        while (!m_stop) {
            for (const auto& box : platform::test::MessageBoxes())
                if (m_seen.insert(box.id).second)
                    Print(box);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    static void Print(const platform::test::MessageBoxInfo& box) {
        std::lock_guard guard(g_output);
        std::printf("%8lu ms  message box      \"%s\": \"%s\"  (type ok to dismiss)\n",
                    static_cast<unsigned long>(GetTickCount()),
                    platform::Utf16ToUtf8(box.caption.c_str()).c_str(),
                    platform::Utf16ToUtf8(box.text.c_str()).c_str());
        std::fflush(stdout);
    }

    std::atomic<bool> m_stop{false};
    std::set<int> m_seen;
    std::thread m_thread;
};

Mox_Base* Load(Mox_Loader& loader, const char* library) {
    Mox_Base* object = loader.LoadModule(library, nullptr, Mox_Loader::ModeCreateAndRegister);
    if (!object)
        std::fprintf(stderr, "vantor-linkdemo: cannot load %s\n", library);
    return object;
}

struct Options {
    double timeScale = 0; // 0: as VANTOR_TIME_SCALE says
    bool help = false;
};

bool ParseScale(const std::string& text, double& scale) {
    char* end = nullptr;
    scale = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == '\0' && std::isfinite(scale) && scale > 0;
}

// False, with the reason on stderr, for an option it does not know or a
// value it cannot use.
bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            options.help = true;
        } else if (option == "--time-scale" || option.rfind("--time-scale=", 0) == 0) {
            std::string value;
            if (option.size() > 12)
                value = option.substr(13);
            else if (i + 1 < argc)
                value = argv[++i];
            else {
                std::fprintf(stderr, "vantor-linkdemo: --time-scale needs a value\n");
                return false;
            }
            if (!ParseScale(value, options.timeScale)) {
                std::fprintf(stderr,
                             "vantor-linkdemo: --time-scale needs a positive number, not \"%s\"\n",
                             value.c_str());
                return false;
            }
        } else {
            std::fprintf(stderr, "vantor-linkdemo: unknown option \"%s\"\n", option.c_str());
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (options.help) {
        std::fputs(kUsage, stdout);
        std::fputs(kCommands, stdout);
        return 0;
    }
    if (options.timeScale > 0)
        platform::test::SetTimeScale(options.timeScale);
    // The boxes are answered here, on the terminal; no window is needed.
    setenv("VANTOR_HOST", "headless", 0);

    static Mox_Land land;
    static EventPrinter printer(&land);
    printer.cmd(MOX_CMD_REGISTER, nullptr);
    Mox_Loader loader(&land);
    Mox_Base* transport = Load(loader, "libMoxE_Irda");
    Mox_Base* phone = Load(loader, "libMoxP_Nokia");
    Mox_Base* engine = Load(loader, "libMoxEngine");
    if (!transport || !phone || !engine)
        return 1;
    engine->Setup(6, transport);
    engine->Setup(7, phone);

    auto start = [&] {
        transport->cmd(1, nullptr);
        land.cmd(MOX_CMD_START, nullptr);
    };
    BoxWatcher boxes;
    std::fputs(kCommands, stderr);
    start();
    for (std::string line; std::getline(std::cin, line);) {
        if (line == "answer")
            land.cmd(MOX_CMD_ANSWER, nullptr);
        else if (line == "hangup")
            land.cmd(MOX_CMD_HANGUP, nullptr);
        else if (line.rfind("dial ", 0) == 0) {
            std::u16string number(line.begin() + 5, line.end());
            long result = land.cmd(MOX_CMD_DIAL, number.data());
            if (result != 1)
                std::fprintf(stderr, "vantor-linkdemo: %s\n",
                             result == 0 ? "not a number that can be dialled"
                                         : "no phone is connected");
        } else if (line == "stop")
            land.cmd(MOX_CMD_STOP, nullptr);
        else if (line == "start")
            start();
        else if (line == "ok") {
            if (!BoxWatcher::DismissOldest())
                std::fprintf(stderr, "vantor-linkdemo: no message box is showing\n");
        } else if (line.rfind("phones ", 0) == 0) {
            std::string error;
            if (!platform::test::SetPhones(line.substr(7), &error))
                std::fprintf(stderr, "vantor-linkdemo: %s\n", error.c_str());
        } else if (line == "quit")
            break;
        else if (!line.empty())
            std::fputs(kCommands, stderr);
    }
    land.cmd(MOX_CMD_STOP, nullptr);
    return 0;
}
