#include "user/view.h"

#include <cstdio>
#include <cstdlib>

namespace platform::user {
namespace {

// A view that shows nothing and takes nothing.
void StartNothing() {
}
bool TakeNothing(const host::InputEvent&) {
    return false;
}
bool ShowNoMenu(const std::vector<MenuItem>&, int, int, UINT, DWORD) {
    return false;
}
bool NoMenuShows(UINT_PTR* choice) {
    if (choice)
        *choice = 0;
    return true;
}
void CloseNoMenu() {
}
int ShowNoBox(std::u16string, std::u16string, UINT, DWORD) {
    return 0;
}
bool NoBoxShows(int) {
    return true;
}
void DismissNoBox(int) {
}

constexpr View kNoView = {StartNothing, TakeNothing, TakeNothing, ShowNoMenu,  NoMenuShows,
                          CloseNoMenu,  ShowNoBox,   NoBoxShows,  DismissNoBox};

// Filled in during the platform library's static initialisation and only
// read afterwards.
View g_view = kNoView;
bool g_filled = false;

} // namespace

void SetView(const View& view) {
    g_view = view;
    g_filled = true;
}

const View& TheView() {
#ifdef VANTOR_PLATFORM_DEBUG
    if (!g_filled) {
        std::fprintf(stderr, "user: no view above the windows was filled in\n");
        std::abort();
    }
#endif
    return g_view;
}

} // namespace platform::user
