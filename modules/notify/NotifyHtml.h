// The pieces of a bubble's HTML that the notifications share.
#pragma once

#include <string>

#include <platform/types.h>

namespace NotifyHtml {

// `text` with the characters HTML gives a meaning replaced by references, so
// that it shows as text and never as markup; with `lineBreaks`, each line
// end becomes a <br>.
std::u16string Escaped(const std::u16string& text, bool lineBreaks = false);

// A button of the bubble that sends WM_COMMAND `command` to its sink.
std::u16string Button(WORD command, const WCHAR* label);

} // namespace NotifyHtml
