// The image decompression library: DecompressImageIndirect reads a
// compressed image (PNG) through the caller's callback and buffer and
// returns a device-dependent bitmap.
#pragma once

#include "platform/types.h"

// The render object of progressive display. This library never creates one:
// an `ppImageRender` given is set to null, and progress callbacks get null.
struct IImageRender;

// Fills `buffer` with up to `size` bytes of the compressed image; returns the
// number of bytes written, 0 at the end of the data or on an error.
typedef unsigned long(CALLBACK* GETDATAFUNC)(LPSTR buffer, unsigned long size, LPARAM param);
// Told how the decoding goes: `complete` is FALSE while rows come in and
// TRUE once, when the image is done.
typedef void(CALLBACK* PROGRESSFUNC)(IImageRender* render, BOOL complete, LPARAM param);

struct DecompressImageInfo {
    DWORD dwSize;                 // the record's size as the caller knows it
    LPBYTE pbBuffer;              // the caller's read buffer
    DWORD dwBufferMax;            // its size in bytes
    DWORD dwBufferCurrent;        // bytes of it not yet consumed
    HBITMAP* phBM;                // receives the new bitmap (the caller's), null on failure
    IImageRender** ppImageRender; // may be null; set to null
    int iBitDepth;                // 16, 24 or 32 bits per pixel
    LPARAM lParam;                // passed to both callbacks
    HDC hdc;                      // the bitmap is made compatible with it (may be null)
    int iScale;                   // percent of the natural size, 1 to 100
    int iMaxWidth;                // largest size produced; a larger image is scaled down
    int iMaxHeight;               //   to fit, keeping its aspect ratio
    GETDATAFUNC pfnGetData;
    PROGRESSFUNC pfnImageProgress;  // may be null
    COLORREF crTransparentOverride; // the colour that shows through transparent
                                    // pixels; (COLORREF)-1: white
};
typedef DecompressImageInfo DECOMPRESSIMAGEINFO;

// Images wider or taller than this are refused from their header, before
// anything is decoded or allocated: larger than any screen here could use,
// and a few kilobytes of PNG could otherwise claim many megabytes.
#define IMGDECMP_MAX_DIMENSION 1024

#define IMGDECMP_E_DATA ((HRESULT)0x8007000DL) // the data is not an image this library reads

// S_OK and *phBM set on success. On failure *phBM is null and nothing is
// left allocated: E_INVALIDARG (a missing record, buffer or callback, an
// unsupported depth, a scale or maximum size out of range), IMGDECMP_E_DATA
// (not a PNG, damaged, truncated, a read callback that fails, or larger than
// IMGDECMP_MAX_DIMENSION), E_OUTOFMEMORY (the bitmap cannot be made).
HRESULT DecompressImageIndirect(DecompressImageInfo* info);
