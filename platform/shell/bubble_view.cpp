#include "shell/bubble_view.h"

#include <algorithm>

#include "host/host.h"
#include "shell/canvas.h"
#include "shell/taskbar.h"

namespace platform::shell {
namespace {

constexpr int kLeft = 6;
constexpr int kTop = kTaskbarRect.bottom + 4;
constexpr int kWidth = host::kScreenWidth - 2 * kLeft;
constexpr int kMaxHeight = host::kScreenHeight - kTop - 6;
constexpr int kRadius = 8;
constexpr int kBandHeight = 24;
constexpr int kMargin = 10;
constexpr int kTextWidth = kWidth - 2 * kMargin;
constexpr int kTextSize = 12;
constexpr int kLabelSize = 11;
constexpr int kHeadingSize = 17;
constexpr int kLineHeight = 16;
constexpr int kHeadingHeight = 23;
constexpr int kBlankHeight = 8;
constexpr int kButtonHeight = 26;
constexpr int kButtonGap = 5;
constexpr int kButtonsPerRow = 3;
constexpr int kIconSize = 16;

constexpr COLORREF kBorder = RGB(30, 62, 120);
constexpr COLORREF kBand = RGB(40, 90, 170);
constexpr COLORREF kBody = RGB(250, 250, 244);
constexpr COLORREF kTextColour = RGB(24, 24, 24);
constexpr COLORREF kHeadingColour = RGB(10, 46, 112);
constexpr COLORREF kButtonFace = RGB(226, 233, 245);
constexpr COLORREF kButtonPressed = RGB(40, 90, 170);
constexpr COLORREF kButtonText = RGB(10, 30, 70);

// A piece of text at its place in the body.
struct Fragment {
    int x, y, height;
    std::u16string text;
    int size;
    bool bold;
    COLORREF colour;
};

class Flow {
public:
    void Line(const HtmlLine& line) {
        if (y_ > kMaxHeight)
            return; // nothing below shows
        if (line.runs.empty()) {
            y_ += kBlankHeight;
            return;
        }
        height_ = line.heading ? kHeadingHeight : kLineHeight;
        size_ = line.heading ? kHeadingSize : kTextSize;
        colour_ = line.heading ? kHeadingColour : kTextColour;
        x_ = 0;
        for (const HtmlRun& run : line.runs)
            Run(run.text, line.heading || run.bold);
        y_ += height_;
    }
    int Height() const { return y_; }
    const std::vector<Fragment>& Fragments() const { return fragments_; }

private:
    // A run that fits the rest of its row is drawn whole, so that a text of
    // several words in a right-to-left script keeps its order; a longer one
    // wraps word by word.
    void Run(const std::u16string& text, bool bold) {
        if (y_ <= kMaxHeight && !text.empty() && x_ + TextWidth(text, size_, bold) <= kTextWidth &&
            !(x_ == 0 && text.front() == u' ')) {
            Place(text, bold);
            x_ += TextWidth(text, size_, bold);
            return;
        }
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find(u' ', start);
            end = end == std::u16string::npos ? text.size() : end + 1; // the space goes along
            Word(text.substr(start, end - start), bold);
            start = end;
        }
    }

    void Word(std::u16string word, bool bold) {
        if (y_ > kMaxHeight)
            return;
        int width = TextWidth(word, size_, bold);
        std::u16string_view visible(word);
        while (!visible.empty() && visible.back() == u' ')
            visible.remove_suffix(1);
        if (x_ > 0 && x_ + TextWidth(visible, size_, bold) > kTextWidth)
            NewRow();
        while (width > kTextWidth - x_ && x_ == 0 && word.size() > 1) {
            size_t fits = Fitting(word, bold);
            Place(word.substr(0, fits), bold);
            word.erase(0, fits);
            NewRow();
            width = TextWidth(word, size_, bold);
        }
        if (word.empty() || (x_ == 0 && word.front() == u' '))
            return;
        Place(word, bold);
        x_ += width;
    }

    // How many code units of a word too wide for a row fill one: at least one
    // character, and a surrogate pair stays whole.
    size_t Fitting(const std::u16string& word, bool bold) const {
        size_t fits = 0;
        while (fits < word.size()) {
            size_t next = fits + 1;
            if (next < word.size() && word[next] >= 0xDC00 && word[next] < 0xE000)
                ++next;
            if (fits > 0 &&
                TextWidth(std::u16string_view(word).substr(0, next), size_, bold) > kTextWidth)
                break;
            fits = next;
        }
        return fits;
    }

    void Place(const std::u16string& text, bool bold) {
        fragments_.push_back(Fragment{x_, y_, height_, text, size_, bold, colour_});
    }
    void NewRow() {
        y_ += height_;
        x_ = 0;
    }

