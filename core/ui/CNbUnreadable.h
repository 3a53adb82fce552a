// Theme files that could not be read, each named once on the debug output
// (--debug): a missing or damaged picture or sound is found by its name,
// which does not come back at every repaint or ring.
#pragma once

#include <platform/types.h>

class CNbUnreadable {
public:
    // `what` is the kind of file ("picture", "sound"), `why` a few words.
    // Safe from any thread.
    static void Name(const WCHAR* what, const WCHAR* path, const WCHAR* why);
};
