#include "user/system_classes.h"

namespace platform::user {
namespace {

// Given during the platform library's static initialisation, read afterwards.
void (*g_registerClasses)() = nullptr;

} // namespace

void SetSystemClasses(void (*registerClasses)()) {
    g_registerClasses = registerClasses;
}

void RegisterSystemClasses() {
    if (g_registerClasses)
        g_registerClasses();
}

} // namespace platform::user
