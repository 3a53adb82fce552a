// The platform's main(): reads and applies the platform's options, then
// runs the program's own entry.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gdi/font.h"
#include "host/host.h"
#include "intl/translate.h"
#include "kernel/internal.h"
#include "platform/kernel.h"
#include "platform/start.h"
#include "platform/test/demo.h"
#include "platform/user.h"
#include "start/autostart.h"
#include "start/options.h"
#include "start/signals.h"

namespace {

platform::test::DemoStart g_demo = nullptr;

std::string ProgramName(const char* path) {
    std::string name = path ? path : "vantor";
    size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// The series of screenshots that --screenshots asks for starts before
// anything is drawn; false (and said) when its folder is no good.
bool StartScreenshots(const platform::start::Options& options, const std::string& program) {
    auto folder = options.settings.find("VANTOR_SCREENSHOTS");
    if (folder == options.settings.end())
        return true;
    std::string error;
    if (platform::host::RecordScreen(folder->second, error))
        return true;
    std::fprintf(stderr, "%s: --screenshots: %s\n", program.c_str(), error.c_str());
    return false;
}

// --autostart=on|off: the entry written or removed, said, and the end.
int ApplyAutostart(const platform::start::Options& options, const std::string& program) {
    std::string error;
    if (!platform::start::SetAutostart(options.autostart == "on", platform::ProgramPath(), error)) {
        std::fprintf(stderr, "%s: --autostart: %s\n", program.c_str(), error.c_str());
        return 1;
    }
    std::printf("%s the autostart entry: %s\n", options.autostart == "on" ? "Wrote" : "Removed",
                platform::start::AutostartPath().c_str());
    return 0;
}

} // namespace

void platform::test::SetDemo(DemoStart start) {
    g_demo = start;
}

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    platform::start::Options options = platform::start::ParseOptions(arguments);
    std::string program = ProgramName(argv[0]);
    if (!options.error.empty()) {
        std::fprintf(stderr, "%s: %s\n%s", program.c_str(), options.error.c_str(),
                     platform::start::Usage(program).c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(platform::start::Usage(program).c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("Vantor %s\n", VANTOR_VERSION);
        return 0;
    }
    if (!options.autostart.empty())
        return ApplyAutostart(options, program);
    platform::start::WatchEndSignals(GetCurrentThreadId());
    for (const auto& [name, value] : options.settings)
        setenv(name.c_str(), value.c_str(), 1);
    platform::intl::ChooseLanguage();
    if (!StartScreenshots(options, program))
        return 2;
    if (options.demo) {
        if (!g_demo) {
            std::fprintf(stderr, "%s: --demo: this program carries no demo\n", program.c_str());
            return 2;
        }
        g_demo(options.settings);
    }
    // The environment is final here: fontconfig, which reads it, starts
    // while the program loads its plug-ins.
    platform::gdi::StartFonts();
    std::u16string commandLine =
        platform::start::ProgramCommandLine(options, std::getenv("VANTOR_CONNECT"));
    return WinMain(GetModuleHandleW(nullptr), nullptr, commandLine.data(), SW_SHOW);
}
