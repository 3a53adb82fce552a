// Translation of the texts the user sees. The system's texts are written in
// Italian, its source language; the user's locale (LANGUAGE, LC_ALL,
// LC_MESSAGES, LANG) picks a translation where one is installed.
#pragma once

#include "platform/types.h"

// The text the user sees for the source text `text`: its translation into
// the user's language, or `text` itself where there is none. The answer is
// valid while the program runs; any thread may ask.
LPCWSTR TranslateTextW(LPCWSTR text);
