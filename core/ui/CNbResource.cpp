#include "CNbResource.h"

#if __has_include(<platform/resources.h>)
#include <platform/resources.h>
#define VANTOR_HAVE_RESOURCES 1
#endif

// The read position is left for the user to set before reading.
CNbResource::CNbResource(HINSTANCE module, unsigned long id, const WCHAR* type)
    : m_dwPosition(0), m_dwSize(0), m_pData(nullptr), m_hResData(nullptr), m_hResInfo(nullptr) {
#ifdef VANTOR_HAVE_RESOURCES
    m_hResInfo = FindResourceW(module, MAKEINTRESOURCEW(id), type);
    if (!m_hResInfo)
        return;
    m_dwSize = SizeofResource(module, m_hResInfo);
    m_hResData = LoadResource(module, m_hResInfo);
    m_pData = m_hResData;
#else
    (void)module, (void)id, (void)type; // a build without resource tables finds none
#endif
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
