#include "options.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace platform::start {
namespace {

constexpr size_t kPhoneNameLength = 22;

bool PositiveNumber(const std::string& text, bool integer) {
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    double value = std::strtod(text.c_str(), &end);
    if (*end || errno || !std::isfinite(value) || value <= 0)
        return false;
    return !integer || value == std::floor(value);
}

std::string CheckPhone(const std::string& entry) {
    size_t equals = entry.find('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == entry.size())
        return "--phone wants NAME=URI, got '" + entry + "'";
    if (equals > kPhoneNameLength)
        return "phone name longer than 22 characters: '" + entry.substr(0, equals) + "'";
    if (entry.find(';') != std::string::npos)
        return "a phone entry cannot hold ';': '" + entry + "'";
    std::string uri = entry.substr(equals + 1);
    if (uri != "sim" && uri.rfind("serial:", 0) != 0 && uri.rfind("tcp:", 0) != 0)
        return "unknown phone endpoint '" + uri + "' (serial:DEVICE, tcp:HOST:PORT or sim)";
    return "";
}

struct ValueOption {
    const char* name;
    const char* setting;
    // What is wrong with a value, said after the option's name; empty: nothing.
    std::string (*check)(const std::string&);
};

std::string CheckHost(const std::string& value) {
    return value == "sdl" || value == "headless" ? "" : "is sdl or headless, not '" + value + "'";
}

std::string CheckScale(const std::string& value) {
    return PositiveNumber(value, true) && std::atoi(value.c_str()) <= 8
               ? ""
               : "is a whole number from 1 to 8, not '" + value + "'";
}

std::string CheckTimeScale(const std::string& value) {
    return PositiveNumber(value, false) ? "" : "is a number above 0, not '" + value + "'";
}

std::string CheckPath(const std::string& value) {
    return value.empty() ? "needs a path" : "";
}

constexpr ValueOption kValueOptions[] = {
    {"--host", "VANTOR_HOST", CheckHost},
    {"--scale", "VANTOR_SCALE", CheckScale},
    {"--time-scale", "VANTOR_TIME_SCALE", CheckTimeScale},
    {"--contacts", "VANTOR_CONTACTS", CheckPath},
    {"--screenshots", "VANTOR_SCREENSHOTS", CheckPath},
};

// "--name=value" or "--name value"; false when `argument` is another option.
bool TakeValue(const std::vector<std::string>& arguments, size_t& i, const std::string& name,
               std::string& value, std::string& error) {
    const std::string& argument = arguments[i];
    if (argument.rfind(name + "=", 0) == 0) {
        value = argument.substr(name.size() + 1);
        return true;
    }
    if (argument != name)
        return false;
    if (i + 1 >= arguments.size()) {
        error = name + " needs a value";
        return true;
    }
    value = arguments[++i];
    return true;
}

bool ParseValueOption(const std::vector<std::string>& arguments, size_t& i, Options& options) {
    for (const ValueOption& option : kValueOptions) {
        std::string value;
        if (!TakeValue(arguments, i, option.name, value, options.error))
            continue;
        if (options.error.empty()) {
            std::string problem = option.check(value);
            if (!problem.empty())
                options.error = std::string(option.name) + " " + problem;
            else
                options.settings[option.setting] = value;
        }
        return true;
    }
    std::string value;
    if (!TakeValue(arguments, i, "--phone", value, options.error))
        return false;
    if (options.error.empty()) {
        options.error = CheckPhone(value);
        if (options.error.empty())
            options.phones.push_back(value);
    }
    return true;
}

// The program's own options: --connect and --hidden go on to its entry
// (--hidden also keeps the window hidden), --autostart is done here.
bool ParseProgramOption(const std::vector<std::string>& arguments, size_t& i, Options& options) {
    const std::string& argument = arguments[i];
    if (argument == "--connect" || argument == "--hidden") {
        if (argument == "--hidden")
            options.settings["VANTOR_HIDDEN"] = "1";
        options.program.push_back(argument);
        return true;
    }
    std::string value;
    if (!TakeValue(arguments, i, "--autostart", value, options.error))
        return false;
    if (options.error.empty() && value != "on" && value != "off")
        options.error = "--autostart is on or off, not '" + value + "'";
    else if (options.error.empty())
        options.autostart = value;
    return true;
}

} // namespace

Options ParseOptions(const std::vector<std::string>& arguments) {
    Options options;
    for (size_t i = 0; i < arguments.size() && options.error.empty(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h")
            options.help = true;
        else if (argument == "--version")
            options.version = true;
        else if (argument == "--demo")
            options.demo = true;
        else if (argument == "--debug")
            options.settings["VANTOR_DEBUG"] = "1";
        else if (!ParseProgramOption(arguments, i, options) &&
                 !ParseValueOption(arguments, i, options))
            options.error = "unknown option '" + argument + "'";
    }
    if (options.error.empty() && !options.phones.empty()) {
        std::string list;
        for (const std::string& phone : options.phones)
            list += (list.empty() ? "" : ";") + phone;
        options.settings["VANTOR_PHONES"] = list;
    }
    return options;
}

std::u16string ProgramCommandLine(const Options& options, const char* connectSetting) {
    std::vector<std::string> words = options.program;
    if (connectSetting && std::string(connectSetting) == "1" &&
        std::find(words.begin(), words.end(), "--connect") == words.end())
        words.push_back("--connect");
    std::u16string line;
    for (const std::string& word : words)
        line += (line.empty() ? u"" : u" ") + std::u16string(word.begin(), word.end());
    return line;
}

std::string Usage(const std::string& program) {
    return "Usage: " + program +
           " [OPTION]...\n"
           "A companion for a GSM phone that speaks AT commands.\n\n"
           "  --host=sdl|headless     a window (the default with a display) or no screen\n"
           "  --scale=N               screen pixels per handheld pixel in the window (1-8, default "
           "2)\n"
           "  --phone=NAME=URI        a phone in range; repeatable. URI: "
           "serial:/dev/ttyACM0[?baud=N],\n"
           "                          tcp:HOST:PORT or sim (the simulated phone)\n"
           "  --contacts=PATH         a vCard file or a folder of .vcf files\n"
           "  --time-scale=N          speed of the clock (50 makes 5 s pass in 100 ms)\n"
           "  --debug                 debug output on standard error\n"
           "  --screenshots=DIR       write the screen to DIR as 0001.png, 0002.png, ... each\n"
           "                          time it changes, numbered on after the shots there;\n"
           "                          the headless demo adds its named shots (1-home.png...)\n"
           "  --demo                  a simulated phone that rings after ten seconds\n"
           "  --connect               start the link at once, as the tray's Start does\n"
           "                          (also VANTOR_CONNECT=1)\n"
           "  --hidden                start with the window hidden where the desktop's\n"
           "                          panel has a tray\n"
           "  --autostart=on|off      start Vantor (connected, hidden) at login, or no more\n"
           "  --version               print the version and exit\n"
           "  --help                  print this help and exit\n\n"
           "Each option overrides the VANTOR_* variable of the same setting.\n"
           "With a tray in the desktop's panel, closing the window hides it; \"Exit\"\n"
           "in either tray ends Vantor.\n";
}

} // namespace platform::start
