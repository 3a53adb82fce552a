#include "session_bus.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kDaemon = "/usr/bin/dbus-daemon";
constexpr const char* kNotifications = "org.freedesktop.Notifications";
constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";

// A bus of the test's own: no service files (nothing is started on
// demand), every peer allowed, only this folder's socket.
std::string Config(const std::string& folder) {
    return "<busconfig><type>session</type><listen>unix:dir=" + folder +
           "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow "
           "send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow "
           "own=\"*\"/></policy></busconfig>\n";
}

// dbusmock writes "<seconds>.<fraction> <call>"; a text that holds a line
// break goes on on the next line.
bool StartsCall(const std::string& line) {
    size_t space = line.find(' ');
    return space != std::string::npos && space > 0 &&
           line.find_first_not_of("0123456789.") == space;
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> calls;
    for (std::string line; std::getline(in, line);) {
        if (StartsCall(line))
            calls.push_back(line.substr(line.find(' ') + 1));
        else if (!calls.empty())
            calls.back() += "\n" + line;
    }
    return calls;
}

bool Installed(const char* path) {
    return access(path, X_OK) == 0;
}

} // namespace

std::vector<std::string> LinesWith(const std::vector<std::string>& lines,
                                   const std::vector<std::string>& parts) {
    std::vector<std::string> found;
    for (const std::string& line : lines) {
        bool all = true;
        for (const std::string& part : parts)
            all = all && line.find(part) != std::string::npos;
        if (all)
            found.push_back(line);
    }
    return found;
}

bool SessionBus::Available() {
    return Installed(kDaemon) && Installed(kPython) &&
           std::system("/usr/bin/python3 -c 'import dbusmock' 2>/dev/null") == 0;
}

SessionBus::SessionBus() {
    std::ofstream(m_folder.file("bus.conf")) << Config(m_folder.path());
    m_daemon = Spawn(
        {kDaemon, "--config-file=" + m_folder.file("bus.conf"), "--print-address=1", "--nofork"},
        m_folder.file("address"));
    for (int i = 0; i < 200 && m_address.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        std::ifstream in(m_folder.file("address"));
        std::getline(in, m_address);
    }
    if (m_address.empty()) {
        Stop(m_daemon);
        return;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", m_address.c_str(), 1);
}

SessionBus::~SessionBus() {
    if (m_client)
        sd_bus_flush_close_unref(m_client);
    Stop(m_watcher);
    Stop(m_server);
    Stop(m_daemon);
}

// Everything the child needs is made before the fork: a test process has
// threads, and the child may only call what is safe after a fork. The bus's
// address is in the environment from the daemon's start on.
pid_t SessionBus::Spawn(const std::vector<std::string>& arguments, const std::string& output) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid != 0)
        return pid;
    int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    execv(argv[0], argv.data());
    _exit(127);
}