    std::vector<Fragment> fragments_;
    int x_ = 0, y_ = 0;
    int height_ = kLineHeight, size_ = kTextSize;
    COLORREF colour_ = kTextColour;
};

// The buttons' rectangles in the panel, rows of up to three filling the width.
std::vector<RECT> ButtonRects(size_t count, int top) {
    std::vector<RECT> rects;
    for (size_t first = 0; first < count; first += kButtonsPerRow) {
        int inRow = static_cast<int>(std::min<size_t>(kButtonsPerRow, count - first));
        int width = (kTextWidth - kButtonGap * (inRow - 1)) / inRow;
        for (int i = 0; i < inRow; ++i) {
            int left = kMargin + i * (width + kButtonGap);
            rects.push_back(RECT{left, top, left + width, top + kButtonHeight});
        }
        top += kButtonHeight + kButtonGap;
    }
    return rects;
}

void DrawPanel(Canvas& canvas, int height, const std::u16string& title, HICON icon) {
    canvas.RoundedFill(RECT{0, 0, kWidth, height}, kRadius, kBorder);
    canvas.RoundedFill(RECT{1, 1, kWidth - 1, kBandHeight}, kRadius - 1, kBand, true, false);
    canvas.RoundedFill(RECT{1, kBandHeight, kWidth - 1, height - 1}, kRadius - 1, kBody, false,
                       true);
    int titleLeft = kMargin;
    if (icon) {
        canvas.Icon(icon, kMargin - 2, (kBandHeight - kIconSize) / 2 + 1, kIconSize);
        titleLeft += kIconSize + 4;
    }
    canvas.Text(title, RECT{titleLeft, 1, kWidth - kMargin, kBandHeight},
                DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS, RGB(255, 255, 255), 13,
                true);
}

// The button the keyboard is on wears a thick ring in the pressed colour.
void DrawButton(Canvas& canvas, const RECT& rect, const std::u16string& label, bool pressed,
                bool focused) {
    canvas.RoundedFill(rect, 5, focused ? kButtonPressed : kBorder);
    int ring = focused ? 2 : 1;
    RECT face{rect.left + ring, rect.top + ring, rect.right - ring, rect.bottom - ring};
    canvas.RoundedFill(face, 4, pressed ? kButtonPressed : kButtonFace);
    if (!pressed)
        canvas.Fill(RECT{face.left + 3, face.top, face.right - 3, face.top + 1},
                    RGB(255, 255, 255));
    canvas.Text(label, RECT{face.left + 1, face.top, face.right - 1, face.bottom},
                DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS,
                pressed ? RGB(255, 255, 255) : kButtonText, kLabelSize, true);
}

} // namespace

BubblePicture DrawBubble(const std::u16string& title, HICON icon, const HtmlDocument& document,
                         int pressed, int focused) {
    Flow flow;
    for (const HtmlLine& line : document.lines)
        flow.Line(line);
    int bodyTop = kBandHeight + kMargin - 2;
    int buttonsTop = bodyTop + flow.Height() + (flow.Height() ? kMargin : 0);
    std::vector<RECT> buttons = ButtonRects(document.buttons.size(), buttonsTop);
    int height = (buttons.empty() ? buttonsTop : buttons.back().bottom + kMargin);
    height = std::clamp(height, kBandHeight + kMargin, kMaxHeight);

    BubblePicture picture;
    picture.rect = RECT{kLeft, kTop, kLeft + kWidth, kTop + height};
    picture.shape = RoundedShape(picture.rect, kRadius);
    Canvas canvas(kWidth, height);
    if (!canvas.Valid())
        return picture;
    DrawPanel(canvas, height, title, icon);
    for (const Fragment& fragment : flow.Fragments()) {
        RECT place{kMargin + fragment.x, bodyTop + fragment.y, kWidth - kMargin,
                   bodyTop + fragment.y + fragment.height};
        if (place.bottom > height - kMargin / 2)
            break;
        canvas.Text(fragment.text, place, DT_LEFT | DT_VCENTER | DT_SINGLELINE, fragment.colour,
                    fragment.size, fragment.bold);
    }
    for (size_t i = 0; i < buttons.size(); ++i) {
        const RECT& rect = buttons[i];
        if (rect.bottom > height) {
            picture.buttons.push_back(RECT{}); // no room left: not shown
            continue;
        }
        picture.buttons.push_back(
            RECT{kLeft + rect.left, kTop + rect.top, kLeft + rect.right, kTop + rect.bottom});
        DrawButton(canvas, rect, document.buttons[i].label, static_cast<int>(i) == pressed,
                   static_cast<int>(i) == focused);
    }
    picture.surface = canvas.Surface();
    return picture;
}

} // namespace platform::shell
