// What a screen draws the same at every repaint (its theme pictures, its
// icons), kept as last drawn in a bitmap of its own beside the pictures it
// was drawn from. A repaint asks for those pictures as it always did, and
// when each is still the one drawn (a changed file is decoded anew into
// another bitmap, and bitmap handles are never reused), copies the area to
// paint from the layer instead of drawing the pictures again.
#pragma once

#include <platform/gdi.h>

#include <vector>

#include "CNbImage.h"

class CNbStillLayer {
public:
    CNbStillLayer() = default;
    ~CNbStillLayer();
    CNbStillLayer(const CNbStillLayer&) = delete;
    CNbStillLayer& operator=(const CNbStillLayer&) = delete;

    // Loads picture `index` into `loader` (drawn by the caller when the
    // layer is drawn anew) and notes whether it is the one the layer holds.
    // False when the picture cannot be loaded.
    bool Load(CNbImage& loader, HDC dc, int index, const WCHAR* path);
    // Whether every picture loaded since the last Current is the one the
    // layer was drawn from; starts the next round of loads.
    bool Current();
    // The layer's context to draw anew, `width` x `height`, holding what
    // `dc` shows; null when it cannot be made (then draw onto `dc` itself).
    HDC Redraw(HDC dc, int width, int height);
    // Copies `area` of the layer onto `dc`; false when there is no layer.
    bool CopyTo(HDC dc, const RECT& area) const;

private:
    HDC m_hDC = nullptr;
    HBITMAP m_hBitmap = nullptr;
    int m_nWidth = 0;
    int m_nHeight = 0;
    std::vector<HBITMAP> m_drawnFrom; // by picture index; null: none loaded
    bool m_bChanged = true;
};