void SessionBus::Stop(pid_t& pid) {
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

sd_bus* SessionBus::Client() {
    if (m_client || !Running())
        return m_client;
    sd_bus* bus = nullptr;
    if (sd_bus_new(&bus) < 0)
        return nullptr;
    sd_bus_set_address(bus, m_address.c_str());
    sd_bus_set_bus_client(bus, 1);
    if (sd_bus_start(bus) < 0) {
        sd_bus_unref(bus);
        return nullptr;
    }
    m_client = bus;
    return m_client;
}

bool SessionBus::WaitForName(const std::string& name, int seconds) {
    sd_bus* bus = Client();
    for (int i = 0; bus && i < seconds * 50; ++i) {
        sd_bus_message* reply = nullptr;
        int has = 0;
        if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus", "NameHasOwner", nullptr, &reply, "s",
                               name.c_str()) >= 0) {
            sd_bus_message_read(reply, "b", &has);
            sd_bus_message_unref(reply);
        }
        if (has)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

bool SessionBus::StartNotificationServer(const std::string& capabilities) {
    if (!Running())
        return false;
    m_server = Spawn({kPython, "-m", "dbusmock", "--template", "notification_daemon", "-l",
                      m_folder.file("notifications.log"), "-p",
                      "{\"capabilities\": \"" + capabilities + "\"}"},
                     "/dev/null");
    return WaitForName(kNotifications);
}

void SessionBus::StopNotificationServer() {
    Stop(m_server);
}

std::vector<std::string> SessionBus::NotificationCalls() const {
    return ReadLines(m_folder.file("notifications.log"));
}

bool SessionBus::InvokeAction(unsigned id, const std::string& key) {
    sd_bus* bus = Client();
    if (!bus)
        return false;
    sd_bus_message* call = nullptr;
    if (sd_bus_message_new_method_call(bus, &call, kNotifications, "/org/freedesktop/Notifications",
                                       "org.freedesktop.DBus.Mock", "EmitSignal") < 0)
        return false;
    int result = sd_bus_message_append(call, "sss", kNotifications, "ActionInvoked", "us");
    result = result < 0 ? result : sd_bus_message_append(call, "av", 2, "u", id, "s", key.c_str());
    result = result < 0 ? result : sd_bus_call(bus, call, 0, nullptr, nullptr);
    sd_bus_message_unref(call);
    return result >= 0;
}

bool SessionBus::Reply(unsigned id, const std::string& text) {
    sd_bus* bus = Client();
    if (!bus)
        return false;
    sd_bus_message* call = nullptr;
    if (sd_bus_message_new_method_call(bus, &call, kNotifications, "/org/freedesktop/Notifications",
                                       "org.freedesktop.DBus.Mock", "EmitSignal") < 0)
        return false;
    int result = sd_bus_message_append(call, "sss", kNotifications, "NotificationReplied", "us");
    result = result < 0 ? result : sd_bus_message_append(call, "av", 2, "u", id, "s", text.c_str());
    result = result < 0 ? result : sd_bus_call(bus, call, 0, nullptr, nullptr);
    sd_bus_message_unref(call);
    return result >= 0;
}

// A template, so that the watcher's methods stand before it owns its name
// (an item that sees the name come registers at once).
constexpr const char* kWatcherTemplate = R"(import dbus
BUS_NAME = 'org.kde.StatusNotifierWatcher'
MAIN_OBJ = '/StatusNotifierWatcher'
MAIN_IFACE = 'org.kde.StatusNotifierWatcher'
SYSTEM_BUS = False

def load(mock, parameters):
    mock.AddMethods(MAIN_IFACE, [
        ('RegisterStatusNotifierItem', 's', '', ''),
        ('RegisterStatusNotifierHost', 's', '', ''),
    ])
    mock.AddProperties(MAIN_IFACE, {
        'IsStatusNotifierHostRegistered': dbus.Boolean(True),
        'ProtocolVersion': dbus.Int32(0),
        'RegisteredStatusNotifierItems': dbus.Array([], signature='s'),
    })
)";

bool SessionBus::StartTrayWatcher() {
    if (!Running())
        return false;
    std::ofstream(m_folder.file("watcher.py")) << kWatcherTemplate;
    m_watcher = Spawn({kPython, "-m", "dbusmock", "--template", m_folder.file("watcher.py"), "-l",
                       m_folder.file("watcher.log")},
                      "/dev/null");
    return WaitForName(kWatcher);
}

void SessionBus::StopTrayWatcher() {
    Stop(m_watcher);
}

std::vector<std::string> SessionBus::WatcherCalls() const {
    return ReadLines(m_folder.file("watcher.log"));
}

namespace {

// One menu item's a{sv} into `entry`; the reply stands at the dictionary.
void ReadMenuProperties(sd_bus_message* reply, SessionBus::MenuEntry& entry) {
    sd_bus_message_enter_container(reply, 'a', "{sv}");
    while (sd_bus_message_enter_container(reply, 'e', "sv") > 0) {
        const char* key = nullptr;
        sd_bus_message_read(reply, "s", &key);
        std::string name = key;
        const char* type = nullptr;
        sd_bus_message_peek_type(reply, nullptr, &type);
        if (name == "label" && std::string(type) == "s") {
            const char* label = nullptr;
            sd_bus_message_read(reply, "v", "s", &label);
            entry.label = label;
        } else if (name == "enabled") {
            int enabled = 1;
            sd_bus_message_read(reply, "v", "b", &enabled);
            entry.enabled = enabled;
        } else if (name == "toggle-state") {
            int state = 0;
            sd_bus_message_read(reply, "v", "i", &state);
            entry.checked = state == 1;
        } else {
            sd_bus_message_skip(reply, "v");
        }
        sd_bus_message_exit_container(reply);
    }
    sd_bus_message_exit_container(reply);
}

} // namespace

