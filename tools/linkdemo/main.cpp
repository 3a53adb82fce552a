// vantor-linkdemo: the phone link on its own, for a person to watch. It loads
// the real transport, Nokia driver and engine beside it, starts the link as
// the tray's "Start" does, and prints every event the registry delivers.
// Commands on standard input steer it as the notification bubble and the
// tray menu would.
//
//   VANTOR_PHONES="nokia=serial:/dev/pts/3" vantor-linkdemo [--time-scale X]
#include <platform/kernel.h>
#include <platform/test/irda.h>
#include <platform/test/kernel.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>

#include "Mox_Land.h"
#include "Mox_Loader.h"

namespace {

const char* const kHelp = "commands: answer | hangup | stop | start | phones <list> | quit\n";

const char* Meaning(long code) {
    switch (code) {
    case 0:
        return "engine started";
    case 1:
        return "engine stopped";
    case 2:
        return "searching";
    case 3:
        return "transport socket";
    case 5:
        return "discovery";
    case 6:
        return "phone in range";
    case 7:
        return "signal";
    case 8:
        return "power source";
    case 9:
        return "battery level";
    case 11:
        return "registration";
    case 12:
        return "call state";
    case 13:
        return "caller";
    case 14:
        return "operator";
    case 15:
        return "connected";
    case 16:
        return "disconnected";
    case 17:
        return "still connected";
    case 12345:
        return "query reply";
    default:
        return "event";
    }
}

bool CarriesNumber(long code) {
    return code == 7 || code == 8 || code == 9;
}

bool CarriesText(long code) {
    return code == 6 || (code >= 11 && code <= 17) || code == 12345;
}

// Prints each event with the platform time at which it came.
class EventPrinter : public Mox_Base {
public:
    explicit EventPrinter(Mox_Base* parent) : Mox_Base(parent) {
        SetIdentity("LinkDemo", "1.0", MOX_KIND_FRAMEWORK);
    }

    void Event(long code, void* data, Mox_Base* sender) override {
        std::lock_guard guard(m_lock);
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

private:
    std::mutex m_lock;
};

Mox_Base* Load(Mox_Loader& loader, const char* library) {
    Mox_Base* object = loader.LoadModule(library, nullptr, Mox_Loader::ModeCreateAndRegister);
    if (!object)
        std::fprintf(stderr, "vantor-linkdemo: cannot load %s\n", library);
    return object;
}

double TimeScale(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--time-scale")
            return std::atof(argv[i + 1]);
    return 1.0;
}

} // namespace

int main(int argc, char** argv) {
    double scale = TimeScale(argc, argv);
    if (scale <= 0) {
        std::fprintf(stderr, "usage: vantor-linkdemo [--time-scale X]\n");
        return 2;
    }
    platform::test::SetTimeScale(scale);

    static Mox_Land land;
    static EventPrinter printer(&land);
    printer.cmd(3, nullptr);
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
        land.cmd(1, nullptr);
    };
    std::fputs(kHelp, stderr);
    start();
    for (std::string line; std::getline(std::cin, line);) {
        if (line == "answer")
            land.cmd(20, nullptr);
        else if (line == "hangup")
            land.cmd(19, nullptr);
        else if (line == "stop")
            land.cmd(2, nullptr);
        else if (line == "start")
            start();
        else if (line.rfind("phones ", 0) == 0) {
            std::string error;
            if (!platform::test::SetPhones(line.substr(7), &error))
                std::fprintf(stderr, "vantor-linkdemo: %s\n", error.c_str());
        } else if (line == "quit")
            break;
        else if (!line.empty())
            std::fputs(kHelp, stderr);
    }
    land.cmd(2, nullptr);
    return 0;
}
