#include "CNbResource.h"

#include <platform/resources.h>

// The read position is left for the user to set before reading; it starts
// at 0 only so that it is never undefined.
CNbResource::CNbResource(HINSTANCE module, unsigned long id, const WCHAR* type)
    : m_dwPosition(0), m_dwSize(0), m_pData(nullptr), m_hResData(nullptr), m_hResInfo(nullptr) {
    m_hResInfo = FindResourceW(module, MAKEINTRESOURCEW(id), type);
    if (!m_hResInfo)
        return;
    m_dwSize = SizeofResource(module, m_hResInfo);
    m_hResData = LoadResource(module, m_hResInfo);
    m_pData = m_hResData ? LockResource(m_hResData) : nullptr;
}

int CNbResource::IsLoaded() const {
    return m_pData != nullptr;
}

unsigned long CNbResource::GetSize() const {
    return m_dwSize;
}

const void* CNbResource::GetData() const {
    return m_pData;
}

void CNbResource::SetUserData(unsigned long position) {
    m_dwPosition = position;
}

unsigned long CNbResource::GetUserData() const {
    return m_dwPosition;
}
