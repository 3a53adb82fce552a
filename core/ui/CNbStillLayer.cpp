#include "CNbStillLayer.h"

CNbStillLayer::~CNbStillLayer() {
    if (m_hDC)
        DeleteDC(m_hDC);
    if (m_hBitmap)
        DeleteObject(m_hBitmap);
}

bool CNbStillLayer::Load(CNbImage& loader, HDC dc, int index, const WCHAR* path) {
    const bool loaded = loader.Load(dc, path) != 0;
    HBITMAP picture = loaded ? HBITMAP(loader) : nullptr;
    if (size_t(index) >= m_drawnFrom.size())
        m_drawnFrom.resize(size_t(index) + 1, nullptr);
    if (m_drawnFrom[size_t(index)] != picture) {
        m_drawnFrom[size_t(index)] = picture;
        m_bChanged = true;
    }
    return loaded;
}

bool CNbStillLayer::Current() {
    const bool current = m_hDC && !m_bChanged;
    m_bChanged = false;
    return current;
}

HDC CNbStillLayer::Redraw(HDC dc, int width, int height) {
    if (!m_hDC || width != m_nWidth || height != m_nHeight) {
        if (m_hDC)
            DeleteDC(m_hDC);
        if (m_hBitmap)
            DeleteObject(m_hBitmap);
        m_hDC = CreateCompatibleDC(dc);
        m_hBitmap = CreateCompatibleBitmap(dc, width, height);
        if (!m_hDC || !m_hBitmap || !SelectObject(m_hDC, m_hBitmap)) {
            if (m_hDC)
                DeleteDC(m_hDC);
            if (m_hBitmap)
                DeleteObject(m_hBitmap);
            m_hDC = nullptr;
            m_hBitmap = nullptr;
            m_bChanged = true;
            return nullptr;
        }
        m_nWidth = width;
        m_nHeight = height;
    }
    BitBlt(m_hDC, 0, 0, width, height, dc, 0, 0, SRCCOPY);
    return m_hDC;
}

bool CNbStillLayer::CopyTo(HDC dc, const RECT& area) const {
    if (!m_hDC)
        return false;
    BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, m_hDC,
           area.left, area.top, SRCCOPY);
    return true;
}
