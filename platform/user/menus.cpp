// Pop-up menus: their items, and TrackPopupMenuEx, which shows one through
// the shell and runs the calling thread's messages until the user is done.
#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

#include "kernel/internal.h"
#include "user/menu_model.h"
#include "user/modal_wait.h"
#include "user/state.h"
#include "user/view.h"

namespace platform::user {
namespace {

struct Menu {
    std::vector<MenuItem> items;
};

struct Menus {
    std::mutex lock;
    std::map<uintptr_t, Menu> menus;
    uintptr_t next = 0x20000;
};

// Where the thread's TrackPopupMenuEx calls go while a capture runs.
thread_local std::vector<MenuItem>* t_capture = nullptr;
thread_local bool t_captured = false;

Menus& TheMenus() {
    static Menus* menus = new Menus;
    return *menus;
}

Menu* FindLocked(HMENU handle) {
    auto& menus = TheMenus().menus;
    auto found = menus.find(reinterpret_cast<uintptr_t>(handle));
    return found == menus.end() ? nullptr : &found->second;
}

// The index of the item that `position` names (by position or by command), or -1.
int IndexOf(const Menu& menu, UINT position, UINT flags) {
    if (flags & MF_BYPOSITION)
        return position < menu.items.size() ? static_cast<int>(position) : -1;
    for (size_t i = 0; i < menu.items.size(); ++i)
        if (!menu.items[i].Separator() && menu.items[i].id == position)
            return static_cast<int>(i);
    return -1;
}

MenuItem MakeItem(UINT flags, UINT_PTR id, LPCWSTR text) {
    MenuItem item;
    item.flags = flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED | MF_CHECKED);
    item.id = (flags & MF_SEPARATOR) ? 0 : id;
    if (!(flags & MF_SEPARATOR) && text)
        item.text = text;
    return item;
}

template <typename Change> BOOL WithMenu(HMENU handle, Change&& change) {
    std::lock_guard guard(TheMenus().lock);
    Menu* menu = FindLocked(handle);
    if (!menu) {
        Fail(ERROR_INVALID_MENU_HANDLE, __func__);
        return FALSE;
    }
    return change(*menu) ? TRUE : FALSE;
}

DWORD SetItemState(HMENU handle, UINT item, UINT flags, UINT mask) {
    std::lock_guard guard(TheMenus().lock);
    Menu* menu = FindLocked(handle);
    int index = menu ? IndexOf(*menu, item, flags) : -1;
    if (index < 0)
        return static_cast<DWORD>(-1);
    MenuItem& target = menu->items[index];
    DWORD previous = target.flags & mask;
    target.flags = (target.flags & ~mask) | (flags & mask);
    return previous;
}

// Takes the menu off the screen however the modal loop ends.
struct OpenMenuGuard {
    ~OpenMenuGuard() { TheView().closeMenu(); }
};

} // namespace
} // namespace platform::user

using namespace platform::user;

HMENU CreatePopupMenu() {
    Menus& menus = TheMenus();
    std::lock_guard guard(menus.lock);
    uintptr_t value = menus.next;
    menus.next += 4;
    menus.menus.emplace(value, Menu{});
    return reinterpret_cast<HMENU>(value);
}

BOOL DestroyMenu(HMENU menu) {
    std::lock_guard guard(TheMenus().lock);
    if (!TheMenus().menus.erase(reinterpret_cast<uintptr_t>(menu))) {
        Fail(ERROR_INVALID_MENU_HANDLE, __func__);
        return FALSE;
    }
    return TRUE;
}

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text) {
    return WithMenu(menu, [&](Menu& target) {
        target.items.push_back(MakeItem(flags, id, text));
        return true;
    });
}

BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCWSTR text) {
    return WithMenu(menu, [&](Menu& target) {
        int index = IndexOf(target, position, flags);
        if (index < 0 && !(flags & MF_BYPOSITION))
            return false;
        auto at = index < 0 ? target.items.end() : target.items.begin() + index;
        target.items.insert(at, MakeItem(flags, id, text));
        return true;
    });
}

BOOL ModifyMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCWSTR text) {
    return WithMenu(menu, [&](Menu& target) {
        int index = IndexOf(target, position, flags);
        if (index < 0)
            return false;
        target.items[index] = MakeItem(flags, id, text);
        return true;
    });
}

BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) {
    return WithMenu(menu, [&](Menu& target) {
        int index = IndexOf(target, position, flags);
        if (index < 0)
            return false;
        target.items.erase(target.items.begin() + index);
        return true;
    });
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
    return RemoveMenu(menu, position, flags);
}

DWORD EnableMenuItem(HMENU menu, UINT item, UINT flags) {
    return SetItemState(menu, item, flags, MF_GRAYED | MF_DISABLED);
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags) {
    return SetItemState(menu, item, flags, MF_CHECKED);
}

int GetMenuItemCount(HMENU menu) {
    std::lock_guard guard(TheMenus().lock);
    Menu* target = FindLocked(menu);
    return target ? static_cast<int>(target->items.size()) : -1;
}

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, LPTPMPARAMS) {
    EnsureStarted();
    std::vector<MenuItem> items;
    {
        std::lock_guard guard(TheMenus().lock);
        Menu* target = FindLocked(menu);
        if (!target) {
            Fail(ERROR_INVALID_MENU_HANDLE, __func__);
            return FALSE;
        }
        items = target->items;
    }
    if (!IsWindow(owner)) {
        Fail(ERROR_INVALID_WINDOW_HANDLE, __func__);
        return FALSE;
    }
    if (t_capture) {
        *t_capture = std::move(items);
        t_captured = true;
        return TRUE;
    }
    if (!TheView().openMenu(items, x, y, flags, GetCurrentThreadId()))
        return FALSE;
    UINT_PTR choice = 0;
    {
        OpenMenuGuard guard;
        while (!TheView().menuClosed(&choice))
            if (!RunModalStep())
                break;
    }
    TheView().menuClosed(&choice);
    if (flags & TPM_RETURNCMD)
        return static_cast<BOOL>(choice);
    if (!choice)
        return FALSE;
    if (!(flags & TPM_NONOTIFY))
        PostMessageW(owner, WM_COMMAND, MAKEWPARAM(choice, 0), 0);
    return TRUE;
}

namespace platform::user {

bool CaptureMenu(const std::function<void()>& callback, std::vector<MenuItem>* items) {
    std::vector<MenuItem>* outer = std::exchange(t_capture, items);
    bool outerCaptured = std::exchange(t_captured, false);
    callback();
    bool captured = t_captured;
    t_capture = outer;
    t_captured = outerCaptured;
    return captured;
}

} // namespace platform::user
