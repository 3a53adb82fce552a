// A program that allows one running instance, as the launcher does: the
// first start waits with a hidden window; a second start finds it, brings
// it forward and ends. The first one ends once it has been brought forward.
// A second start given "copy TEXT" sends the first one TEXT as WM_COPYDATA
// instead, which the first one answers with the text's length plus 100.
// The text "stall" makes the first one's window thread busy for longer than
// a second start waits for it, once it has answered.
// Prints what it did on standard output, one line per step.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "platform/user.h"

// fontconfig keeps its configuration until the process ends: its memory,
// not the platform's, so leak checks skip it.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n";
}

namespace {

constexpr const char16_t* kClass = u"InstanceProbe";
constexpr const char16_t* kTitle = u"Instance probe";
constexpr UINT kStall = WM_USER + 1;

LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA) {
        auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        std::string text(static_cast<const char*>(data->lpData), data->cbData);
        printf("data %lu %s\n", static_cast<unsigned long>(data->dwData), text.c_str());
        fflush(stdout);
        if (text == "stall")
            PostMessageW(hwnd, kStall, 0, 0);
        return LRESULT(data->cbData + 100);
    }
    if (message == kStall) {
        puts("stalling");
        fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(11500));
        puts("stalled");
        fflush(stdout);
        return 0;
    }
    if (message == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE) {
        puts("activated");
        fflush(stdout);
        PostQuitMessage(0);
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace

int main(int argc, char** argv) {
    if (HWND running = FindWindowW(kClass, kTitle);
        running && argc == 3 && std::strcmp(argv[1], "copy") == 0) {
        COPYDATASTRUCT data{90, DWORD(std::strlen(argv[2])), argv[2]};
        printf("answer %ld\n", long(SendMessageW(running, WM_COPYDATA, 0, LPARAM(&data))));
        return 0;
    }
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
