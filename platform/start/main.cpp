// The platform's main(): reads and applies the platform's options, then
// runs the program's own entry.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/host.h"
#include "platform/kernel.h"
#include "platform/start.h"
#include "platform/user.h"
#include "start/autostart.h"
#include "start/demo_player.h"
#include "start/options.h"

namespace {

std::string ProgramName(const char* path) {
    std::string name = path ? path : "vantor";
    size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string ProgramPath() {
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string("vantor") : program.string();
}

std::string ProgramFolder() {
    std::string program = ProgramPath();
    size_t slash = program.rfind('/');
    return slash == std::string::npos ? std::string(".") : program.substr(0, slash);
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

// Where the headless demo keeps its named screenshots: the folder the
// command line names, else a new one.
std::string ScreenshotFolder() {
    if (const char* folder = std::getenv("VANTOR_SCREENSHOTS"); folder && *folder) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        return folder;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "vantor-demo-XXXXXX").string();
    return mkdtemp(pattern.data()) ? pattern : std::string(".");
}

// The demo: the simulated phone in range, and the demo's address book
// unless the command line or VANTOR_CONTACTS names one.
void ApplyDemo(const platform::start::Options& options) {
    if (!options.settings.count("VANTOR_PHONES"))
        setenv("VANTOR_PHONES", "demo=sim", 1);
    if (!std::getenv("VANTOR_CONTACTS"))
        setenv("VANTOR_CONTACTS", (ProgramFolder() + "/themes/demo.vcf").c_str(), 1);
    setenv("VANTOR_DEMO", "1", 1);
}

// --autostart=on|off: the entry written or removed, said, and the end.
int ApplyAutostart(const platform::start::Options& options, const std::string& program) {
    std::string error;
    if (!platform::start::SetAutostart(options.autostart == "on", ProgramPath(), error)) {
        std::fprintf(stderr, "%s: --autostart: %s\n", program.c_str(), error.c_str());
        return 1;
    }
    std::printf("%s %s: %s\n", options.autostart == "on" ? "Wrote" : "Removed",
                "the autostart entry", platform::start::AutostartPath().c_str());
    return 0;
}

} // namespace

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
    for (const auto& [name, value] : options.settings)
        setenv(name.c_str(), value.c_str(), 1);
    if (!StartScreenshots(options, program))
        return 2;
    if (options.demo) {
        ApplyDemo(options);
        platform::start::StartDemoPlayer(ScreenshotFolder());
    }
    std::u16string commandLine =
        platform::start::ProgramCommandLine(options, std::getenv("VANTOR_CONNECT"));
    return WinMain(GetModuleHandleW(nullptr), nullptr, commandLine.data(), SW_SHOW);
}
