// The GDI's own objects and the table of live handles. Handle values count
// up and are never handed out twice, so a deleted handle stays invalid for
// good instead of reaching a newer object.
#pragma once

#include <algorithm>
#include <atomic>
#include <initializer_list>
#include <memory>
#include <vector>

#include "gdi/internal.h"

namespace platform::gdi {

enum class ObjectKind { Bitmap, Brush, Font, DC, Icon };

struct GdiObject {
    explicit GdiObject(ObjectKind k) : kind(k) {}
    virtual ~GdiObject() = default;
    const ObjectKind kind;
    bool stock = false;
};

struct Bitmap : GdiObject {
    Bitmap() : GdiObject(ObjectKind::Bitmap) {}
    std::shared_ptr<Surface> surface;
    bool dibSection = false;
    int reportedBitsPerPixel = 0; // what GetObjectW says (1 for a mask kept as 16 bits)
    std::atomic<bool> selected{false};
};

struct Brush : GdiObject {
    Brush() : GdiObject(ObjectKind::Brush) {}
    COLORREF colour = 0;
    bool hollow = false;
};

struct Font : GdiObject {
    Font() : GdiObject(ObjectKind::Font) {}
    LOGFONTW logFont{}; // the face itself is found when text is first drawn (font.h)
};

struct Icon : GdiObject {
    Icon() : GdiObject(ObjectKind::Icon) {}
    int width = 0;
    int height = 0;
    std::vector<uint32_t> argb; // straight alpha, top row first
};

struct DC : GdiObject {
    DC() : GdiObject(ObjectKind::DC) {}
    bool memory = true;
    // A memory DC draws on its bitmap's surface, a surface DC on `surface`.
    std::shared_ptr<Bitmap> bitmap;
    HGDIOBJ bitmapHandle = nullptr;
    std::shared_ptr<Surface> surface;
    POINT origin{0, 0};
    bool clipped = false; // false: the whole surface
    RECT clip{0, 0, 0, 0};
    // What the DC was made to draw on, which a null clip region gives back.
    bool madeClipped = false;
    RECT madeClip{0, 0, 0, 0};
    std::shared_ptr<Brush> brush;
    HGDIOBJ brushHandle = nullptr;
    std::shared_ptr<Font> font;
    HGDIOBJ fontHandle = nullptr;
    COLORREF textColour = 0;
    COLORREF bkColour = 0xFFFFFF;
    int bkMode = OPAQUE;
};

// The table. Register returns the new handle.
HGDIOBJ RegisterObject(std::shared_ptr<GdiObject> object);
std::shared_ptr<GdiObject> LookupObject(HGDIOBJ handle);
// Drops the table's reference; false for a handle that is not live.
bool UnregisterObject(HGDIOBJ handle);

template <typename T> std::shared_ptr<T> Lookup(HGDIOBJ handle, ObjectKind kind) {
    std::shared_ptr<GdiObject> object = LookupObject(handle);
    if (!object || object->kind != kind)
        return nullptr;
    return std::static_pointer_cast<T>(object);
}
inline std::shared_ptr<DC> LookupDC(HDC dc) {
    return Lookup<DC>(dc, ObjectKind::DC);
}

// Stock objects, created on first use and registered for good.
HGDIOBJ StockHandle(int index);
std::shared_ptr<Bitmap> PlaceholderBitmap();
HGDIOBJ PlaceholderBitmapHandle();

// Where a DC draws now: its surface, the device-to-surface offset and the
// rectangle (surface coordinates, inside the surface) it may touch.
struct Target {
    std::shared_ptr<Surface> surface;
    POINT origin{0, 0};
    RECT clip{0, 0, 0, 0};
};
bool TargetOf(const DC& dc, Target* target);

// Coordinates and sizes the drawing calls accept: far beyond any surface,
// and small enough that no sum of them overflows.
constexpr int kCoordinateLimit = 1 << 27;
inline bool InRange(std::initializer_list<int> values) {
    for (int v : values)
        if (v < -kCoordinateLimit || v > kCoordinateLimit)
            return false;
    return true;
}
// A rectangle with each edge brought inside the accepted range.
inline RECT Bounded(const RECT& r) {
    auto clamp = [](LONG v) { return std::clamp<LONG>(v, -kCoordinateLimit, kCoordinateLimit); };
    return {clamp(r.left), clamp(r.top), clamp(r.right), clamp(r.bottom)};
}

// Reports a failure: sets the last error and, in debug builds, says so on
// standard error so that the fault is seen where it happens.
void Fail(DWORD error, const char* what);

} // namespace platform::gdi
