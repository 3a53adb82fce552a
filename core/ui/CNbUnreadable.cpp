#include "CNbUnreadable.h"

#include <platform/kernel.h>

#include <mutex>
#include <set>
#include <string>

void CNbUnreadable::Name(const WCHAR* what, const WCHAR* path, const WCHAR* why) {
    static std::mutex lock;
    static std::set<std::u16string>* named = new std::set<std::u16string>; // lives on
    if (!path)
        return;
    {
        std::lock_guard guard(lock);
        if (!named->insert(path).second)
            return;
    }
    std::u16string shown = path;
    for (char16_t& c : shown) {
        if (c == u'\\')
            c = u'/'; // the file's own name on this system
    }
    std::u16string line =
        u"vantor: cannot read the " + std::u16string(what) + u" " + shown + u": " + why + u"\n";
    OutputDebugStringW(line.c_str());
}
