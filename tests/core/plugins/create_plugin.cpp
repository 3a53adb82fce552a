// A module whose Create builds its object, as every module library does.
#include "Mox_Base.h"

namespace {

class TestModule : public Mox_Base {
public:
    explicit TestModule(Mox_Base* parent) : Mox_Base(parent) {
        SetIdentity("TestModule", "1.0.0.7-0", MOX_KIND_APPLICATION);
    }
};

// The tests create several objects; each stays reachable, as a module's
// object does until the process ends.
Mox_Base* g_apModules[64];
int g_iModules = 0;

} // namespace

extern "C" Mox_Base* Create(Mox_Base* parent) {
    if (g_iModules == 64)
        return nullptr;
    g_apModules[g_iModules] = new TestModule(parent);
    return g_apModules[g_iModules++];
}
