#include "MoxS_Theme.h"

#include <cstring>

namespace {

template <size_t N> void CopyName(char (&field)[N], const char* name) {
    std::strncpy(field, name, N - 1);
    field[N - 1] = 0;
}

} // namespace

void MoxS_Theme::SetDefaults() {
    std::memset(this, 0, sizeof *this);
    dwSize = sizeof *this;
    nReserved2 = 212;
    nReserved4 = 212;
    CopyName(szDesktopImage, "background.png");
    CopyName(szOverlayImage, "desktop.png");
    CopyName(szCommandImage, "command.png");
    CopyName(szTopMenuImage, "topmenu.png");
    CopyName(szMenuImage, "emenu.png");
    CopyName(szAppImage, "bkapp.png");
    CopyName(szDesktopName, "Desktop");
    CopyName(szBackgroundName, "Background");
    CopyName(szTopMenuName, "TopMenu");
    CopyName(szMenuName, "Menu");
}
