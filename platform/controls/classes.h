// The controls' window classes, and what their procedures share.
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "platform/controls.h"

namespace platform::controls {

// "EDIT", "BUTTON" and "COMBOBOX" (with its drop-down list): registered
// when the window system starts, as every program may create them.
void RegisterSystemClasses();
// "SysListView32", registered by InitCommonControlsEx.
void RegisterListView();

LRESULT CALLBACK EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ComboBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ComboListProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ListViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

constexpr const WCHAR* kComboListClass = u"ComboLBox";

// The state of each window of one control class. A control's messages all
// run on the thread that made it, so only the map itself needs the lock;
// a state is dropped at WM_DESTROY, on that same thread.
template <typename T> class WindowStates {
public:
    T* Find(HWND hwnd) {
        std::lock_guard guard(lock_);
        auto found = states_.find(hwnd);
        return found == states_.end() ? nullptr : found->second.get();
    }
    T& Make(HWND hwnd) {
        std::lock_guard guard(lock_);
        auto& slot = states_[hwnd];
        slot = std::make_unique<T>();
        return *slot;
    }
    void Drop(HWND hwnd) {
        std::unique_ptr<T> released;
        std::lock_guard guard(lock_);
        auto found = states_.find(hwnd);
        if (found == states_.end())
            return;
        released = std::move(found->second);
        states_.erase(found);
    }

private:
    std::mutex lock_;
    std::map<HWND, std::unique_ptr<T>> states_;
};

// Tells the control's parent `code` (WM_COMMAND: id in the low word, code in
// the high word, the control in lParam).
void NotifyParent(HWND control, WORD code);

} // namespace platform::controls
