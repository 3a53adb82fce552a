// The configuration record that the configuration store fills at start-up.
#pragma once

#include <platform/types.h>

struct MoxS_Vantor_Configuration {
    DWORD dwSize;
    BYTE abReserved1[208];
    char szTitle[460];
    DWORD dwWhenConnect;
    BYTE abReserved2[12];
};

static_assert(sizeof(MoxS_Vantor_Configuration) == 688, "the record is 688 bytes");
