// One image at a time, from a file or a module's resource, held in its own
// memory device context and drawn onto any device context: at natural size,
// stretched, with a transparent colour key, or blended with what is there.
#pragma once

#include <platform/gdi.h>
#include <platform/imaging.h>

#include "CNbDecodedImages.h"
#include "CNbString.h"

class CNbImage {
public:
    CNbImage();
    virtual ~CNbImage();
    CNbImage(const CNbImage&) = delete;
    CNbImage& operator=(const CNbImage&) = delete;

    int Load(HDC dc, const WCHAR* path);
    int SetBitmap(HDC dc, unsigned long resourceId, const WCHAR* resourceType, HINSTANCE module);

    int Draw(HDC dc, int x, int y, int cx, int cy);
    int DrawTransparent(HDC dc, int x, int y, int cx, int cy, COLORREF key);
    int DrawTranslucent(HDC dc, int x, int y, int opacity, int cx, int cy, COLORREF key);

    HBITMAP Copy(int cx, int cy, int canvasWidth, int canvasHeight);
    int SetCanvasSize(int width, int height, COLORREF fill, int centreX, int centreY);

    COLORREF GetPixel(int x, int y);
    unsigned long GetWidth() const;
    unsigned long GetHeight() const;
    const CNbString& GetFileName() const;
    int IsLoaded() const;
    // A picture from a file may be shared with other image objects: it is
    // drawn from, never selected into another context or drawn into.
    operator HBITMAP() const;

    static unsigned long GetImageData(char* buffer, unsigned long size, long param);
    static unsigned long GetImageResourceData(char* buffer, unsigned long size, long param);
    static void ImageProgress(IImageRender* render, int complete, long param);

    // The key values that stand for "the image's own top-left colour" and
    // "no key".
    static constexpr COLORREF kTopLeftKey = RGB(192, 192, 192);
    static constexpr COLORREF kTopLeftFill = RGB(1, 1, 1);

    static int g_iScale;
    static int g_iMaxWidth;
    static int g_iMaxHeight;
    static int g_bStretchBlt;
    // 0: DrawTranslucent always goes through 24-bit sections, even where it
    // could blend the 16-bit pixels in place (tests compare the two).
    static int g_bBlendInPlace;

private:
    void PrepareContext(HDC dc);
    HBITMAP Decode(HDC dc, GETDATAFUNC getData, LPARAM param);
    bool Replace(HBITMAP bitmap);
    void Share(CNbDecodedImages::Held picture);
    void DeleteContext();
    HDC Source() const;
    void ReadSize();
    bool IsHeldFile(const WCHAR* path) const;

    // A 24-bit DIB section selected into a memory context of its own.
    struct BlendBitmap {
        HDC hDC = nullptr;
        HBITMAP hBitmap = nullptr;
        BYTE* pBits = nullptr;
    };
    bool BlendInPlace(HDC dc, int x, int y, int opacity, int cx, int cy);
    bool BlendThroughSection(HDC dc, int x, int y, int opacity, int cx, int cy);
    bool PrepareBlendSection(HDC dc, int cx, int cy);
    void ReleaseBlendSection();
    bool PrepareBlendBitmaps(HDC dc, int cx, int cy);
    void ReleaseBlendBitmaps();

    CNbString m_strFileName;
    HINSTANCE m_hInstance;
    DWORD m_dwResourceId;
    DWORD m_nHeight;
    DWORD m_nWidth;
    HDC m_hDC;
    HBITMAP m_hBitmap;
    // The shared picture held, when m_hBitmap is one: it is drawn from its
    // own context, and m_hDC keeps a 1 x 1 placeholder meanwhile.
    CNbDecodedImages::Held m_shared;
    // The destination and image sides of DrawTranslucent, kept from one call
    // to the next while the size stays: a repaint then allocates nothing.
    BlendBitmap m_blendDestination;
    BlendBitmap m_blendImage;
    int m_nBlendWidth = 0;
    int m_nBlendHeight = 0;
    BlendBitmap m_blendSection; // 16-bit, for targets whose memory is out of reach
    int m_nSectionWidth = 0;
    int m_nSectionHeight = 0;
};

// A top-down 16-bit 565 DIB section, as the back buffers are; `bits` gets
// its pixels. Null when it cannot be made.
HBITMAP CNbCreate565Section(HDC dc, int width, int height, BYTE** bits);
