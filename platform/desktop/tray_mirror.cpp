#include "desktop/tray_mirror.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "desktop/bus.h"
#include "gdi/objects.h"
#include "host/host.h"
#include "kernel/internal.h"
#include "platform/user.h"
#include "user/menu_model.h"
#include "user/state.h"

namespace platform::desktop {
namespace {

constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kMenuInterface = "com.canonical.dbusmenu";
constexpr size_t kTipLength = std::size(NOTIFYICONDATAW{}.szTip);

// What a change to the tray icon brings along, taken on the caller's thread.
struct IconChange {
    HWND hwnd = nullptr;
    UINT id = 0;
    UINT flags = 0;
    UINT callback = 0;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixmap; // ARGB32, bytes in network order
    std::string tip;
};

IconChange ChangeOf(const NOTIFYICONDATAW& data) {
    IconChange change;
    change.hwnd = data.hWnd;
    change.id = data.uID;
    change.flags = data.uFlags;
    change.callback = data.uCallbackMessage;
    if (data.uFlags & NIF_ICON) {
        if (auto icon = gdi::Lookup<gdi::Icon>(data.hIcon, gdi::ObjectKind::Icon)) {
            change.width = icon->width;
            change.height = icon->height;
            for (uint32_t pixel : icon->argb)
                for (int shift : {24, 16, 8, 0})
                    change.pixmap.push_back(uint8_t(pixel >> shift));
        }
    }
    if (data.uFlags & NIF_TIP) {
        const WCHAR* end = std::find(data.szTip, data.szTip + kTipLength, u'\0');
        change.tip = Utf16ToUtf8(std::u16string(data.szTip, end).c_str());
    }
    return change;
}

// dbusmenu reads '_' as the mark of an access key.
std::string MenuLabel(const std::u16string& text) {
    std::string label;
    for (char c : Utf16ToUtf8(text.c_str()))
        label += c == '_' ? std::string("__") : std::string(1, c);
    return label;
}

bool SameMenu(const std::vector<user::MenuItem>& a, const std::vector<user::MenuItem>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const user::MenuItem& x, const user::MenuItem& y) {
                          return x.flags == y.flags && x.id == y.id && x.text == y.text;
                      });
}

void ShowWindowIfHidden() {
    if (!host::HostWindowShown())
        host::ShowHostWindow(true);
}

// Everything below runs on the bus thread. Menu items are numbered by
// position from 1; 0 is the menu itself.
class Tray {
public:
    static Tray& Instance() {
        static auto* tray = new Tray;
        return *tray;
    }

    void Attach(sd_bus* bus) {
        sd_bus_match_signal(bus, nullptr, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                            "org.freedesktop.DBus", "NameOwnerChanged", &Tray::OnOwner, this);
    }

    void Change(sd_bus* bus, IconChange change) {
        if (!has_) {
            has_ = true;
            hwnd_ = change.hwnd;
            id_ = change.id;
        } else if (change.hwnd != hwnd_ || change.id != id_) {
            return; // a second icon stays in the shell alone
        }
        if (change.flags & NIF_MESSAGE)
            callback_ = change.callback;
        bool icon = change.flags & NIF_ICON, tip = change.flags & NIF_TIP;
        if (icon) {
            width_ = change.width;
            height_ = change.height;
            pixmap_ = std::move(change.pixmap);
        }
        if (tip)
            tip_ = change.tip;
        if (!published_) {
            Publish(bus);
            return;
        }
        if (icon)
            sd_bus_emit_signal(bus, kItemPath, kItemInterface, "NewIcon", "");
        if (tip)
            sd_bus_emit_signal(bus, kItemPath, kItemInterface, "NewToolTip", "");
        Refresh(bus);
    }

    void Remove(sd_bus* bus, HWND hwnd, UINT id) {
        if (!has_ || hwnd != hwnd_ || id != id_)
            return;
        has_ = false;
        sd_bus_slot_unref(itemSlot_);
        sd_bus_slot_unref(menuSlot_);
        itemSlot_ = menuSlot_ = nullptr;
        if (!name_.empty())
            sd_bus_release_name(bus, name_.c_str());
        name_.clear();
        published_ = false;
        host::SetHideOnClose(false);
    }

