// How a notification bubble looks: a rounded panel under the taskbar with
// the title (and the icon) in a band at the top, the text of the HTML
// wrapped to the panel's width, and the buttons in rows of up to three.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gdi/internal.h"
#include "shell/bubble_html.h"

namespace platform::shell {

struct BubblePicture {
    std::shared_ptr<gdi::Surface> surface; // null when memory ran short
    RECT rect{};                           // on the screen
    std::vector<RECT> shape;               // what the panel covers, on the screen
    std::vector<RECT> buttons;             // on the screen, one for each button of the document
};

// `pressed`: the index of the button held down, or -1; `focused`: the
// index of the button the keyboard is on, or -1.
BubblePicture DrawBubble(const std::u16string& title, HICON icon, const HtmlDocument& document,
                         int pressed, int focused = -1);

} // namespace platform::shell
