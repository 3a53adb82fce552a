// A library with factories that are not named Create: the loader must not find them.
#include "Mox_Base.h"

namespace {
Mox_Base g_object(nullptr);
}

extern "C" Mox_Base* create(Mox_Base*) {
    return &g_object;
}

extern "C" Mox_Base* CreateObject(Mox_Base*) {
    return &g_object;
}