    // Takes the owner's menu again; the panel hears of a change.
    bool Refresh(sd_bus* bus) {
        if (!published_)
            return false;
        std::vector<user::MenuItem> items = Capture();
        if (SameMenu(items, menu_))
            return false;
        menu_ = std::move(items);
        ++revision_;
        sd_bus_emit_signal(bus, kMenuPath, kMenuInterface, "LayoutUpdated", "ui", revision_, 0);
        return true;
    }

    // No session bus, or it went: the window is the only way in.
    void Gone() {
        host::SetHideOnClose(false);
        ShowWindowIfHidden();
    }

private:
    // The menu the owner opens on a tap, built as for a tap and captured.
    std::vector<user::MenuItem> Capture() {
        std::vector<user::MenuItem> items;
        DWORD owner = GetWindowThreadProcessId(hwnd_, nullptr);
        if (!owner || !callback_)
            return items;
        HWND hwnd = hwnd_;
        UINT callback = callback_, id = id_;
        user::RunOnThread(owner, [&] {
            user::CaptureMenu(
                [&] { user::CallProc(hwnd, callback, WPARAM(id), LPARAM(WM_LBUTTONDOWN)); },
                &items);
            return LRESULT(0);
        });
        return items;
    }

    void Publish(sd_bus* bus) {
        name_ = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
        if (sd_bus_request_name(bus, name_.c_str(), 0) < 0 ||
            sd_bus_add_object_vtable(bus, &itemSlot_, kItemPath, kItemInterface, kItemTable, this) <
                0 ||
            sd_bus_add_object_vtable(bus, &menuSlot_, kMenuPath, kMenuInterface, kMenuTable, this) <
                0) {
            Debug("the tray icon cannot be put on the session bus");
            return;
        }
        published_ = true;
        menu_ = Capture();
        Register(bus);
    }

    void Register(sd_bus* bus) {
        sd_bus_call_method_async(bus, nullptr, kWatcher, kWatcherPath, kWatcher,
                                 "RegisterStatusNotifierItem", &Tray::OnRegistered, this, "s",
                                 name_.c_str());
    }

    static int OnRegistered(sd_bus_message* reply, void* self, sd_bus_error*) {
        auto& tray = *static_cast<Tray*>(self);
        bool held = !sd_bus_message_is_method_error(reply, nullptr);
        if (!held && PeerNotReady(reply) && tray.retries_ < kPeerReadyTries) {
            ++tray.retries_;
            Bus::Instance().RunLater(kPeerReadyPauseMs, [&tray](sd_bus* bus) {
                if (tray.published_)
                    tray.Register(bus);
            });
            return 0;
        }
        tray.retries_ = 0;
        host::SetHideOnClose(held);
        if (!held) {
            if (!std::exchange(tray.reported_, true))
                Debug(std::string("no tray in the desktop's panel (") +
                      sd_bus_message_get_error(reply)->message + "): the window stays the way in");
            ShowWindowIfHidden();
        }
        return 0;
    }

    static int OnOwner(sd_bus_message* signal, void* self, sd_bus_error*) {
        const char *name = nullptr, *before = nullptr, *after = nullptr;
        if (sd_bus_message_read(signal, "sss", &name, &before, &after) <= 0 ||
            std::strcmp(name, kWatcher) != 0)
            return 0;
        auto& tray = *static_cast<Tray*>(self);
        if (!tray.published_)
            return 0;
        if (*after) {
            tray.reported_ = false;
            tray.retries_ = 0;
            tray.Register(sd_bus_message_get_bus(signal));
        } else {
            tray.Gone();
        }
        return 0;
    }

    // ------------------------------------------------------------ the item
    static int ItemProperty(sd_bus*, const char*, const char*, const char* property,
                            sd_bus_message* reply, void* self, sd_bus_error*) {
        auto& tray = *static_cast<Tray*>(self);
        std::string_view name(property);
        if (name == "Category")
            return sd_bus_message_append(reply, "s", "Communications");
        if (name == "Id")
            return sd_bus_message_append(reply, "s", kDesktopId);
        if (name == "Title")
            return sd_bus_message_append(reply, "s", "Vantor");
        if (name == "Status")
            return sd_bus_message_append(reply, "s", "Active");
        if (name == "IconName")
            return sd_bus_message_append(reply, "s", "");
        if (name == "ItemIsMenu")
            return sd_bus_message_append(reply, "b", 0);
        if (name == "Menu")
            return sd_bus_message_append(reply, "o", kMenuPath);
        if (name == "IconPixmap")
            return tray.AppendPixmap(reply);
        if (name == "ToolTip")
            return tray.AppendToolTip(reply);
        return -EINVAL;
    }

