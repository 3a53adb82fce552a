// A test plug-in that records the module handle its DllMain receives.
#include <platform/kernel.h>

namespace {
HINSTANCE g_hModule = nullptr;
int g_iAttachCount = 0;
} // namespace

extern "C" BOOL DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_hModule = module;
        ++g_iAttachCount;
    }
    return TRUE;
}

extern "C" int AttachCount() {
    return g_iAttachCount;
}
extern "C" HINSTANCE AttachedModule() {
    return g_hModule;
}
