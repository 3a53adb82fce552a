// A program that allows one running instance, as the launcher does: the
// first start waits with a hidden window; a second start finds it, brings
// it forward and ends. The first one ends once it has been brought forward.
// Prints what it did on standard output, one line per step.
#include <cstdio>

#include "platform/user.h"

// fontconfig keeps its configuration until the process ends: its memory,
// not the platform's, so leak checks skip it.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n";
}

namespace {

constexpr const char16_t* kClass = u"InstanceProbe";
constexpr const char16_t* kTitle = u"Instance probe";

LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE) {
        puts("activated");
        fflush(stdout);
        PostQuitMessage(0);
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace

int main() {
    if (HWND running = FindWindowW(kClass, kTitle)) {
        bool forwarded =
            SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(running) | 1));
        puts(forwarded ? "forwarded" : "not forwarded");
        return forwarded ? 0 : 3;
    }
    WNDCLASSW wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = kClass;
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowExW(0, kClass, kTitle, 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
    if (!hwnd)
        return 2;
    puts("running");
    fflush(stdout);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
    return 0;
}
