#include "shell/notifications.h"

#include <algorithm>
#include <cstring>

#include "desktop/notification_mirror.h"
#include "platform/user.h"
#include "shell/bubble_view.h"
#include "shell/canvas.h"
#include "shell/taskbar.h"
#include "user/compositor.h"
#include "user/state.h"

namespace platform::shell {

struct Notifications::Bubble {
    CLSID clsid{};
    DWORD id = 0;
    SHNP priority = SHNP_INFORM;
    DWORD duration = 0;
    DWORD flags = 0;
    HWND sink = nullptr;
    LPARAM lParam = 0;
    std::shared_ptr<void> icon;
    std::u16string title;
    HtmlDocument document;
    bool showing = false;
    int key = 0;         // its overlay
    int pressed = -1;    // the button held down
    int focused = -1;    // the button the keyboard is on
    BubblePicture shown; // as it was drawn last; rect empty while it does not show
};

namespace {

constexpr int kOverlayBase = 0x1000; // overlay keys of bubbles: base + a number of their own

std::vector<desktop::BubbleButton> ButtonsOf(const HtmlDocument& document) {
    std::vector<desktop::BubbleButton> buttons;
    for (const HtmlButton& button : document.buttons)
        buttons.push_back(desktop::BubbleButton{WORD(button.command), button.label});
    return buttons;
}

std::u16string Copy(LPCWSTR text) {
    return text ? std::u16string(text) : std::u16string();
}

bool Inside(const RECT& rect, int x, int y) {
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

int ButtonAt(const std::vector<RECT>& buttons, int x, int y) {
    for (size_t i = 0; i < buttons.size(); ++i)
        if (Inside(buttons[i], x, y))
            return static_cast<int>(i);
    return -1;
}

} // namespace

bool SameClsid(const CLSID& a, const CLSID& b) {
    return std::memcmp(&a, &b, sizeof(CLSID)) == 0;
}

Notifications& Notifications::Instance() {
    static auto* notifications = new Notifications; // bubbles may be up while the process ends
    return *notifications;
}

Notifications::Bubble* Notifications::FindLocked(const CLSID& clsid, DWORD id) {
    for (auto& bubble : bubbles_)
        if (bubble->id == id && SameClsid(bubble->clsid, clsid))
            return bubble.get();
    return nullptr;
}

LRESULT Notifications::Add(const SHNOTIFICATIONDATA& data) {
    auto bubble = std::make_shared<Bubble>();
    bubble->clsid = data.clsid;
    bubble->id = data.dwID;
    bubble->priority = data.npPriority;
    bubble->duration = data.csDuration;
    bubble->flags = data.grfFlags;
    bubble->sink = data.hwndSink;
    bubble->lParam = data.lParam;
    bubble->icon = CopyOfIcon(data.hicon);
    bubble->title = Copy(data.pszTitle);
    bubble->document = ReadBubbleHtml(Copy(data.pszHTML));
    bubble->showing = data.npPriority != SHNP_ICONIC && !(data.grfFlags & SHNF_STRAIGHTTOTRAY);
    {
        std::lock_guard guard(lock_);
        if (FindLocked(data.clsid, data.dwID))
            return ERROR_ALREADY_EXISTS;
        bubble->key = kOverlayBase + nextKey_++;
        desktop::MirrorBubble(data, PlainText(bubble->document), ButtonsOf(bubble->document));
        bubbles_.push_back(std::move(bubble));
    }
    Present();
    RefreshTaskbar();
    return ERROR_SUCCESS;
}

LRESULT Notifications::Update(DWORD mask, const SHNOTIFICATIONDATA& data) {
    std::shared_ptr<void> icon = mask & SHNUM_ICON ? CopyOfIcon(data.hicon) : nullptr;
    HtmlDocument document = mask & SHNUM_HTML ? ReadBubbleHtml(Copy(data.pszHTML)) : HtmlDocument{};
    {
        std::lock_guard guard(lock_);
        Bubble* bubble = FindLocked(data.clsid, data.dwID);
        if (!bubble)
            return ERROR_NOT_FOUND;
        if (mask & SHNUM_PRIORITY) {
            bubble->priority = data.npPriority;
            bubble->showing = data.npPriority != SHNP_ICONIC;
        }
        if (mask & SHNUM_DURATION)
            bubble->duration = data.csDuration;
        if (mask & SHNUM_ICON)
            bubble->icon = std::move(icon);
        if (mask & SHNUM_HTML) {
            bubble->document = std::move(document);
            bubble->pressed = -1;
            if (bubble->focused >= int(bubble->document.buttons.size()))
                bubble->focused = -1;
        }
        if (mask & SHNUM_TITLE)
            bubble->title = Copy(data.pszTitle);
        if (mask & (SHNUM_HTML | SHNUM_TITLE)) {
            SHNOTIFICATIONDATA shown = data;
            shown.pszTitle = bubble->title.c_str();
            shown.hwndSink = bubble->sink; // the bubble's, whoever updates it
            desktop::MirrorBubble(shown, PlainText(bubble->document), ButtonsOf(bubble->document));
        }
    }
    Present();
    RefreshTaskbar();
    return ERROR_SUCCESS;
}

LRESULT Notifications::Remove(const CLSID& clsid, DWORD id) {
    {
        std::lock_guard guard(lock_);
        auto before = bubbles_.size();
        std::erase_if(bubbles_, [&](const std::shared_ptr<Bubble>& bubble) {
            return bubble->id == id && SameClsid(bubble->clsid, clsid);
        });
        if (bubbles_.size() == before)
            return ERROR_NOT_FOUND;
    }
    desktop::UnmirrorBubble(clsid, id);
    Present();
    RefreshTaskbar();
    return ERROR_SUCCESS;
}

std::vector<NotificationIcon> Notifications::Icons() {
    std::lock_guard guard(lock_);
    std::vector<NotificationIcon> icons;
    for (const auto& bubble : bubbles_)
        icons.push_back(NotificationIcon{bubble->clsid, bubble->id, bubble->icon});
    return icons;
}

void Notifications::ToggleShowing(const CLSID& clsid, DWORD id) {
    {
        std::lock_guard guard(lock_);
        Bubble* bubble = FindLocked(clsid, id);
        if (!bubble)
            return;
        bubble->showing = !bubble->showing;
        bubble->pressed = -1;
        bubble->focused = -1;
    }
    Present();
}

void Notifications::Present() {
    repainter_.Request([this] { PresentNow(); });
}

// Draws every bubble that shows, oldest at the bottom, and takes the
// others off the screen.
void Notifications::PresentNow() {
    struct Job {
        std::shared_ptr<Bubble> bubble;
        std::u16string title;
        std::shared_ptr<void> icon;
        HtmlDocument document;
        int pressed;
        int focused;
    };
    std::vector<Job> jobs;
    {
        std::lock_guard guard(lock_);
        for (const auto& bubble : bubbles_)
            if (bubble->showing)
                jobs.push_back(Job{bubble, bubble->title, bubble->icon, bubble->document,
                                   bubble->pressed, bubble->focused});
    }
    std::vector<int> keys;
    for (const Job& job : jobs) {
        BubblePicture picture = DrawBubble(job.title, static_cast<HICON>(job.icon.get()),
                                           job.document, job.pressed, job.focused);
        if (!picture.surface)
            continue;
        user::SetOverlay(job.bubble->key, picture.rect, picture.surface, user::OverlayBand::Bubble,
                         picture.shape);
        keys.push_back(job.bubble->key);
        std::lock_guard guard(lock_);
        job.bubble->shown = std::move(picture);
        job.bubble->shown.surface = nullptr;
    }
    for (int key : shownKeys_)
        if (std::find(keys.begin(), keys.end(), key) == keys.end())
            user::RemoveOverlay(key);
    shownKeys_ = keys;
    std::lock_guard guard(lock_);
    for (const auto& bubble : bubbles_)
        if (std::find(keys.begin(), keys.end(), bubble->key) == keys.end())
            bubble->shown = BubblePicture{};
}

Notifications::Bubble* Notifications::AtLocked(int x, int y) {
    for (auto bubble = bubbles_.rbegin(); bubble != bubbles_.rend(); ++bubble)
        if ((*bubble)->showing && Inside((*bubble)->shown.rect, x, y))
            return bubble->get();
    return nullptr;
}

bool Notifications::TakeStylus(const host::InputEvent& event) {
    HWND sink = nullptr;
    UINT command = 0;
    bool changed = false;
    {
        std::lock_guard guard(lock_);
        if (event.kind == host::InputKind::StylusDown) {
            Bubble* bubble = AtLocked(event.x, event.y);
            if (!bubble)
                return false;
            pressing_ = true;
            pressClsid_ = bubble->clsid;
            pressId_ = bubble->id;
            pressButton_ = ButtonAt(bubble->shown.buttons, event.x, event.y);
            changed = bubble->pressed != pressButton_;
            bubble->pressed = pressButton_;
        } else {
            if (!pressing_)
                return false;
            Bubble* bubble = FindLocked(pressClsid_, pressId_);
            int over = bubble ? ButtonAt(bubble->shown.buttons, event.x, event.y) : -1;
            int lit = over == pressButton_ ? pressButton_ : -1;
            if (event.kind == host::InputKind::StylusUp) {
                pressing_ = false;
                lit = -1;
                if (bubble && over >= 0 && over == pressButton_ &&
                    static_cast<size_t>(over) < bubble->document.buttons.size()) {
                    sink = bubble->sink;
                    command = bubble->document.buttons[over].command;
                }
            }
            if (bubble && bubble->pressed != lit) {
                bubble->pressed = lit;
                changed = true;
            }
        }
    }
    if (changed)
        Present();
    if (sink)
        PostMessageW(sink, WM_COMMAND, MAKEWPARAM(command, 0), 0);
    return true;
}

Notifications::Bubble* Notifications::FrontWithButtonsLocked() {
    for (auto bubble = bubbles_.rbegin(); bubble != bubbles_.rend(); ++bubble)
        if ((*bubble)->showing && !(*bubble)->document.buttons.empty())
            return bubble->get();
    return nullptr;
}

bool Notifications::TakeKey(const host::InputEvent& event) {
    HWND sink = nullptr;
    UINT command = 0;
    {
        std::lock_guard guard(lock_);
        Bubble* bubble = FrontWithButtonsLocked();
        if (!bubble)
            return false;
        int count = int(bubble->document.buttons.size());
        int step = 0;
        switch (event.key) {
        case VK_TAB:
        case VK_RIGHT:
        case VK_DOWN:
            step = 1;
            break;
        case VK_LEFT:
        case VK_UP:
            step = -1;
            break;
        case VK_RETURN:
        case VK_ESCAPE:
            break;
        default:
            return false;
        }
        if (event.kind != host::InputKind::KeyDown)
            return true;
        if (step) {
            int from = bubble->focused < 0 ? (step > 0 ? -1 : count) : bubble->focused;
            bubble->focused = (from + step + count) % count;
        } else if (event.key == VK_ESCAPE) {
            bubble->showing = false;
            bubble->focused = -1;
        } else if (bubble->focused >= 0) {
            sink = bubble->sink;
            command = bubble->document.buttons[bubble->focused].command;
        }
    }
    Present();
    if (sink)
        PostMessageW(sink, WM_COMMAND, MAKEWPARAM(command, 0), 0);
    return true;
}

std::vector<test::BubbleInfo> Notifications::List() {
    std::vector<NotificationIcon> icons = Icons();
    std::vector<test::BubbleInfo> list;
    std::lock_guard guard(lock_);
    for (const auto& bubble : bubbles_) {
        test::BubbleInfo info{bubble->clsid,
                              bubble->id,
                              bubble->sink,
                              bubble->showing,
                              bubble->title,
                              PlainText(bubble->document),
                              {},
                              bubble->shown.rect,
                              RECT{}};
        for (size_t i = 0; i < bubble->document.buttons.size(); ++i) {
            const HtmlButton& button = bubble->document.buttons[i];
            RECT rect = i < bubble->shown.buttons.size() ? bubble->shown.buttons[i] : RECT{};
            info.buttons.push_back(test::BubbleButtonInfo{button.command, button.label, rect});
        }
        list.push_back(std::move(info));
    }
    return list;
}

} // namespace platform::shell

using platform::shell::Notifications;

LRESULT SHNotificationAdd(SHNOTIFICATIONDATA* data) {
    platform::user::EnsureStarted();
    LRESULT result = data ? Notifications::Instance().Add(*data) : ERROR_INVALID_PARAMETER;
    if (result != ERROR_SUCCESS)
        platform::user::Fail(static_cast<DWORD>(result), __func__);
    return result;
}

LRESULT SHNotificationUpdate(DWORD mask, SHNOTIFICATIONDATA* data) {
    platform::user::EnsureStarted();
    LRESULT result = data ? Notifications::Instance().Update(mask, *data) : ERROR_INVALID_PARAMETER;
    if (result != ERROR_SUCCESS)
        platform::user::Fail(static_cast<DWORD>(result), __func__);
    return result;
}

LRESULT SHNotificationRemove(const CLSID* clsid, DWORD id) {
    platform::user::EnsureStarted();
    LRESULT result = clsid ? Notifications::Instance().Remove(*clsid, id) : ERROR_INVALID_PARAMETER;
    if (result != ERROR_SUCCESS)
        platform::user::Fail(static_cast<DWORD>(result), __func__);
    return result;
}

namespace platform::test {

std::vector<BubbleInfo> Bubbles() {
    std::vector<BubbleInfo> list = shell::Notifications::Instance().List();
    for (BubbleInfo& info : list)
        info.trayIcon = shell::TaskbarNotificationIcon(info.clsid, info.id);
    return list;
}

} // namespace platform::test
