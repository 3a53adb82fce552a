#include "Mox_Loader.h"

#include <platform/kernel.h>

namespace {

constexpr size_t MaxPathLength = 1024;

// Widens one byte to one character. A path that does not fit is refused
// rather than cut, so that a shortened name can never load another library.
bool WidenPath(const char* path, WCHAR (&wide)[MaxPathLength + 1]) {
    size_t length = 0;
    for (; path[length]; ++length) {
        if (length == MaxPathLength)
            return false;
        wide[length] = static_cast<unsigned char>(path[length]);
    }
    wide[length] = 0;
    return true;
}

} // namespace

Mox_Loader::Mox_Loader(Mox_Base* parent) : Mox_Base(parent) {
    SetIdentity("eModule", "4.0.0.1-0", MOX_KIND_FRAMEWORK);
}

Mox_Base* Mox_Loader::LoadModule(const char* path, const char*, long mode) {
    if (mode != ModeCreate && mode != ModeCreateAndRegister)
        return nullptr;
    Mox_Base* object = CreateFromLibrary(path);
    if (object && mode == ModeCreateAndRegister)
        object->cmd(3, nullptr);
    return object;
}

// The library stays loaded whatever happens: nothing is ever unloaded.
Mox_Base* Mox_Loader::CreateFromLibrary(const char* path) {
    if (!path)
        return nullptr;
    WCHAR wide[MaxPathLength + 1];
    if (!WidenPath(path, wide))
        return nullptr;
    HMODULE library = LoadLibraryW(wide);
    if (!library)
        return nullptr;
    FARPROC symbol = GetProcAddressW(library, u"Create");
    if (!symbol)
        return nullptr;
    // Through the generic function type, which converts to any other.
    auto create = reinterpret_cast<Mox_CreateFunction>(reinterpret_cast<void (*)()>(symbol));
    return create(m_pParent);
}
