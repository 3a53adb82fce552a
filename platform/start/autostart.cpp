#include "start/autostart.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "desktop/desktop_id.h"

namespace platform::start {

std::string AutostartPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string folder;
    if (config && *config == '/')
        folder = config;
    else if (const char* home = std::getenv("HOME"); home && *home)
        folder = std::string(home) + "/.config";
    else
        folder = ".config";
    return folder + "/autostart/" + desktop::kDesktopId + ".desktop";
}

// Inside double quotes, '"', '`', '$' and '\' take a backslash; the value
// as a whole then doubles every backslash, and '%' is written "%%".
std::string ExecQuoted(const std::string& path) {
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += "\\\\";
        quoted += c == '%' ? std::string("%%") : std::string(1, c);
        if (c == '\\')
            quoted += '\\';
    }
    return quoted + "\"";
}

bool SetAutostart(bool on, const std::string& program, std::string& error) {
    std::filesystem::path path = AutostartPath();
    std::error_code failure;
    if (!on) {
        std::filesystem::remove(path, failure);
        if (failure)
            error = "cannot remove " + path.string() + ": " + failure.message();
        return !failure;
    }
    std::filesystem::create_directories(path.parent_path(), failure);
    if (failure) {
        error = "cannot write " + path.string() + ": its folder cannot be made (" +
                failure.message() + ")";
        return false;
    }
    std::filesystem::path partial = path.string() + ".new";
    {
        std::ofstream out(partial, std::ios::trunc);
        out << "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=Vantor\n"
               "Comment=Companion for a GSM phone: calls on the desktop, the phone in the tray\n"
               "Exec="
            << ExecQuoted(program)
            << " --connect --hidden\n"
               "Icon="
            << desktop::kDesktopId
            << "\n"
               "Terminal=false\n"
               "X-GNOME-Autostart-enabled=true\n";
        out.close();
        if (!out) {
            error = "cannot write " + path.string() + ": " + std::strerror(errno);
            std::filesystem::remove(partial, failure);
            return false;
        }
    }
    std::filesystem::rename(partial, path, failure);
    if (failure)
        error = "cannot write " + path.string() + ": " + failure.message();
    return !failure;
}

} // namespace platform::start
