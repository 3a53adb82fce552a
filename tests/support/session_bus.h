// A private session bus for a test: a dbus-daemon of its own in a temporary
// folder, with python3-dbusmock's notification server and a tray watcher
// on it when the test asks. The test process's DBUS_SESSION_BUS_ADDRESS
// points at it from construction on, so the platform's desktop mirror
// speaks to it; what the mocks were asked is read back from their logs.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "temp_dir.h"

struct sd_bus;

class SessionBus {
public:
    // Whether dbus-daemon and python3-dbusmock are installed; tests skip without them.
    static bool Available();

    SessionBus();
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    bool Running() const { return m_daemon > 0; }
    const std::string& Address() const { return m_address; }

    // The notification server, with these capabilities (space-separated);
    // true once it owns its name.
    bool StartNotificationServer(const std::string& capabilities = "body body-markup actions");
    void StopNotificationServer();
    // The Notify, CloseNotification ... calls the server got, one a line,
    // as dbusmock logs them: `Notify "Vantor" 0 "icon" "summary" ...`.
    std::vector<std::string> NotificationCalls() const;
    // The server says that the user picked `key` on notification `id`.
    bool InvokeAction(unsigned id, const std::string& key);
    // The server says that the user sent `text` from notification `id`'s reply field.
    bool Reply(unsigned id, const std::string& text);

    // A StatusNotifierWatcher that takes every item; true once it runs.
    bool StartTrayWatcher();
    void StopTrayWatcher();
    std::vector<std::string> WatcherCalls() const;

    // A connection of the test's own, to play a desktop's panel.
    sd_bus* Client();

    // The panel's view of a tray item on the bus name `item`.
    struct MenuEntry {
        int id;
        std::string label; // empty for a separator
        bool enabled;
        bool checked;
    };
    std::vector<MenuEntry> TrayMenu(const std::string& item);
    bool ClickTrayMenu(const std::string& item, int id);
    bool ActivateTray(const std::string& item);
    // The item's tooltip text and the size of its picture (0 x 0: none).
    std::string TrayToolTip(const std::string& item);
    std::pair<int, int> TrayPictureSize(const std::string& item);

private:
    pid_t Spawn(const std::vector<std::string>& arguments, const std::string& output);
    bool WaitForName(const std::string& name, int seconds = 20);
    static void Stop(pid_t& pid);

    TempDir m_folder;
    std::string m_address;
    pid_t m_daemon = -1;
    pid_t m_server = -1;
    pid_t m_watcher = -1;
    sd_bus* m_client = nullptr;
};

// Lines of `lines` that contain every one of `parts`.
std::vector<std::string> LinesWith(const std::vector<std::string>& lines,
                                   const std::vector<std::string>& parts);
