// A module whose Create fails.
#include "Mox_Base.h"

extern "C" Mox_Base* Create(Mox_Base*) {
    return nullptr;
}