std::vector<SessionBus::MenuEntry> SessionBus::TrayMenu(const std::string& item) {
    std::vector<MenuEntry> entries;
    sd_bus_message* reply = nullptr;
    if (sd_bus_call_method(Client(), item.c_str(), "/MenuBar", "com.canonical.dbusmenu",
                           "GetLayout", nullptr, &reply, "iias", 0, -1, 0) < 0)
        return entries;
    uint32_t revision = 0;
    sd_bus_message_read(reply, "u", &revision);
    sd_bus_message_enter_container(reply, 'r', "ia{sv}av");
    int root = 0;
    sd_bus_message_read(reply, "i", &root);
    sd_bus_message_skip(reply, "a{sv}");
    sd_bus_message_enter_container(reply, 'a', "v");
    while (sd_bus_message_enter_container(reply, 'v', "(ia{sv}av)") > 0) {
        MenuEntry entry{0, "", true, false};
        sd_bus_message_enter_container(reply, 'r', "ia{sv}av");
        sd_bus_message_read(reply, "i", &entry.id);
        ReadMenuProperties(reply, entry);
        sd_bus_message_skip(reply, "av");
        sd_bus_message_exit_container(reply);
        sd_bus_message_exit_container(reply);
        entries.push_back(entry);
    }
    sd_bus_message_unref(reply);
    return entries;
}

bool SessionBus::ClickTrayMenu(const std::string& item, int id) {
    return sd_bus_call_method(Client(), item.c_str(), "/MenuBar", "com.canonical.dbusmenu", "Event",
                              nullptr, nullptr, "isvu", id, "clicked", "s", "", 0u) >= 0;
}

bool SessionBus::ActivateTray(const std::string& item) {
    return sd_bus_call_method(Client(), item.c_str(), "/StatusNotifierItem",
                              "org.kde.StatusNotifierItem", "Activate", nullptr, nullptr, "ii", 0,
                              0) >= 0;
}

std::string SessionBus::TrayToolTip(const std::string& item) {
    sd_bus_message* reply = nullptr;
    std::string text;
    if (sd_bus_get_property(Client(), item.c_str(), "/StatusNotifierItem",
                            "org.kde.StatusNotifierItem", "ToolTip", nullptr, &reply,
                            "(sa(iiay)ss)") < 0)
        return text;
    const char *icon = nullptr, *title = nullptr, *description = nullptr;
    sd_bus_message_enter_container(reply, 'r', "sa(iiay)ss");
    sd_bus_message_read(reply, "s", &icon);
    sd_bus_message_skip(reply, "a(iiay)");
    sd_bus_message_read(reply, "ss", &title, &description);
    text = std::string(title) + ": " + description;
    sd_bus_message_unref(reply);
    return text;
}

std::pair<int, int> SessionBus::TrayPictureSize(const std::string& item) {
    sd_bus_message* reply = nullptr;
    std::pair<int, int> size{0, 0};
    if (sd_bus_get_property(Client(), item.c_str(), "/StatusNotifierItem",
                            "org.kde.StatusNotifierItem", "IconPixmap", nullptr, &reply,
                            "a(iiay)") < 0)
        return size;
    sd_bus_message_enter_container(reply, 'a', "(iiay)");
    if (sd_bus_message_enter_container(reply, 'r', "iiay") > 0) {
        const void* bytes = nullptr;
        size_t length = 0;
        sd_bus_message_read(reply, "ii", &size.first, &size.second);
        sd_bus_message_read_array(reply, 'y', &bytes, &length);
        if (length != size_t(size.first) * size_t(size.second) * 4)
            size = {-1, -1};
    }
    sd_bus_message_unref(reply);
    return size;
}
