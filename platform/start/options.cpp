#include "options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "platform/test/text.h"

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

std::string CheckHost(const std::string& value) {
    return value == "sdl" || value == "headless" ? "" : "is sdl or headless, not '" + value + "'";
}

std::string CheckScale(const std::string& value) {
    return value == "auto" || (PositiveNumber(value, true) && std::atoi(value.c_str()) <= 8)
               ? ""
               : "is auto or a whole number from 1 to 8, not '" + value + "'";
}

std::string CheckTimeScale(const std::string& value) {
    return PositiveNumber(value, false) ? "" : "is a number above 0, not '" + value + "'";
}

std::string CheckPath(const std::string& value) {
    return value.empty() ? "needs a path" : "";
}

// Books are listed in one variable, separated by ':' as PATH is.
std::string CheckBook(const std::string& value) {
    if (value.find(':') != std::string::npos)
        return "cannot name a path holding ':', got '" + value + "'";
    return CheckPath(value);
}

std::string CheckRegion(const std::string& value) {
    const bool letters = value.size() == 2 && std::isalpha(static_cast<unsigned char>(value[0])) &&
                         std::isalpha(static_cast<unsigned char>(value[1]));
    return letters ? "" : "wants a two-letter country code (IT, DE, US...), not '" + value + "'";
}

std::string CheckMatch(const std::string& value) {
    return value == "exact" || value == "number" ? "" : "is exact or number, not '" + value + "'";
}

// Given again, --contacts adds a book.
std::string AddBook(Options& options, const std::string& path) {
    std::string problem = CheckBook(path);
    if (!problem.empty())
        return "--contacts " + problem;
    std::string& books = options.settings["VANTOR_CONTACTS"];
    books += (books.empty() ? "" : ":") + path;
    return "";
}

std::string AddPhone(Options& options, const std::string& entry) {
    std::string error = CheckPhone(entry);
    if (error.empty())
        options.phones.push_back(entry);
    return error;
}

std::string SetDemo(Options& options, const std::string&) {
    options.demo = true;
    return "";
}

// --connect and --hidden go on to the program's entry; --hidden also keeps
// the window hidden.
std::string SetConnect(Options& options, const std::string&) {
    options.program.push_back("--connect");
    return "";
}

std::string SetHidden(Options& options, const std::string&) {
    options.settings["VANTOR_HIDDEN"] = "1";
    options.program.push_back("--hidden");
    return "";
}

std::string SetAutostart(Options& options, const std::string& value) {
    if (value != "on" && value != "off")
        return "--autostart is on or off, not '" + value + "'";
    options.autostart = value;
    return "";
}

std::string SetCall(Options& options, const std::string& value) {
    if (!options.call.empty())
        return "only one number is dialled at a time: '" + options.call + "' and '" + value + "'";
    if (value.empty())
        return "--call needs a number";
    options.call = value;
    return "";
}

// The links the desktop hands over when one is opened: "tel:..." and
// "callto:...", in any case.
bool IsCallLink(const std::string& argument) {
    auto starts = [&](const std::string& scheme) {
        if (argument.size() < scheme.size())
            return false;
        for (size_t i = 0; i < scheme.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(argument[i])) != scheme[i])
                return false;
        return true;
    };
    return starts("tel:") || starts("callto:");
}

std::string SetVersion(Options& options, const std::string&) {
    options.version = true;
    return "";
}

std::string SetHelp(Options& options, const std::string&) {
    options.help = true;
    return "";
}

// Every option, in the order the help shows them: adding one is adding a row.
struct Option {
    const char* name;
    const char* value; // how the help names its value; null: the option takes none
    const char* help;  // a line break starts a further line of the help
    // The setting it sets: to its value, or to "1" for an option without one.
    const char* setting;
    // What is wrong with a value, said after the option's name; empty: nothing.
    std::string (*check)(const std::string&);
    // For an option that sets no setting: what it does; the error it finds.
    std::string (*apply)(Options&, const std::string&);
};

