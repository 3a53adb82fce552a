// Judges a window's picture of the 240 x 320 screen scaled to fit it: each
// window pixel inside `picture` ought to show the screen pixels it covers,
// each by the share of the window pixel it covers (at a whole scale exactly
// one screen pixel), and every pixel outside it the black of the bars.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/types.h"

struct FitJudgement {
    int wrong = 0;   // pixels off by more than rounding
    int blended = 0; // picture pixels that cover more than one screen pixel
};

// `window` and `screen` are 8-bit R, G, B, rows top-down; `screen` is
// 240 x 320.
FitJudgement JudgeFittedPicture(const std::vector<uint8_t>& window, int width, int height,
                                const RECT& picture, const std::vector<uint8_t>& screen);
