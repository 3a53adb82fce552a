// Drawing services of the handheld API: device contexts, bitmaps and DIB
// sections, blits and colour-keyed copies, brushes and fills, fonts and text,
// icons. The screen is 240 x 320 at 16 bits per pixel (RGB565).
#pragma once

#include "platform/types.h"

// ---------------------------------------------------------------- device capabilities
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define LOGPIXELSX 88
#define LOGPIXELSY 90

int GetDeviceCaps(HDC dc, int index);

// ---------------------------------------------------------------- objects
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define SYSTEM_FONT 13
#define DEFAULT_GUI_FONT 17

#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_MEMDC 10

#define CLR_INVALID 0xFFFFFFFFu
#define GDI_ERROR 0xFFFFFFFFu
#define HGDI_ERROR ((HGDIOBJ)(LONG_PTR)-1)

// Stock objects are never deleted (DeleteObject on one does nothing and succeeds).
HGDIOBJ GetStockObject(int object);
// Returns the object of the same kind selected before, or null (bad handle,
// or a bitmap that cannot go into this DC: already selected elsewhere, or a
// DC that draws on a window).
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// Fails (FALSE) for a handle that is not a live object. The handle dies at
// once; an object still selected into a DC stays in use by that DC until
// something else is selected or the DC is deleted, then it is freed.
BOOL DeleteObject(HGDIOBJ object);
DWORD GetObjectType(HGDIOBJ object);
HGDIOBJ GetCurrentObject(HDC dc, UINT type);

// ---------------------------------------------------------------- device contexts
// A memory DC; it starts with a 1 x 1 placeholder bitmap selected. `dc` may be null.
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);

// Clipping. IntersectClipRect limits what the DC draws on to the rectangle
// (logical coordinates) within what it may draw on already; SelectClipRgn
// with a null region gives back what it could draw on when it was made
// (other regions are not supported). Each returns the kind of what is left:
// NULLREGION (nothing), SIMPLEREGION (a rectangle), or RGN_ERROR for a bad DC.
#define RGN_ERROR 0
#define NULLREGION 1
#define SIMPLEREGION 2

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
int SelectClipRgn(HDC dc, HRGN region);

#define TRANSPARENT 1
#define OPAQUE 2

int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF colour);
COLORREF GetBkColor(HDC dc);
COLORREF SetTextColor(HDC dc, COLORREF colour);
COLORREF GetTextColor(HDC dc);

// ---------------------------------------------------------------- bitmaps
struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};
typedef BITMAP* LPBITMAP;

#define BI_RGB 0
#define BI_BITFIELDS 3
#define DIB_RGB_COLORS 0

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight; // positive: bottom-up rows; negative: top-down
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
typedef BITMAPINFOHEADER* LPBITMAPINFOHEADER;

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

// For 16-bit DIB sections bmiColors holds three DWORD masks (BI_BITFIELDS,
// only 0xF800, 0x07E0, 0x001F is accepted).
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};
typedef BITMAPINFO* LPBITMAPINFO;

// What GetObjectW tells of a DIB section when given room for this record:
// the bitmap, its header (biHeight's sign gives the row order) and, for 16
// bits, the colour masks.
struct DIBSECTION {
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;
    DWORD dsBitfields[3];
    HANDLE dshSection;
    DWORD dsOffset;
};

// 16, 24 or 32 bits per pixel, one plane; `bits` (may be null) is copied in,
// rows padded to 2 bytes, top row first. Contents start black without `bits`.
// 1 bit per pixel (masks) is accepted too: rows padded to 2 bytes, the high
// bit first, 1 = white; it is kept as a 16-bit black and white bitmap.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
// The depth of the surface `dc` draws on (16 for null).
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// 24 or 32 bits BI_RGB, or 16 bits BI_BITFIELDS 565. Rows are padded to 4 bytes;
// *bits points at the first row in memory (the bottom row when biHeight > 0).
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset);
// BITMAP for a bitmap (bmBits null unless it is a DIB section), LOGFONTW for a
// font; returns the bytes written, or 0. A null buffer returns the size needed.
int GetObjectW(HGDIOBJ object, int size, LPVOID buffer);

