// The demo, linked into the program beside the system: on --demo the
// simulated phone is in range, the demo's address book is read, a caller
// rings each simulated phone, and without a display the player plays the
// user's part. It reaches the platform only through its test interface.
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include <platform/test/demo.h>
#include <platform/test/irda.h>

#include "demo_caller.h"
#include "demo_player.h"

namespace demo {
namespace {

namespace fs = std::filesystem;

std::string ProgramFolder() {
    std::error_code error;
    fs::path program = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string(".") : program.parent_path().string();
}

// The simulated phone in range, and the demo's address book, unless the
// command line names phones or something names an address book.
void ApplySettings(const std::map<std::string, std::string>& settings) {
    if (!settings.count("VANTOR_PHONES"))
        setenv("VANTOR_PHONES", "demo=sim", 1);
    if (!std::getenv("VANTOR_CONTACTS"))
        setenv("VANTOR_CONTACTS", (ProgramFolder() + "/themes/demo.vcf").c_str(), 1);
}

// Where the player keeps its named screenshots: the folder the command line
// names, else a new one.
std::string ScreenshotFolder() {
    if (const char* folder = std::getenv("VANTOR_SCREENSHOTS"); folder && *folder) {
        std::error_code error;
        fs::create_directories(folder, error);
        return folder;
    }
    std::string pattern = (fs::temp_directory_path() / "vantor-demo-XXXXXX").string();
    return mkdtemp(pattern.data()) ? pattern : std::string(".");
}

void StartCallers() {
    const char* phones = std::getenv("VANTOR_PHONES");
    for (const auto& phone : platform::test::ParsePhones(phones ? phones : ""))
        if (phone.kind == platform::test::PhoneKind::Sim)
            StartDemoCaller(platform::test::SimulatedPhone(phone.name));
}

void Start(const std::map<std::string, std::string>& settings) {
    ApplySettings(settings);
    StartCallers();
    StartDemoPlayer(ScreenshotFolder());
}

[[maybe_unused]] const bool kGiven = (platform::test::SetDemo(Start), true);

} // namespace
} // namespace demo
