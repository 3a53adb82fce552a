// The shared theme record: the file names of the main theme images. The
// theme manager owns the one record of the process and fills it with the
// defaults once; every window component reads it through
// Mox_Toolkit::eThemeInfo.
#pragma once

#include <cstdint>

struct MoxS_Theme {
    int32_t dwSize;
    int32_t nReserved1;
    int32_t nReserved2;
    int32_t nReserved3;
    char szDesktopImage[1025];
    char szOverlayImage[1025];
    char szCommandImage[1025];
    char szTopMenuImage[1025];
    char szMenuImage[1025];
    char szAppImage[1025];
    int32_t nReserved4;
    int32_t nReserved5;
    char szDesktopName[51];
    char szBackgroundName[51];
    char szTopMenuName[51];
    char szMenuName[51];

    // Clears the record and writes its size and the default names.
    void SetDefaults();
};