    int AppendPixmap(sd_bus_message* reply) const {
        int result = sd_bus_message_open_container(reply, 'a', "(iiay)");
        if (result >= 0 && !pixmap_.empty()) {
            result = sd_bus_message_open_container(reply, 'r', "iiay");
            result = result < 0 ? result : sd_bus_message_append(reply, "ii", width_, height_);
            result = result < 0
                         ? result
                         : sd_bus_message_append_array(reply, 'y', pixmap_.data(), pixmap_.size());
            result = result < 0 ? result : sd_bus_message_close_container(reply);
        }
        return result < 0 ? result : sd_bus_message_close_container(reply);
    }

    int AppendToolTip(sd_bus_message* reply) const {
        int result = sd_bus_message_open_container(reply, 'r', "sa(iiay)ss");
        result = result < 0 ? result : sd_bus_message_append(reply, "s", "");
        result = result < 0 ? result : sd_bus_message_open_container(reply, 'a', "(iiay)");
        result = result < 0 ? result : sd_bus_message_close_container(reply);
        result = result < 0 ? result : sd_bus_message_append(reply, "ss", "Vantor", tip_.c_str());
        return result < 0 ? result : sd_bus_message_close_container(reply);
    }

    // The window forward, as a second start brings it: on the owner's thread.
    static int Activate(sd_bus_message* call, void* self, sd_bus_error*) {
        auto& tray = *static_cast<Tray*>(self);
        host::ShowHostWindow(true);
        auto forward = reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(tray.hwnd_) | 1);
        if (DWORD owner = GetWindowThreadProcessId(tray.hwnd_, nullptr))
            user::PostTask(owner, [forward] { SetForegroundWindow(forward); });
        return sd_bus_reply_method_return(call, "");
    }

    static int Ignore(sd_bus_message* call, void*, sd_bus_error*) {
        return sd_bus_reply_method_return(call, "");
    }

    // ------------------------------------------------------------ the menu
    int AppendProperties(sd_bus_message* reply, int item) const {
        int result = sd_bus_message_open_container(reply, 'a', "{sv}");
        auto add = [&](const char* key, const char* type, auto... value) {
            if (result >= 0)
                result = sd_bus_message_append(reply, "{sv}", key, type, value...);
        };
        if (item == 0) {
            add("children-display", "s", "submenu");
        } else if (const user::MenuItem& entry = menu_[size_t(item - 1)]; entry.Separator()) {
            add("type", "s", "separator");
        } else {
            std::string label = MenuLabel(entry.text);
            add("label", "s", label.c_str());
            add("enabled", "b", entry.Enabled() ? 1 : 0);
            if (entry.flags & MF_CHECKED) {
                add("toggle-type", "s", "checkmark");
                add("toggle-state", "i", 1);
            }
        }
        return result < 0 ? result : sd_bus_message_close_container(reply);
    }

    int AppendLayout(sd_bus_message* reply, int item, bool children) const {
        int result = sd_bus_message_open_container(reply, 'r', "ia{sv}av");
        result = result < 0 ? result : sd_bus_message_append(reply, "i", item);
        result = result < 0 ? result : AppendProperties(reply, item);
        result = result < 0 ? result : sd_bus_message_open_container(reply, 'a', "v");
        for (int child = 1; children && child <= int(menu_.size()) && result >= 0; ++child) {
            result = sd_bus_message_open_container(reply, 'v', "(ia{sv}av)");
            result = result < 0 ? result : AppendLayout(reply, child, false);
            result = result < 0 ? result : sd_bus_message_close_container(reply);
        }
        result = result < 0 ? result : sd_bus_message_close_container(reply);
        return result < 0 ? result : sd_bus_message_close_container(reply);
    }

    bool Known(int item) const { return item >= 0 && item <= int(menu_.size()); }

    static int GetLayout(sd_bus_message* call, void* self, sd_bus_error* error) {
        auto& tray = *static_cast<Tray*>(self);
        int parent = 0, depth = 0;
        if (sd_bus_message_read(call, "ii", &parent, &depth) < 0)
            return -EINVAL;
        tray.Refresh(sd_bus_message_get_bus(call));
        if (!tray.Known(parent))
            return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "no such menu item");
        sd_bus_message* reply = nullptr;
        int result = sd_bus_message_new_method_return(call, &reply);
        result = result < 0 ? result : sd_bus_message_append(reply, "u", tray.revision_);
        result = result < 0 ? result : tray.AppendLayout(reply, parent, parent == 0 && depth != 0);
        result = result < 0 ? result : sd_bus_send(nullptr, reply, nullptr);
        sd_bus_message_unref(reply);
        return result;
    }

    static int GetGroupProperties(sd_bus_message* call, void* self, sd_bus_error*) {
        auto& tray = *static_cast<Tray*>(self);
        std::vector<int> items;
        const void* ids = nullptr;
        size_t size = 0;
        if (sd_bus_message_read_array(call, 'i', &ids, &size) < 0)
            return -EINVAL;
        for (size_t i = 0; i < size / sizeof(int32_t); ++i)
            items.push_back(static_cast<const int32_t*>(ids)[i]);
        if (items.empty())
            for (int item = 0; item <= int(tray.menu_.size()); ++item)
                items.push_back(item);
        sd_bus_message* reply = nullptr;
        int result = sd_bus_message_new_method_return(call, &reply);
        result = result < 0 ? result : sd_bus_message_open_container(reply, 'a', "(ia{sv})");
        for (int item : items) {
            if (!tray.Known(item) || result < 0)
                continue;
            result = sd_bus_message_open_container(reply, 'r', "ia{sv}");
            result = result < 0 ? result : sd_bus_message_append(reply, "i", item);
            result = result < 0 ? result : tray.AppendProperties(reply, item);
            result = result < 0 ? result : sd_bus_message_close_container(reply);
        }
        result = result < 0 ? result : sd_bus_message_close_container(reply);
        result = result < 0 ? result : sd_bus_send(nullptr, reply, nullptr);
        sd_bus_message_unref(reply);
        return result;
    }

    // A click on an item that the owner's menu has enabled sends its command.
    void Clicked(int item) {
        if (item < 1 || item > int(menu_.size()) || !menu_[size_t(item - 1)].Enabled())
            return;
        PostMessageW(hwnd_, WM_COMMAND, MAKEWPARAM(WORD(menu_[size_t(item - 1)].id), 0), 0);
    }

    static int Event(sd_bus_message* call, void* self, sd_bus_error*) {
        int item = 0;
        const char* event = nullptr;
        if (sd_bus_message_read(call, "is", &item, &event) < 0)
            return -EINVAL;
        if (std::strcmp(event, "clicked") == 0)
            static_cast<Tray*>(self)->Clicked(item);
        return sd_bus_reply_method_return(call, "");
    }

    static int EventGroup(sd_bus_message* call, void* self, sd_bus_error*) {
        if (sd_bus_message_enter_container(call, 'a', "(isvu)") < 0)
            return -EINVAL;
        while (sd_bus_message_enter_container(call, 'r', "isvu") > 0) {
            int item = 0;
            const char* event = nullptr;
            sd_bus_message_read(call, "is", &item, &event);
            if (event && std::strcmp(event, "clicked") == 0)
                static_cast<Tray*>(self)->Clicked(item);
            sd_bus_message_skip(call, "vu");
            sd_bus_message_exit_container(call);
        }
        return sd_bus_reply_method_return(call, "ai", 0);
    }

    static int AboutToShow(sd_bus_message* call, void* self, sd_bus_error*) {
        bool changed = static_cast<Tray*>(self)->Refresh(sd_bus_message_get_bus(call));
        return sd_bus_reply_method_return(call, "b", changed ? 1 : 0);
    }

    static int AboutToShowGroup(sd_bus_message* call, void* self, sd_bus_error*) {
        bool changed = static_cast<Tray*>(self)->Refresh(sd_bus_message_get_bus(call));
        return changed ? sd_bus_reply_method_return(call, "aiai", 1, 0, 0)
                       : sd_bus_reply_method_return(call, "aiai", 0, 0);
    }

    static int MenuProperty(sd_bus*, const char*, const char*, const char* property,
                            sd_bus_message* reply, void*, sd_bus_error*) {
        std::string_view name(property);
        if (name == "Version")
            return sd_bus_message_append(reply, "u", 3u);
        if (name == "TextDirection")
            return sd_bus_message_append(reply, "s", "ltr");
        if (name == "Status")
            return sd_bus_message_append(reply, "s", "normal");
        if (name == "IconThemePath")
            return sd_bus_message_append(reply, "as", 0);
        return -EINVAL;
    }

    static const sd_bus_vtable kItemTable[];
    static const sd_bus_vtable kMenuTable[];

    bool has_ = false;
    HWND hwnd_ = nullptr;
    UINT id_ = 0;
    UINT callback_ = 0;
    int width_ = 0;
    int height_ = 0;
    std::vector<uint8_t> pixmap_;
    std::string tip_;
    std::vector<user::MenuItem> menu_;
    uint32_t revision_ = 1;
    std::string name_;
    bool published_ = false;
    bool reported_ = false;
    int retries_ = 0; // asked again of a watcher not ready yet
    sd_bus_slot* itemSlot_ = nullptr;
    sd_bus_slot* menuSlot_ = nullptr;
};