constexpr Option kOptions[] = {
    {"--host", "sdl|headless", "a window (the default with a display) or no screen", "VANTOR_HOST",
     CheckHost, nullptr},
    {"--scale", "auto|N",
     "first window size: N screen pixels a handheld pixel\n"
     "(1-8) or auto, the default: the largest whose window\n"
     "fits 85 % of the display's height; the window resizes",
     "VANTOR_SCALE", CheckScale, nullptr},
    {"--phone", "NAME=URI",
     "a phone in range; repeatable. URI: serial:/dev/ttyACM0[?baud=N],\n"
     "tcp:HOST:PORT or sim (the simulated phone)",
     nullptr, nullptr, AddPhone},
    {"--contacts", "PATH",
     "an address book: a vCard file or a folder of .vcf files\n"
     "(sub-folders too, as vdirsyncer keeps them); repeatable",
     nullptr, nullptr, AddBook},
    {"--region", "CC",
     "the home country (IT, DE...) in which numbers written\n"
     "without their country code are read; default: the\n"
     "locale's (LC_ALL, LC_TELEPHONE, LANG)",
     "VANTOR_REGION", CheckRegion, nullptr},
    {"--match", "exact|number",
     "exact: callers match only numbers written exactly as they\ncome; number (the default): "
     "numbers compare as numbers",
     "VANTOR_MATCH", CheckMatch, nullptr},
    {"--time-scale", "N", "speed of the clock (50 makes 5 s pass in 100 ms)", "VANTOR_TIME_SCALE",
     CheckTimeScale, nullptr},
    {"--debug", nullptr, "debug output on standard error", "VANTOR_DEBUG", nullptr, nullptr},
    {"--screenshots", "DIR",
     "write the screen to DIR as 0001.png, 0002.png, ... each\n"
     "time it changes, numbered on after the shots there;\n"
     "the headless demo adds its named shots (1-home.png...)",
     "VANTOR_SCREENSHOTS", CheckPath, nullptr},
    {"--demo", nullptr, "a simulated phone that rings after ten seconds", nullptr, nullptr,
     SetDemo},
    {"--connect", nullptr,
     "start the link at once, as the tray's Start does\n(also VANTOR_CONNECT=1)", nullptr, nullptr,
     SetConnect},
    {"--hidden", nullptr, "start with the window hidden where the desktop's\npanel has a tray",
     nullptr, nullptr, SetHidden},
    {"--autostart", "on|off", "start Vantor (connected, hidden) at login, or no more", nullptr,
     nullptr, SetAutostart},
    {"--call", "NUMBER",
     "dial NUMBER (or a tel: or callto: link, which may\n"
     "also be given alone) through the running Vantor;\n"
     "with none running, this start connects and dials",
     nullptr, nullptr, SetCall},
    {"--version", nullptr, "print the version and exit", nullptr, nullptr, SetVersion},
    {"--help", nullptr, "print this help and exit", nullptr, nullptr, SetHelp},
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

// Applies `option` when `argument`, at arguments[i], is it; false when it is
// another one.
bool ParseOption(const Option& option, const std::string& argument,
                 const std::vector<std::string>& arguments, size_t& i, Options& options) {
    std::string value;
    if (!option.value) {
        if (argument != option.name)
            return false;
    } else if (!TakeValue(arguments, i, option.name, value, options.error)) {
        return false;
    } else if (!options.error.empty()) {
        return true;
    }
    if (option.apply) {
        options.error = option.apply(options, value);
        return true;
    }
    std::string problem = option.check ? option.check(value) : "";
    if (!problem.empty())
        options.error = std::string(option.name) + " " + problem;
    else
        options.settings[option.setting] = option.value ? value : "1";
    return true;
}

} // namespace

Options ParseOptions(const std::vector<std::string>& arguments) {
    Options options;
    for (size_t i = 0; i < arguments.size() && options.error.empty(); ++i) {
        // "-h" is the one short spelling.
        const std::string argument = arguments[i] == "-h" ? "--help" : arguments[i];
        bool known = false;
        for (const Option& option : kOptions)
            if ((known = ParseOption(option, argument, arguments, i, options)))
                break;
        if (!known && IsCallLink(argument))
            options.error = SetCall(options, argument);
        else if (!known)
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
    if (!options.call.empty())
        line += (line.empty() ? u"--call " : u" --call ") + platform::Utf8ToUtf16(options.call);
    return line;
}

std::string Usage(const std::string& program) {
    constexpr size_t kHelpColumn = 26;
    std::string usage = "Usage: " + program +
                        " [OPTION]... [tel:NUMBER|callto:NUMBER]\n"
                        "A companion for a GSM phone that speaks AT commands.\n\n";
    for (const Option& option : kOptions) {
        std::string left = std::string("  ") + option.name;
        if (option.value)
            left += std::string("=") + option.value;
        left.resize(std::max(left.size() + 1, kHelpColumn), ' ');
        for (char c : std::string(option.help)) {
            left += c;
            if (c == '\n')
                left += std::string(kHelpColumn, ' ');
        }
        usage += left + "\n";
    }
    return usage + "\nEach option overrides the VANTOR_* variable of the same setting.\n"
                   "With a tray in the desktop's panel, closing the window hides it; \"Exit\"\n"
                   "in either tray ends Vantor.\n";
}

} // namespace platform::start
