// The tray icons that programs put in the taskbar with Shell_NotifyIcon,
// each named by its window and identifier, in the order they were added.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/shell.h"

namespace platform::shell {

struct TrayIcon {
    HWND hwnd = nullptr;
    UINT id = 0;
    UINT callbackMessage = 0;   // 0: no NIF_MESSAGE
    std::shared_ptr<void> icon; // the shell's copy; null: nothing to show
    HICON given = nullptr;      // the handle the program gave, which tests compare
    std::u16string tip;
};

class TrayIcons {
public:
    static TrayIcons& Instance();

    // ERROR_SUCCESS or the error; the taskbar is drawn again on success.
    DWORD Change(DWORD message, const NOTIFYICONDATAW& data);
    // The icons whose windows still exist; the others are forgotten.
    std::vector<TrayIcon> List();
    // The icon's window and callback, for a tap; false when it is gone.
    bool Find(HWND hwnd, UINT id, TrayIcon* found);

private:
    TrayIcons() = default;
    DWORD Add(const NOTIFYICONDATAW& data);
    DWORD Modify(const NOTIFYICONDATAW& data);
    DWORD Delete(const NOTIFYICONDATAW& data);

    std::mutex lock_;
    std::vector<TrayIcon> icons_;
};

} // namespace platform::shell
