// Device contexts: memory DCs, DCs on someone else's surface, their colours
// and modes, and single pixels.
#include "gdi/blit.h"
#include "gdi/objects.h"
#include "platform/kernel.h"

namespace platform::gdi {
namespace {

constexpr int kScreenWidth = 240;
constexpr int kScreenHeight = 320;
constexpr int kScreenBits = 16;
constexpr int kPixelsPerInch = 96;

std::shared_ptr<DC> NewDC(bool memory) {
    auto dc = std::make_shared<DC>();
    dc->memory = memory;
    dc->brushHandle = StockHandle(WHITE_BRUSH);
    dc->brush = Lookup<Brush>(dc->brushHandle, ObjectKind::Brush);
    dc->fontHandle = StockHandle(SYSTEM_FONT);
    dc->font = Lookup<Font>(dc->fontHandle, ObjectKind::Font);
    dc->bitmapHandle = PlaceholderBitmapHandle();
    dc->bitmap = PlaceholderBitmap();
    return dc;
}

// The surface point of a device point, when it is inside the clip.
bool DevicePoint(HDC dcHandle, int x, int y, Target* target, POINT* at) {
    auto dc = LookupDC(dcHandle);
    if (!dc || !TargetOf(*dc, target) || !InRange({x, y}))
        return false;
    at->x = x + target->origin.x;
    at->y = y + target->origin.y;
    const RECT& c = target->clip;
    return at->x >= c.left && at->x < c.right && at->y >= c.top && at->y < c.bottom;
}

} // namespace

bool TargetOf(const DC& dc, Target* target) {
    target->surface = dc.memory ? (dc.bitmap ? dc.bitmap->surface : nullptr) : dc.surface;
    if (!target->surface)
        return false;
    target->origin = dc.origin;
    const RECT bounds = Bounds(*target->surface);
    target->clip = dc.clipped ? Intersect(dc.clip, bounds) : bounds;
    return true;
}

HDC CreateSurfaceDC(std::shared_ptr<Surface> surface, POINT origin, const RECT& clip) {
    if (!surface) {
        Fail(ERROR_INVALID_PARAMETER, "CreateSurfaceDC: no surface");
        return nullptr;
    }
    auto dc = NewDC(false);
    dc->surface = std::move(surface);
    dc->origin = origin;
    dc->clipped = dc->madeClipped = true;
    dc->clip = dc->madeClip = clip;
    return static_cast<HDC>(RegisterObject(dc));
}

bool SetDCClip(HDC handle, const RECT& clip) {
    auto dc = LookupDC(handle);
    if (!dc)
        return false;
    dc->clipped = dc->madeClipped = true;
    dc->clip = dc->madeClip = clip;
    return true;
}

bool SetDCOrigin(HDC handle, POINT origin) {
    auto dc = LookupDC(handle);
    if (!dc)
        return false;
    dc->origin = origin;
    return true;
}

std::shared_ptr<Surface> DCSurface(HDC handle) {
    auto dc = LookupDC(handle);
    Target target;
    if (!dc || !TargetOf(*dc, &target))
        return nullptr;
    return target.surface;
}

} // namespace platform::gdi

using namespace platform::gdi;

HDC CreateCompatibleDC(HDC) {
    return static_cast<HDC>(RegisterObject(NewDC(true)));
}

BOOL DeleteDC(HDC handle) {
    auto dc = LookupDC(handle);
    if (!dc || !UnregisterObject(handle)) {
        Fail(ERROR_INVALID_HANDLE, "DeleteDC: not a live DC");
        return FALSE;
    }
    // The bitmap may go into another DC from now on.
    if (dc->bitmap && !dc->bitmap->stock)
        dc->bitmap->selected.store(false);
    return TRUE;
}