COLORREF GetPixel(HDC dc, int x, int y);
// Returns the colour actually stored (after RGB565 rounding), or CLR_INVALID.
COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour);

// ---------------------------------------------------------------- blits
#define SRCCOPY 0x00CC0020u
#define BLACKNESS 0x00000042u
#define WHITENESS 0x00FF0062u

#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3

// Raster operations: SRCCOPY, BLACKNESS and WHITENESS.
BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop);
// Nearest-neighbour scaling in both directions; a negative size mirrors.
BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY,
                int srcWidth, int srcHeight, DWORD rop);
// Copies a scaled source rectangle, leaving out source pixels equal to
// `key`, compared as stored in the source (a 16-bit source compares the key
// rounded to RGB565).
BOOL TransparentImage(HDC dst, int x, int y, int width, int height, HANDLE src, int srcX, int srcY,
                      int srcWidth, int srcHeight, COLORREF key);
#define TransparentBlt TransparentImage

// ---------------------------------------------------------------- brushes
HBRUSH CreateSolidBrush(COLORREF colour);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);

// ---------------------------------------------------------------- fonts and text
#define LF_FACESIZE 32
#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_REGULAR 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_HEAVY 900
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1

// lfHeight: negative = character height in pixels, positive = cell height
// (character plus internal leading), 0 = the default size (-12).
struct LOGFONTW {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[LF_FACESIZE];
};
typedef LOGFONTW* LPLOGFONTW;

struct TEXTMETRICW {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    WCHAR tmFirstChar;
    WCHAR tmLastChar;
    WCHAR tmDefaultChar;
    WCHAR tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};
typedef TEXTMETRICW* LPTEXTMETRICW;

// The face is the installed font that matches lfFaceName best (DejaVu Sans
// when nothing does).
HFONT CreateFontIndirectW(const LOGFONTW* font);
BOOL GetTextMetricsW(HDC dc, LPTEXTMETRICW metrics);
BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* size);

#define DT_TOP 0x00000000
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_EXPANDTABS 0x00000040
#define DT_NOCLIP 0x00000100
#define DT_CALCRECT 0x00000400
#define DT_NOPREFIX 0x00000800
#define DT_END_ELLIPSIS 0x00008000

// count -1: `text` ends at its NUL. Without DT_NOPREFIX, '&' marks the next
// character (underlined) and "&&" is one '&'. Returns the height of the text
// drawn (or measured, with DT_CALCRECT, which draws nothing and sets the
// rectangle's right and bottom), 0 on failure.
int DrawTextW(HDC dc, LPCWSTR text, int count, LPRECT rect, UINT format);

#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004

// (x, y) is the top-left corner of the text's cell. ETO_OPAQUE fills `rect`
// (or, without one, the text's box) with the background colour.
BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                 const INT* dx);

// ---------------------------------------------------------------- icons
#define DI_MASK 0x0001
#define DI_IMAGE 0x0002
#define DI_NORMAL 0x0003

struct ICONINFO {
    BOOL fIcon;
    DWORD xHotspot;
    DWORD yHotspot;
    HBITMAP hbmMask;  // 1 where the picture is transparent; may be null with a 32-bit colour bitmap
    HBITMAP hbmColor; // 32-bit: the top byte is the alpha (0 transparent, 255 opaque)
};
typedef ICONINFO* PICONINFO;

// Copies the pictures: the bitmaps stay the caller's.
HICON CreateIconIndirect(PICONINFO info);
BOOL DestroyIcon(HICON icon);
BOOL GetIconInfo(HICON icon, PICONINFO info);
// width/height 0: the icon's own size. DI_NORMAL blends the picture by its
// transparency; DI_IMAGE copies it opaque; DI_MASK draws the mask.
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT step,
                HBRUSH flickerFreeBrush, UINT flags);
