#include "shell/message_boxes.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "kernel/internal.h"
#include "platform/intl.h"
#include "platform/user.h"
#include "shell/canvas.h"
#include "user/compositor.h"

namespace platform::shell {
namespace {

constexpr int kOverlayBase = 0x10000; // overlay keys of boxes: base + id
constexpr int kWidth = 216;
constexpr int kCaptionHeight = 24;
constexpr int kMargin = 10;
constexpr int kIconSize = 32;
constexpr int kButtonWidth = 72;
constexpr int kButtonHeight = 26;
constexpr int kTextHeight = 13;
constexpr COLORREF kCaptionColour = RGB(0, 60, 136);
constexpr COLORREF kBodyColour = RGB(240, 240, 240);
constexpr COLORREF kTextColour = RGB(0, 0, 0);

struct Box {
    test::MessageBoxInfo info;
    RECT rect{};   // on the screen
    RECT button{}; // on the screen
    bool pressed = false;
    bool sawDown = false; // a press that began before the box opened is not the box's
};

struct State {
    std::mutex lock;
    std::condition_variable opened;
    std::vector<Box> boxes; // oldest first; the newest is on top
    int nextId = 1;
};

State& Shared() {
    static State* state = new State; // boxes may be open while the process ends
    return *state;
}

void Announce(const std::u16string& caption, const std::u16string& text) {
    std::string line = Utf16ToUtf8(caption.c_str()) + ": " + Utf16ToUtf8(text.c_str()) + "\n";
    fputs(line.c_str(), stderr);
}

bool Inside(const RECT& rect, int x, int y) {
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

void DrawIcon(Canvas& canvas, UINT type, int left, int top) {
    int cx = left + kIconSize / 2, cy = top + kIconSize / 2;
    RECT glyph{left, top, left + kIconSize, top + kIconSize};
    UINT centred = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND:
        canvas.Disc(cx, cy, kIconSize / 2 - 1, RGB(200, 30, 30));
        canvas.Text(u"X", glyph, centred, RGB(255, 255, 255), 18, true);
        break;
    case MB_ICONQUESTION:
        canvas.Disc(cx, cy, kIconSize / 2 - 1, RGB(30, 90, 200));
        canvas.Text(u"?", glyph, centred, RGB(255, 255, 255), 20, true);
        break;
    case MB_ICONEXCLAMATION:
        canvas.Triangle(cx, top + 1, kIconSize - 2, RGB(240, 190, 0));
        canvas.Text(u"!", RECT{left, top + 8, left + kIconSize, top + kIconSize}, centred,
                    RGB(0, 0, 0), 18, true);
        break;
    case MB_ICONASTERISK:
        canvas.Disc(cx, cy, kIconSize / 2 - 1, RGB(30, 90, 200));
        canvas.Text(u"i", glyph, centred, RGB(255, 255, 255), 20, true);
        break;
    }
}

bool HasIcon(UINT type) {
    UINT icon = type & MB_ICONMASK;
    return icon == MB_ICONHAND || icon == MB_ICONQUESTION || icon == MB_ICONEXCLAMATION ||
           icon == MB_ICONASTERISK;
}

// Lays the box out and draws it; fills the box's rectangles.
std::shared_ptr<gdi::Surface> Draw(Box& box) {
    int textLeft = kMargin + (HasIcon(box.info.type) ? kIconSize + kMargin : 0);
    int textWidth = kWidth - textLeft - kMargin;
    Canvas measure(1, 1);
    RECT textRect{0, 0, textWidth, 0};
    SelectObject(measure.Dc(), ShellFont(kTextHeight, false));
    DrawTextW(measure.Dc(), box.info.text.c_str(), static_cast<int>(box.info.text.size()),
              &textRect, DT_WORDBREAK | DT_CALCRECT | DT_NOPREFIX);
    int bodyHeight = std::max<int>(textRect.bottom, HasIcon(box.info.type) ? kIconSize : 0);
    int height = kCaptionHeight + kMargin + bodyHeight + kMargin + kButtonHeight + kMargin;
    height = std::min(height, host::kScreenHeight - 8);
    int left = (host::kScreenWidth - kWidth) / 2, top = (host::kScreenHeight - height) / 2;
    box.rect = RECT{left, top, left + kWidth, top + height};
    RECT button{(kWidth - kButtonWidth) / 2, height - kMargin - kButtonHeight,
                (kWidth + kButtonWidth) / 2, height - kMargin};
    box.button =
        RECT{left + button.left, top + button.top, left + button.right, top + button.bottom};

    Canvas canvas(kWidth, height);
    if (!canvas.Valid())
        return nullptr;
    canvas.Fill(RECT{0, 0, kWidth, height}, kBodyColour);
    canvas.Fill(RECT{0, 0, kWidth, kCaptionHeight}, kCaptionColour);
    canvas.Text(box.info.caption, RECT{8, 0, kWidth - 8, kCaptionHeight},
                DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS, RGB(255, 255, 255),
                kTextHeight, true);
    canvas.Frame(RECT{0, 0, kWidth, height}, RGB(40, 40, 40));
    int bodyTop = kCaptionHeight + kMargin;
    if (HasIcon(box.info.type))
        DrawIcon(canvas, box.info.type, kMargin, bodyTop);
    int textTop = bodyTop + std::max(0, (bodyHeight - static_cast<int>(textRect.bottom)) / 2);
    canvas.Text(box.info.text, RECT{textLeft, textTop, textLeft + textWidth, button.top - kMargin},
                DT_WORDBREAK, kTextColour, kTextHeight, false);
    canvas.Fill(button, RGB(255, 255, 255));
    canvas.Frame(button, RGB(0, 0, 0));
    canvas.Text(TranslateTextW(u"OK"), button, DT_CENTER | DT_VCENTER | DT_SINGLELINE, kTextColour,
                kTextHeight, true);
    return canvas.Surface();
}

} // namespace

MessageBoxes& MessageBoxes::Instance() {
    static MessageBoxes instance;
    return instance;
}

int MessageBoxes::Open(std::u16string caption, std::u16string text, UINT type, DWORD thread) {
    Announce(caption, text);
    Box box{{0, std::move(caption), std::move(text), type, thread, {}, {}}};
    auto picture = Draw(box);
    State& state = Shared();
    {
        std::lock_guard guard(state.lock);
        box.info.id = state.nextId++;
        state.boxes.push_back(box);
    }
    if (picture)
        user::SetOverlay(kOverlayBase + box.info.id, box.rect, picture,
                         user::OverlayBand::MessageBox);
    state.opened.notify_all();
    return box.info.id;
}

bool MessageBoxes::Dismiss(int id) {
    State& state = Shared();
    DWORD thread = 0;
    {
        std::lock_guard guard(state.lock);
        auto found = std::find_if(state.boxes.begin(), state.boxes.end(),
                                  [id](const Box& box) { return box.info.id == id; });
        if (found == state.boxes.end())
            return false;
        thread = found->info.thread;
        state.boxes.erase(found);
    }
    user::RemoveOverlay(kOverlayBase + id);
    if (thread != GetCurrentThreadId())
        WakeThread(thread);
    return true;
}

bool MessageBoxes::Closed(int id) {
    State& state = Shared();
    std::lock_guard guard(state.lock);
    return std::none_of(state.boxes.begin(), state.boxes.end(),
                        [id](const Box& box) { return box.info.id == id; });
}

std::vector<test::MessageBoxInfo> MessageBoxes::List() {
    State& state = Shared();
    std::lock_guard guard(state.lock);
    std::vector<test::MessageBoxInfo> list;
    for (const Box& box : state.boxes) {
        list.push_back(box.info);
        list.back().rect = box.rect;
        list.back().okButton = box.button;
    }
    return list;
}

bool MessageBoxes::WaitForAny(DWORD timeoutMs) {
    State& state = Shared();
    std::unique_lock guard(state.lock);
    return state.opened.wait_for(guard, RealDuration(timeoutMs),
                                 [&state] { return !state.boxes.empty(); });
}

bool MessageBoxes::TakeStylus(const host::InputEvent& event) {
    int dismiss = 0;
    {
        State& state = Shared();
        std::lock_guard guard(state.lock);
        if (state.boxes.empty())
            return false;
        Box& top = state.boxes.back();
        if (event.kind == host::InputKind::StylusDown)
            top.sawDown = true;
        else if (!top.sawDown)
            return false;
        bool onButton = Inside(top.button, event.x, event.y);
        if (event.kind == host::InputKind::StylusDown)
            top.pressed = onButton;
        else if (event.kind == host::InputKind::StylusUp) {
            if (top.pressed && onButton)
                dismiss = top.info.id;
            top.pressed = false;
        }
    }
    if (dismiss)
        Dismiss(dismiss);
    return true;
}

bool MessageBoxes::TakeKey(const host::InputEvent& event) {
    int dismiss = 0;
    {
        State& state = Shared();
        std::lock_guard guard(state.lock);
        if (state.boxes.empty())
            return false;
        if (event.kind == host::InputKind::KeyDown &&
            (event.key == VK_RETURN || event.key == VK_ESCAPE))
            dismiss = state.boxes.back().info.id;
    }
    if (dismiss)
        Dismiss(dismiss);
    return true;
}

} // namespace platform::shell

namespace platform::test {

std::vector<MessageBoxInfo> MessageBoxes() {
    return shell::MessageBoxes::Instance().List();
}
bool DismissMessageBox(int id) {
    return shell::MessageBoxes::Instance().Dismiss(id);
}
bool WaitForMessageBox(DWORD timeoutMs) {
    return shell::MessageBoxes::Instance().WaitForAny(timeoutMs);
}

} // namespace platform::test
