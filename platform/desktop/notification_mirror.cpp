#include "desktop/notification_mirror.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "desktop/bus.h"
#include "desktop/tray_mirror.h"
#include "host/host.h"
#include "kernel/internal.h"
#include "platform/user.h"
#include "shell/notifications.h"
#include "user/state.h"

namespace platform::desktop {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
constexpr const char* kDefaultAction = "default";

struct Action {
    std::string key;
    std::string label;
    WORD command;
    bool operator==(const Action&) const = default;
};

struct Note {
    CLSID clsid{};
    DWORD id = 0;
    HWND sink = nullptr;
    std::string summary;
    std::string body; // plain text
    std::string category;
    int urgency = -1; // -1: not said
    bool ownSound = false;
    std::vector<Action> actions;
    WORD defaultCommand = 0;
    bool operator==(const Note& other) const {
        return sink == other.sink && summary == other.summary && body == other.body &&
               category == other.category && urgency == other.urgency &&
               ownSound == other.ownSound && actions == other.actions &&
               defaultCommand == other.defaultCommand;
    }
};

struct Capabilities {
    bool body = false;
    bool markup = false;
    bool actions = false;
};

// One bubble on the desktop. While its Notify is on the way, changes wait
// for the answer, so that the server's id replaces the notification rather
// than stacking a second one.
struct Entry {
    Note note;
    uint64_t serial = 0;
    uint32_t serverId = 0;
    bool inFlight = false;
    bool changed = false; // a newer note waits for the answer
    bool closing = false; // the bubble went while its Notify was on the way
};

std::string Utf8(const std::u16string& text) {
    return Utf16ToUtf8(text.c_str());
}

// `text` for a server that reads the body as markup.
std::string EscapeMarkup(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&apos;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// Everything below runs on the bus thread.
class Mirror {
public:
    static Mirror& Instance() {
        static auto* mirror = new Mirror;
        return *mirror;
    }

    void Attach(sd_bus* bus) {
        sd_bus_match_signal(bus, nullptr, kService, kPath, kInterface, "ActionInvoked",
                            &Mirror::OnAction, this);
        sd_bus_match_signal(bus, nullptr, kService, kPath, kInterface, "NotificationClosed",
                            &Mirror::OnClosed, this);
        sd_bus_match_signal(bus, nullptr, kService, kPath, kInterface, "NotificationReplied",
                            &Mirror::OnReplied, this);
        sd_bus_match_signal(bus, nullptr, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                            "org.freedesktop.DBus", "NameOwnerChanged", &Mirror::OnOwner, this);
    }

    // The same bubble again (a call's next ring) leaves the notification be.
    void Show(sd_bus* bus, Note note) {
        Entry* entry = Find(note.clsid, note.id);
        if (entry && !entry->closing && entry->note == note && (entry->serverId || entry->inFlight))
            return;
        if (!entry) {
            entries_.push_back(Entry{});
            entry = &entries_.back();
            entry->serial = ++serials_;
        }
        entry->note = std::move(note);
        entry->closing = false;
        if (entry->inFlight) {
            entry->changed = true;
            return;
        }
        Send(bus, *entry);
    }

    void Close(sd_bus* bus, const CLSID& clsid, DWORD id) {
        Entry* entry = Find(clsid, id);
        if (!entry)
            return;
        if (entry->inFlight) {
            entry->closing = true;
            return;
        }
        if (entry->serverId)
            CloseOnServer(bus, entry->serverId);
        Erase(entry->serial);
    }

private:
    Entry* Find(const CLSID& clsid, DWORD id) {
        for (Entry& entry : entries_)
            if (entry.note.id == id && shell::SameClsid(entry.note.clsid, clsid))
                return &entry;
        return nullptr;
    }
    Entry* BySerial(uint64_t serial) {
        for (Entry& entry : entries_)
            if (entry.serial == serial)
                return &entry;
        return nullptr;
    }
    Entry* ByServerId(uint32_t id) {
        for (Entry& entry : entries_)
            if (id && entry.serverId == id)
                return &entry;
        return nullptr;
    }
    void Erase(uint64_t serial) {
        std::erase_if(entries_, [&](const Entry& entry) { return entry.serial == serial; });
    }

    // What the server can show is asked once per server, without waiting:
    // notifications wait for the answer, and go out when it comes.
    void AskServer(sd_bus* bus) {
        if (asking_)
            return;
        asking_ =
            sd_bus_call_method_async(bus, nullptr, kService, kPath, kInterface, "GetCapabilities",
                                     &Mirror::OnCapabilities,
                                     reinterpret_cast<void*>(uintptr_t(generation_)), "") >= 0;
    }

    static int OnCapabilities(sd_bus_message* reply, void* generation, sd_bus_error*) {
        Mirror& mirror = Instance();
        if (uintptr_t(generation) != mirror.generation_)
            return 0; // the answer of a server that has gone since
        mirror.asking_ = false;
        if (sd_bus_message_is_method_error(reply, nullptr)) {
            if (PeerNotReady(reply) && mirror.retries_ < kPeerReadyTries) {
                ++mirror.retries_;
                mirror.AskAgainLater();
                return 0;
            }
            if (!std::exchange(mirror.reported_, true))
                Debug(std::string("no notification server (") +
                      sd_bus_message_get_error(reply)->message +
                      "): calls show in the window alone");
            return 0;
        }
        Capabilities capabilities;
        if (sd_bus_message_enter_container(reply, 'a', "s") > 0) {
            const char* name = nullptr;
            while (sd_bus_message_read(reply, "s", &name) > 0) {
                std::string_view cap(name);
                capabilities.body |= cap == "body";
                capabilities.markup |= cap == "body-markup";
                capabilities.actions |= cap == "actions";
            }
        }
        mirror.capabilities_ = capabilities;
        mirror.retries_ = 0;
        sd_bus* bus = sd_bus_message_get_bus(reply);
        for (Entry& entry : mirror.entries_)
            if (!entry.inFlight && !entry.serverId)
                mirror.Send(bus, entry);
        return 0;
    }

    // The bubbles that wait for the server's answer go out once it has one.
    void AskAgainLater() {
        const uintptr_t generation = generation_;
        Bus::Instance().RunLater(kPeerReadyPauseMs, [this, generation](sd_bus* bus) {
            if (generation != generation_ || capabilities_)
                return;
            for (Entry& entry : entries_)
                if (!entry.inFlight && !entry.serverId && !entry.closing)
                    Send(bus, entry);
        });
    }

    void Send(sd_bus* bus, Entry& entry) {
        if (!capabilities_) {
            AskServer(bus);
            return;
        }
        sd_bus_message* call = nullptr;
        if (sd_bus_message_new_method_call(bus, &call, kService, kPath, kInterface, "Notify") < 0)
            return;
        if (Fill(call, entry, *capabilities_) >= 0 &&
            sd_bus_call_async(bus, nullptr, call, &Mirror::OnNotified,
                              reinterpret_cast<void*>(uintptr_t(entry.serial)), 0) >= 0)
            entry.inFlight = true;
        sd_bus_message_unref(call);
    }

    static int Fill(sd_bus_message* call, const Entry& entry, const Capabilities& server) {
        const Note& note = entry.note;
        std::string summary = note.summary;
        std::string body = server.markup ? EscapeMarkup(note.body) : note.body;
        if (!server.body && !note.body.empty()) {
            // A server that shows no body gets the body in the summary.
            summary += summary.empty() ? note.body : " " + note.body;
            body.clear();
        }
        int result = sd_bus_message_append(call, "susss", "Vantor", entry.serverId, kDesktopId,
                                           summary.c_str(), body.c_str());
        result = result < 0 ? result : sd_bus_message_open_container(call, 'a', "s");
        if (server.actions) {
            for (const Action& action : note.actions)
                if (result >= 0)
                    result =
                        sd_bus_message_append(call, "ss", action.key.c_str(), action.label.c_str());
            if (note.defaultCommand && result >= 0)
                result = sd_bus_message_append(call, "ss", kDefaultAction, "");
        }
        result = result < 0 ? result : sd_bus_message_close_container(call);
        result = result < 0 ? result : sd_bus_message_open_container(call, 'a', "{sv}");
        if (note.urgency >= 0 && result >= 0)
            result = sd_bus_message_append(call, "{sv}", "urgency", "y", uint8_t(note.urgency));
        if (!note.category.empty() && result >= 0)
            result = sd_bus_message_append(call, "{sv}", "category", "s", note.category.c_str());
        if (result >= 0)
            result = sd_bus_message_append(call, "{sv}", "desktop-entry", "s", kDesktopId);
        if (note.ownSound && result >= 0)
            result = sd_bus_message_append(call, "{sv}", "suppress-sound", "b", 1);
        result = result < 0 ? result : sd_bus_message_close_container(call);
        return result < 0 ? result : sd_bus_message_append(call, "i", -1);
    }

    // What the user typed in a notification's reply field, for the sink to
    // read on its own thread while the message is handled.
    static int OnReplied(sd_bus_message* signal, void* self, sd_bus_error*) {
        uint32_t id = 0;
        const char* text = nullptr;
        if (sd_bus_message_read(signal, "us", &id, &text) <= 0)
            return 0;
        Entry* entry = static_cast<Mirror*>(self)->ByServerId(id);
        if (!entry)
            return 0;
        for (const Action& action : entry->note.actions)
            if (action.key == SHDESKTOP_INLINE_REPLY)
                SendReply(entry->note.sink, action.command, Utf8ToUtf16(text));
        return 0;
    }

    // Posted, so that the bus thread never waits for the sink's.
    static void SendReply(HWND sink, WORD command, std::u16string text) {
        DWORD owner = GetWindowThreadProcessId(sink, nullptr);
        if (!owner)
            return;
        user::PostTask(owner, [sink, command, text = std::move(text)]() mutable {
            COPYDATASTRUCT data{command, DWORD(text.size() * sizeof(char16_t)), text.data()};
            SendMessageW(sink, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
        });
    }

    static void CloseOnServer(sd_bus* bus, uint32_t id) {
        sd_bus_call_method_async(bus, nullptr, kService, kPath, kInterface, "CloseNotification",
                                 nullptr, nullptr, "u", id);
    }

    static int OnNotified(sd_bus_message* reply, void* serial, sd_bus_error*) {
        Mirror& mirror = Instance();
        sd_bus* bus = sd_bus_message_get_bus(reply);
        Entry* entry = mirror.BySerial(uintptr_t(serial));
        if (!entry)
            return 0;
        entry->inFlight = false;
        uint32_t id = 0;
        if (sd_bus_message_is_method_error(reply, nullptr)) {
            Debug(std::string("the notification server refused a notification: ") +
                  sd_bus_message_get_error(reply)->message);
        } else if (sd_bus_message_read(reply, "u", &id) > 0) {
            entry->serverId = id;
        }
        if (entry->closing) {
            if (entry->serverId)
                CloseOnServer(bus, entry->serverId);
            mirror.Erase(entry->serial);
        } else if (std::exchange(entry->changed, false)) {
            mirror.Send(bus, *entry);
        }
        return 0;
    }

    static int OnAction(sd_bus_message* signal, void* self, sd_bus_error*) {
        uint32_t id = 0;
        const char* key = nullptr;
        if (sd_bus_message_read(signal, "us", &id, &key) <= 0)
            return 0;
        Entry* entry = static_cast<Mirror*>(self)->ByServerId(id);
        if (!entry)
            return 0;
        const Note& note = entry->note;
        WORD command = 0;
        if (std::strcmp(key, kDefaultAction) == 0) {
            command = note.defaultCommand;
            host::ShowHostWindow(true);
        }
        for (const Action& action : note.actions)
            if (action.key == key)
                command = action.command;
        if (command)
            PostMessageW(note.sink, WM_COMMAND, MAKEWPARAM(command, 0), 0);
        return 0;
    }

    // Closed by the user or the server: the bubble stays in the shell, and
    // a change to it makes a new notification.
    static int OnClosed(sd_bus_message* signal, void* self, sd_bus_error*) {
        uint32_t id = 0, reason = 0;
        if (sd_bus_message_read(signal, "uu", &id, &reason) <= 0)
            return 0;
        if (Entry* entry = static_cast<Mirror*>(self)->ByServerId(id))
            entry->serverId = 0;
        return 0;
    }

    // A server that leaves takes its notifications along; one that comes
    // gets the bubbles that are up.
    static int OnOwner(sd_bus_message* signal, void* self, sd_bus_error*) {
        const char *name = nullptr, *before = nullptr, *after = nullptr;
        if (sd_bus_message_read(signal, "sss", &name, &before, &after) <= 0 ||
            std::strcmp(name, kService) != 0)
            return 0;
        auto& mirror = *static_cast<Mirror*>(self);
        mirror.capabilities_.reset();
        mirror.asking_ = false;
        mirror.retries_ = 0;
        ++mirror.generation_;
        for (Entry& entry : mirror.entries_)
            entry.serverId = 0;
        if (!*after) {
            Debug("the notification server left: calls show in the window alone");
            return 0;
        }
        mirror.reported_ = false;
        sd_bus* bus = sd_bus_message_get_bus(signal);
        for (Entry& entry : mirror.entries_)
            if (!entry.inFlight && !entry.closing)
                mirror.Send(bus, entry);
        return 0;
    }

    std::vector<Entry> entries_;
    uint64_t serials_ = 0;
    std::optional<Capabilities> capabilities_;
    bool asking_ = false;
    int retries_ = 0;          // asked again of a server not ready yet
    uintptr_t generation_ = 0; // of the server: one more each time the name changes hands
    bool reported_ = false;
};

std::u16string Text(LPCWSTR text) {
    return text ? std::u16string(text) : std::u16string();
}

std::u16string LabelOf(const std::vector<BubbleButton>& buttons, WORD command) {
    for (const BubbleButton& button : buttons)
        if (button.command == command)
            return button.label;
    return {};
}

Note NoteOf(const SHNOTIFICATIONDATA& data, const std::u16string& text,
            const std::vector<BubbleButton>& buttons) {
    Note note;
    note.clsid = data.clsid;
    note.id = data.dwID;
    note.sink = data.hwndSink;
    const SHDESKTOPNOTE* desktop = data.pDesktop;
    if (!desktop) {
        note.summary = Utf8(Text(data.pszTitle));
        note.body = Utf8(text);
        for (const BubbleButton& button : buttons)
            note.actions.push_back(Action{"cmd:" + std::to_string(button.command),
                                          Utf8(button.label), button.command});
        return note;
    }
    note.summary = Utf8(Text(desktop->pszSummary));
    note.body = Utf8(Text(desktop->pszBody));
    note.category = desktop->category ? desktop->category : "";
    note.urgency = desktop->urgency;
    note.ownSound = desktop->ownSound;
    note.defaultCommand = desktop->defaultCommand;
    for (UINT i = 0; desktop->actions && i < desktop->actionCount; ++i) {
        const SHDESKTOPACTION& action = desktop->actions[i];
        std::u16string label = LabelOf(buttons, action.command);
        note.actions.push_back(Action{action.key ? action.key : "",
                                      label.empty() ? action.key : Utf8(label), action.command});
    }
    return note;
}

void AttachOnce() {
    static bool attached = [] {
        Bus::Instance().OnConnect([](sd_bus* bus) { Mirror::Instance().Attach(bus); });
        return true;
    }();
    (void)attached;
}

} // namespace

void MirrorBubble(const SHNOTIFICATIONDATA& data, const std::u16string& text,
                  const std::vector<BubbleButton>& buttons) {
    AttachOnce();
    Bus::Instance().Post([note = NoteOf(data, text, buttons)](sd_bus* bus) mutable {
        Mirror::Instance().Show(bus, std::move(note));
    });
    RefreshTrayMenu(); // a call that rings in enables answer and reject
}

void UnmirrorBubble(const CLSID& clsid, DWORD id) {
    AttachOnce();
    Bus::Instance().Post([clsid, id](sd_bus* bus) { Mirror::Instance().Close(bus, clsid, id); });
    RefreshTrayMenu();
}

} // namespace platform::desktop
