#include "shell/tray_icons.h"

#include <algorithm>

#include "desktop/tray_mirror.h"
#include "platform/user.h"
#include "shell/canvas.h"
#include "shell/taskbar.h"
#include "user/state.h"

namespace platform::shell {
namespace {

constexpr size_t kTipLength = std::size(NOTIFYICONDATAW{}.szTip);

// The fields that `data.uFlags` names, taken into `icon`.
void Take(TrayIcon& icon, const NOTIFYICONDATAW& data) {
    if (data.uFlags & NIF_MESSAGE)
        icon.callbackMessage = data.uCallbackMessage;
    if (data.uFlags & NIF_ICON) {
        icon.icon = CopyOfIcon(data.hIcon);
        icon.given = data.hIcon;
    }
    if (data.uFlags & NIF_TIP) {
        const WCHAR* end = std::find(data.szTip, data.szTip + kTipLength, u'\0');
        icon.tip.assign(data.szTip, end);
    }
}

} // namespace

TrayIcons& TrayIcons::Instance() {
    static auto* icons = new TrayIcons; // icons may be in the tray while the process ends
    return *icons;
}

DWORD TrayIcons::Change(DWORD message, const NOTIFYICONDATAW& data) {
    DWORD result = ERROR_INVALID_PARAMETER;
    switch (message) {
    case NIM_ADD:
        result = Add(data);
        break;
    case NIM_MODIFY:
        result = Modify(data);
        break;
    case NIM_DELETE:
        result = Delete(data);
        break;
    }
    if (result == ERROR_SUCCESS) {
        RefreshTaskbar();
        if (message == NIM_DELETE)
            desktop::UnmirrorTrayIcon(data.hWnd, data.uID);
        else
            desktop::MirrorTrayIcon(data);
    }
    return result;
}

DWORD TrayIcons::Add(const NOTIFYICONDATAW& data) {
    if (!IsWindow(data.hWnd))
        return ERROR_INVALID_WINDOW_HANDLE;
    TrayIcon icon{data.hWnd, data.uID, 0, nullptr, nullptr, {}};
    Take(icon, data);
    std::lock_guard guard(lock_);
    for (const TrayIcon& present : icons_)
        if (present.hwnd == data.hWnd && present.id == data.uID)
            return ERROR_ALREADY_EXISTS;
    icons_.push_back(std::move(icon));
    return ERROR_SUCCESS;
}

DWORD TrayIcons::Modify(const NOTIFYICONDATAW& data) {
    TrayIcon changed;
    {
        std::lock_guard guard(lock_);
        auto found = std::find_if(icons_.begin(), icons_.end(), [&](const TrayIcon& icon) {
            return icon.hwnd == data.hWnd && icon.id == data.uID;
        });
        if (found == icons_.end())
            return ERROR_NOT_FOUND;
        changed = *found;
    }
    Take(changed, data); // copies the icon outside the lock
    std::lock_guard guard(lock_);
    for (TrayIcon& icon : icons_)
        if (icon.hwnd == data.hWnd && icon.id == data.uID) {
            icon = std::move(changed);
            return ERROR_SUCCESS;
        }
    return ERROR_NOT_FOUND;
}

DWORD TrayIcons::Delete(const NOTIFYICONDATAW& data) {
    std::lock_guard guard(lock_);
    auto before = icons_.size();
    std::erase_if(icons_, [&](const TrayIcon& icon) {
        return icon.hwnd == data.hWnd && icon.id == data.uID;
    });
    return icons_.size() < before ? ERROR_SUCCESS : ERROR_NOT_FOUND;
}

std::vector<TrayIcon> TrayIcons::List() {
    std::vector<TrayIcon> icons;
    {
        std::lock_guard guard(lock_);
        icons = icons_;
    }
    std::vector<HWND> gone;
    for (const TrayIcon& icon : icons)
        if (!IsWindow(icon.hwnd))
            gone.push_back(icon.hwnd);
    if (gone.empty())
        return icons;
    auto isGone = [&](const TrayIcon& icon) {
        return std::find(gone.begin(), gone.end(), icon.hwnd) != gone.end();
    };
    std::erase_if(icons, isGone);
    std::lock_guard guard(lock_);
    std::erase_if(icons_, isGone);
    return icons;
}

bool TrayIcons::Find(HWND hwnd, UINT id, TrayIcon* found) {
    std::lock_guard guard(lock_);
    for (const TrayIcon& icon : icons_)
        if (icon.hwnd == hwnd && icon.id == id) {
            *found = icon;
            return true;
        }
    return false;
}

} // namespace platform::shell

BOOL Shell_NotifyIcon(DWORD message, PNOTIFYICONDATAW data) {
    platform::user::EnsureStarted();
    DWORD result = data ? platform::shell::TrayIcons::Instance().Change(message, *data)
                        : ERROR_INVALID_PARAMETER;
    if (result != ERROR_SUCCESS) {
        platform::user::Fail(result, __func__);
        return FALSE;
    }
    return TRUE;
}