int GetDeviceCaps(HDC, int index) {
    switch (index) {
    case HORZRES:
        return kScreenWidth;
    case VERTRES:
        return kScreenHeight;
    case BITSPIXEL:
        return kScreenBits;
    case PLANES:
        return 1;
    case LOGPIXELSX:
    case LOGPIXELSY:
        return kPixelsPerInch;
    default:
        return 0;
    }
}

#define VANTOR_DC_FIELD(Setter, Getter, Type, field, failure)                                      \
    Type Setter(HDC handle, Type value) {                                                          \
        auto dc = LookupDC(handle);                                                                \
        if (!dc) {                                                                                 \
            Fail(ERROR_INVALID_HANDLE, #Setter ": not a live DC");                                 \
            return failure;                                                                        \
        }                                                                                          \
        Type previous = dc->field;                                                                 \
        dc->field = value;                                                                         \
        return previous;                                                                           \
    }                                                                                              \
    Type Getter(HDC handle) {                                                                      \
        auto dc = LookupDC(handle);                                                                \
        if (!dc) {                                                                                 \
            Fail(ERROR_INVALID_HANDLE, #Getter ": not a live DC");                                 \
            return failure;                                                                        \
        }                                                                                          \
        return dc->field;                                                                          \
    }

VANTOR_DC_FIELD(SetBkColor, GetBkColor, COLORREF, bkColour, CLR_INVALID)
VANTOR_DC_FIELD(SetTextColor, GetTextColor, COLORREF, textColour, CLR_INVALID)
#undef VANTOR_DC_FIELD

int IntersectClipRect(HDC handle, int left, int top, int right, int bottom) {
    auto dc = LookupDC(handle);
    Target target;
    if (!dc || !TargetOf(*dc, &target)) {
        Fail(ERROR_INVALID_HANDLE, "IntersectClipRect: not a live DC");
        return RGN_ERROR;
    }
    const RECT wanted = Bounded(RECT{left, top, right, bottom});
    const RECT device{wanted.left + dc->origin.x, wanted.top + dc->origin.y,
                      wanted.right + dc->origin.x, wanted.bottom + dc->origin.y};
    dc->clip = Intersect(target.clip, device);
    dc->clipped = true;
    return IsEmpty(dc->clip) ? NULLREGION : SIMPLEREGION;
}

int SelectClipRgn(HDC handle, HRGN region) {
    auto dc = LookupDC(handle);
    if (!dc || region) {
        Fail(dc ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE,
             "SelectClipRgn: a live DC and no region");
        return RGN_ERROR;
    }
    dc->clipped = dc->madeClipped;
    dc->clip = dc->madeClip;
    Target target;
    return TargetOf(*dc, &target) && !IsEmpty(target.clip) ? SIMPLEREGION : NULLREGION;
}

int SetBkMode(HDC handle, int mode) {
    auto dc = LookupDC(handle);
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) {
        Fail(dc ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE, "SetBkMode: bad DC or mode");
        return 0;
    }
    const int previous = dc->bkMode;
    dc->bkMode = mode;
    return previous;
}

int GetBkMode(HDC handle) {
    auto dc = LookupDC(handle);
    if (!dc) {
        Fail(ERROR_INVALID_HANDLE, "GetBkMode: not a live DC");
        return 0;
    }
    return dc->bkMode;
}

COLORREF GetPixel(HDC dc, int x, int y) {
    Target target;
    POINT at;
    if (!DevicePoint(dc, x, y, &target, &at))
        return CLR_INVALID;
    SurfaceLocks lock(*target.surface);
    return DecodePixel(target.surface->bitsPerPixel, ReadPixel(*target.surface, at.x, at.y));
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour) {
    Target target;
    POINT at;
    if (!DevicePoint(dc, x, y, &target, &at))
        return CLR_INVALID;
    const int bits = target.surface->bitsPerPixel;
    const uint32_t pixel = EncodePixel(bits, colour);
    SurfaceLocks lock(*target.surface);
    WritePixel(*target.surface, at.x, at.y, pixel);
    return DecodePixel(bits, pixel);
}
