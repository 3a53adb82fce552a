#include "shell/menu_view.h"

#include <algorithm>
#include <mutex>

#include "kernel/internal.h"
#include "platform/test/user.h"
#include "shell/canvas.h"
#include "user/compositor.h"

namespace platform::shell {
namespace {

constexpr int kOverlayKey = 1;
constexpr int kItemHeight = 24;
constexpr int kSeparatorHeight = 7;
constexpr int kCheckWidth = 20;
constexpr int kRightPadding = 14;
constexpr int kMinWidth = 100;
constexpr int kTextHeight = 13;

struct Session {
    bool open = false;
    bool closed = true;
    UINT_PTR choice = 0;
    DWORD thread = 0;
    std::vector<user::MenuItem> items;
    std::vector<RECT> rows; // menu coordinates
    RECT rect{};            // on the screen
    int highlight = -1;
    bool pressedInside = false;
    bool sawDown = false; // a press that began before the menu opened is not the menu's
};

std::mutex g_lock;
Session g_session;

int Width(const std::vector<user::MenuItem>& items) {
    Canvas measure(1, 1);
    SelectObject(measure.Dc(), ShellFont(kTextHeight, false));
    int width = kMinWidth;
    for (const auto& item : items) {
        if (item.Separator())
            continue;
        SIZE size{};
        GetTextExtentPoint32W(measure.Dc(), item.text.c_str(), static_cast<int>(item.text.size()),
                              &size);
        width = std::max<int>(width, size.cx + kCheckWidth + kRightPadding);
    }
    return std::min(width, host::kScreenWidth);
}

// Within the screen: a menu that does not fit right or below the point
// opens to the left or above it, and never leaves the screen.
LONG Place(LONG at, LONG size, LONG limit) {
    if (at + size > limit)
        at = at - size >= 0 ? at - size : limit - size;
    return std::clamp<LONG>(at, 0, std::max<LONG>(0, limit - size));
}

std::shared_ptr<gdi::Surface> DrawLocked(const Session& session) {
    int width = session.rect.right - session.rect.left;
    int height = session.rect.bottom - session.rect.top;
    Canvas canvas(width, height);
    if (!canvas.Valid())
        return nullptr;
    canvas.Fill(RECT{0, 0, width, height}, RGB(255, 255, 255));
    for (size_t i = 0; i < session.items.size(); ++i) {
        const auto& item = session.items[i];
        RECT row = session.rows[i];
        if (item.Separator()) {
            int middle = (row.top + row.bottom) / 2;
            canvas.Fill(RECT{4, middle, width - 4, middle + 1}, RGB(160, 160, 160));
            continue;
        }
        bool lit = static_cast<int>(i) == session.highlight;
        if (lit)
            canvas.Fill(row, RGB(0, 60, 136));
        COLORREF colour =
            !item.Enabled() ? RGB(150, 150, 150) : (lit ? RGB(255, 255, 255) : RGB(0, 0, 0));
        if (item.flags & MF_CHECKED)
            canvas.Text(u"\u2713", RECT{row.left, row.top, row.left + kCheckWidth, row.bottom},
                        DT_CENTER | DT_VCENTER | DT_SINGLELINE, colour, kTextHeight, true);
        canvas.Text(item.text, RECT{row.left + kCheckWidth, row.top, row.right - 4, row.bottom},
                    DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS, colour, kTextHeight,
                    false);
    }
    canvas.Frame(RECT{0, 0, width, height}, RGB(40, 40, 40));
    return canvas.Surface();
}

void ShowLocked(const Session& session) {
    if (auto picture = DrawLocked(session))
        user::SetOverlay(kOverlayKey, session.rect, picture, user::OverlayBand::Popup);
}

int RowAtLocked(const Session& session, int x, int y) {
    int mx = x - session.rect.left, my = y - session.rect.top;
    for (size_t i = 0; i < session.rows.size(); ++i) {
        const RECT& row = session.rows[i];
        if (mx >= row.left && mx < row.right && my >= row.top && my < row.bottom)
            return static_cast<int>(i);
    }
    return -1;
}

void FinishLocked(UINT_PTR choice) {
    g_session.open = false;
    g_session.closed = true;
    g_session.choice = choice;
    user::RemoveOverlay(kOverlayKey);
    WakeThread(g_session.thread);
}

int Step(const Session& session, int from, int direction) {
    int count = static_cast<int>(session.items.size());
    for (int i = 1; i <= count; ++i) {
        int at =
            ((from < 0 ? (direction > 0 ? -1 : count) : from) + direction * i + count * 2) % count;
        if (session.items[at].Enabled())
            return at;
    }
    return -1;
}

} // namespace

bool OpenMenu(const std::vector<user::MenuItem>& items, int x, int y, UINT flags, DWORD thread) {
    if (items.empty())
        return false;
    std::lock_guard guard(g_lock);
    if (g_session.open)
        return false;
    Session session;
    session.open = true;
    session.closed = false;
    session.thread = thread;
    session.items = items;
    int width = Width(items), height = 2;
    for (const auto& item : items) {
        int rowHeight = item.Separator() ? kSeparatorHeight : kItemHeight;
        session.rows.push_back(RECT{1, height - 1, width - 1, height - 1 + rowHeight});
        height += rowHeight;
    }
    height = std::min(height, static_cast<int>(host::kScreenHeight));
    LONG left = x, top = y;
    if (flags & TPM_RIGHTALIGN)
        left = x - width;
    else if (flags & TPM_CENTERALIGN)
        left = x - width / 2;
    if (flags & TPM_BOTTOMALIGN)
        top = y - height;
    else if (flags & TPM_VCENTERALIGN)
        top = y - height / 2;
    left = Place(left, width, host::kScreenWidth);
    top = Place(top, height, host::kScreenHeight);
    session.rect = RECT{left, top, left + width, top + height};
    g_session = std::move(session);
    ShowLocked(g_session);
    return true;
}

bool MenuClosed(UINT_PTR* choice) {
    std::lock_guard guard(g_lock);
    if (choice)
        *choice = g_session.choice;
    return g_session.closed;
}

void CloseMenu() {
    std::lock_guard guard(g_lock);
    if (g_session.open)
        FinishLocked(0);
}

bool MenuTakeStylus(const host::InputEvent& event) {
    std::lock_guard guard(g_lock);
    Session& session = g_session;
    if (!session.open)
        return false;
    if (event.kind == host::InputKind::StylusDown)
        session.sawDown = true;
    else if (!session.sawDown)
        return false;
    int row = RowAtLocked(session, event.x, event.y);
    int lit = row >= 0 && session.items[row].Enabled() ? row : -1;
    switch (event.kind) {
    case host::InputKind::StylusDown:
        session.pressedInside =
            row >= 0 || (event.x >= session.rect.left && event.x < session.rect.right &&
                         event.y >= session.rect.top && event.y < session.rect.bottom);
        if (!session.pressedInside) {
            FinishLocked(0);
            return true;
        }
        break;
    case host::InputKind::StylusMove:
        break;
    case host::InputKind::StylusUp:
        if (session.pressedInside && lit >= 0) {
            FinishLocked(session.items[lit].id);
            return true;
        }
        break;
    default:
        return true;
    }
    if (lit != session.highlight) {
        session.highlight = lit;
        ShowLocked(session);
    }
    return true;
}

bool MenuTakeKey(const host::InputEvent& event) {
    std::lock_guard guard(g_lock);
    Session& session = g_session;
    if (!session.open)
        return false;
    if (event.kind != host::InputKind::KeyDown)
        return true;
    switch (event.key) {
    case VK_ESCAPE:
        FinishLocked(0);
        return true;
    case VK_RETURN:
        if (session.highlight >= 0)
            FinishLocked(session.items[session.highlight].id);
        return true;
    case VK_UP:
    case VK_DOWN:
    case VK_TAB:
        session.highlight = Step(session, session.highlight, event.key == VK_UP ? -1 : 1);
        ShowLocked(session);
        return true;
    }
    return true;
}

} // namespace platform::shell

namespace platform::test {

bool ShowingMenu(MenuInfo* info) {
    std::lock_guard guard(shell::g_lock);
    const shell::Session& session = shell::g_session;
    if (!session.open)
        return false;
    if (info) {
        info->rect = session.rect;
        info->items.clear();
        info->texts.clear();
        for (size_t i = 0; i < session.rows.size(); ++i) {
            const RECT& row = session.rows[i];
            info->items.push_back(RECT{row.left + session.rect.left, row.top + session.rect.top,
                                       row.right + session.rect.left,
                                       row.bottom + session.rect.top});
            info->texts.push_back(session.items[i].text);
        }
        info->highlighted = session.highlight;
    }
    return true;
}

bool WaitForMenu(DWORD timeoutMs) {
    uint64_t end = NowMs() + timeoutMs;
    while (!ShowingMenu(nullptr)) {
        if (NowMs() >= end)
            return false;
        Sleep(1);
    }
    return true;
}

} // namespace platform::test
