// The bytes of one resource of a module, with a read position for callers
// that stream them (the image decoder).
#pragma once

#include <platform/types.h>

class CNbResource {
public:
    CNbResource(HINSTANCE module, unsigned long id, const WCHAR* type);

    int IsLoaded() const;
    unsigned long GetSize() const;
    const void* GetData() const;
    void SetUserData(unsigned long position);
    unsigned long GetUserData() const;

private:
    unsigned long m_dwPosition;
    unsigned long m_dwSize;
    const void* m_pData;
    HGLOBAL m_hResData;
    HRSRC m_hResInfo;
};