const sd_bus_vtable Tray::kItemTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Category", "s", Tray::ItemProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Id", "s", Tray::ItemProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Title", "s", Tray::ItemProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Status", "s", Tray::ItemProperty, 0, 0),
    SD_BUS_PROPERTY("IconName", "s", Tray::ItemProperty, 0, 0),
    SD_BUS_PROPERTY("IconPixmap", "a(iiay)", Tray::ItemProperty, 0, 0),
    SD_BUS_PROPERTY("ToolTip", "(sa(iiay)ss)", Tray::ItemProperty, 0, 0),
    SD_BUS_PROPERTY("ItemIsMenu", "b", Tray::ItemProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Menu", "o", Tray::ItemProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_METHOD("Activate", "ii", "", Tray::Activate, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("SecondaryActivate", "ii", "", Tray::Activate, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("ContextMenu", "ii", "", Tray::Ignore, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Scroll", "is", "", Tray::Ignore, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("NewIcon", "", 0),
    SD_BUS_SIGNAL("NewToolTip", "", 0),
    SD_BUS_SIGNAL("NewStatus", "s", 0),
    SD_BUS_VTABLE_END};

const sd_bus_vtable Tray::kMenuTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Version", "u", Tray::MenuProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("TextDirection", "s", Tray::MenuProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Status", "s", Tray::MenuProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconThemePath", "as", Tray::MenuProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_METHOD("GetLayout", "iias", "u(ia{sv}av)", Tray::GetLayout, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetGroupProperties", "aias", "a(ia{sv})", Tray::GetGroupProperties,
                  SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Event", "isvu", "", Tray::Event, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("EventGroup", "a(isvu)", "ai", Tray::EventGroup, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("AboutToShow", "i", "b", Tray::AboutToShow, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("AboutToShowGroup", "ai", "aiai", Tray::AboutToShowGroup,
                  SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("LayoutUpdated", "ui", 0),
    SD_BUS_SIGNAL("ItemsPropertiesUpdated", "a(ia{sv})a(ias)", 0),
    SD_BUS_SIGNAL("ItemActivationRequested", "iu", 0),
    SD_BUS_VTABLE_END};

void AttachOnce() {
    static bool attached = [] {
        Bus::Instance().OnConnect([](sd_bus* bus) { Tray::Instance().Attach(bus); });
        Bus::Instance().OnGone([] { Tray::Instance().Gone(); });
        return true;
    }();
    (void)attached;
}

} // namespace

void MirrorTrayIcon(const NOTIFYICONDATAW& data) {
    AttachOnce();
    Bus::Instance().Post([change = ChangeOf(data)](sd_bus* bus) mutable {
        Tray::Instance().Change(bus, std::move(change));
    });
}

void UnmirrorTrayIcon(HWND hwnd, UINT id) {
    AttachOnce();
    Bus::Instance().Post([hwnd, id](sd_bus* bus) { Tray::Instance().Remove(bus, hwnd, id); });
}

void RefreshTrayMenu() {
    Bus::Instance().Post([](sd_bus* bus) { Tray::Instance().Refresh(bus); });
}

} // namespace platform::desktop
