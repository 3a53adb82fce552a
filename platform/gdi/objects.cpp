// The table of live GDI objects, stock objects, and the calls that work on
// any kind of object: SelectObject, DeleteObject, GetObjectW.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "gdi/blit.h"
#include "gdi/objects.h"
#include "platform/kernel.h"

namespace platform::gdi {
namespace {

// Maps handle values to shared GDI objects and carries out the calls that accept more than one
// kind of object. Lookups copy a shared reference under the table's lock, and the calls then work
// on the object without that lock. Deleting drops only the table's reference, so a brush, font or
// bitmap still selected into a DC lives on there. Stock objects are registered in the same table
// on first use and carry a flag that keeps DeleteObject from removing them.
struct ObjectTable {
    std::mutex lock;
    std::unordered_map<uintptr_t, std::shared_ptr<GdiObject>> objects;
    // Apart from the kernel's handle values, so that a handle of one kind
    // passed where the other is expected is not mistaken for a live one.
    uintptr_t next = 0x40000000;
};

// Never deleted, so handles still work in code that runs while static objects are being destroyed
// at exit. The language makes the first call's initialisation thread-safe.
ObjectTable& Table() {
    static ObjectTable* table = new ObjectTable; // lives until the process ends
    return *table;
}

std::shared_ptr<Brush> MakeBrush(COLORREF colour, bool hollow) {
    auto brush = std::make_shared<Brush>();
    brush->colour = colour;
    brush->hollow = hollow;
    return brush;
}

// By the LOGFONTW convention a negative height asks for an em size, a positive one for a cell
// height; -12 means an em of 12 pixels.
std::shared_ptr<Font> MakeStockFont(LONG height) {
    auto font = std::make_shared<Font>();
    font->logFont.lfHeight = height;
    font->logFont.lfWeight = FW_NORMAL;
    font->logFont.lfCharSet = DEFAULT_CHARSET;
    const char16_t name[] = u"Tahoma";
    // std::end of the array lies past its terminating zero, so the copy ends the name too: 7 units
    // for 6 letters.
    std::copy(std::begin(name), std::end(name), font->logFont.lfFaceName);
    return font;
}

struct StockObjects {
    // Indexed by the stock object numbers. Slots that the constructor does not fill stay null,
    // which GetStockObject reports as no such object.
    HGDIOBJ handles[18] = {};
    std::shared_ptr<Bitmap> placeholder;
    HGDIOBJ placeholderHandle = nullptr;

    StockObjects() {
        // The order must match the brush numbers, since the loop uses one index for both: 0 is
        // white, BLACK_BRUSH (4) is black.
        const COLORREF greys[] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128),
                                  RGB(64, 64, 64), RGB(0, 0, 0)};
        for (int i = 0; i <= BLACK_BRUSH; ++i)
            Add(i, MakeBrush(greys[i], false));
        Add(NULL_BRUSH, MakeBrush(0, true));
        Add(SYSTEM_FONT, MakeStockFont(-12));
        Add(DEFAULT_GUI_FONT, MakeStockFont(-12));
        placeholder = std::make_shared<Bitmap>();
        placeholder->surface = CreateSurface(1, 1, 16);
        placeholder->reportedBitsPerPixel = 16;
        // The stock flag lets this one bitmap be selected into several DCs at once, as
        // SelectBitmap claims only bitmaps without it.
        placeholder->stock = true;
        placeholderHandle = RegisterObject(placeholder);
    }
    void Add(int index, std::shared_ptr<GdiObject> object) {
        // Set before registering, so that no other thread can find the object while it still looks
        // deletable.
        object->stock = true;
        handles[index] = RegisterObject(std::move(object));
    }
};

StockObjects& Stock() {
    static StockObjects* stock = new StockObjects; // lives until the process ends
    return *stock;
}

// A bitmap that is not stock may be in one DC at a time, and its `selected` flag records that. On
// failure the DC keeps what it had.
HGDIOBJ SelectBitmap(DC& dc, HGDIOBJ handle, const std::shared_ptr<Bitmap>& bitmap) {
    if (!dc.memory) {
        Fail(ERROR_INVALID_PARAMETER, "SelectObject: a bitmap into a window DC");
        return nullptr;
    }
    // Must come before the claim below: the flag of a bitmap already in this DC is set, so
    // selecting it again would be refused.
    if (bitmap == dc.bitmap)
        return handle;
    bool free = false;
    // Testing and setting the flag is one atomic step, so of two threads selecting the same bitmap
    // into different DCs only one succeeds.
    if (!bitmap->stock && !bitmap->selected.compare_exchange_strong(free, true)) {
        Fail(ERROR_INVALID_PARAMETER, "SelectObject: bitmap already selected into another DC");
        return nullptr;
    }
    // The old bitmap is freed for other DCs only after the new one has been claimed, so a refused
    // selection changes nothing.
    if (dc.bitmap && !dc.bitmap->stock)
        dc.bitmap->selected.store(false);
    HGDIOBJ previous = dc.bitmapHandle;
    dc.bitmap = bitmap;
    dc.bitmapHandle = handle;
    return previous;
}

// Exchanges the reference and its handle together and returns the old handle, which the caller can
// select again to restore the DC. Unlike bitmaps, brushes and fonts may be in several DCs at once,
// so there is no flag to claim.
template <typename T>
HGDIOBJ Swap(std::shared_ptr<T>* held, HGDIOBJ* heldHandle, std::shared_ptr<T> object,
             HGDIOBJ handle) {
    HGDIOBJ previous = *heldHandle;
    *held = std::move(object);
    *heldHandle = handle;
    return previous;
}

} // namespace

void Fail(DWORD error, const char* what) {
#ifdef VANTOR_PLATFORM_DEBUG
    std::fprintf(stderr, "gdi: %s\n", what);
#else
    (void)what;
#endif
    // Set after the print, so that this error is the one the caller finds.
    SetLastError(error);
}

HGDIOBJ RegisterObject(std::shared_ptr<GdiObject> object) {
    ObjectTable& table = Table();
    std::lock_guard guard(table.lock);
    // The number is taken and stored under one lock, so two threads cannot get the same value.
    // Handles go up in fours: 0x40000000, then 0x40000004.
    const uintptr_t value = table.next;
    table.next += 4;
    table.objects.emplace(value, std::move(object));
    return reinterpret_cast<HGDIOBJ>(value);
}

std::shared_ptr<GdiObject> LookupObject(HGDIOBJ handle) {
    ObjectTable& table = Table();
    std::lock_guard guard(table.lock);
    auto found = table.objects.find(reinterpret_cast<uintptr_t>(handle));
    // The reference is copied while the lock is held, so the object stays valid for the caller
    // even if its handle is deleted right after.
    return found == table.objects.end() ? nullptr : found->second;
}

bool UnregisterObject(HGDIOBJ handle) {
    // Locals are destroyed in reverse order, so this has to be declared before `guard`. Destroying
    // an object can free a whole surface or release the objects a DC holds, and other threads need
    // not wait for that.
    std::shared_ptr<GdiObject> released; // destroyed after the lock is released
    ObjectTable& table = Table();
    std::lock_guard guard(table.lock);
    auto found = table.objects.find(reinterpret_cast<uintptr_t>(handle));
    if (found == table.objects.end())
        return false;
    released = std::move(found->second);
    table.objects.erase(found);
    return true;
}

HGDIOBJ StockHandle(int index) {
    // Covers only numbers outside the array; a null result can also be an unfilled slot. Neither
    // sets the last error here, which is left to the caller.
    if (index < 0 || index >= static_cast<int>(std::size(Stock().handles)))
        return nullptr;
    return Stock().handles[index];
}

std::shared_ptr<Bitmap> PlaceholderBitmap() {
    return Stock().placeholder;
}
HGDIOBJ PlaceholderBitmapHandle() {
    return Stock().placeholderHandle;
}

std::shared_ptr<Surface> BitmapSurface(HBITMAP bitmap) {
    auto found = Lookup<Bitmap>(bitmap, ObjectKind::Bitmap);
    return found ? found->surface : nullptr;
}

} // namespace platform::gdi

using namespace platform::gdi;

HGDIOBJ GetStockObject(int object) {
    HGDIOBJ handle = StockHandle(object);
    if (!handle)
        Fail(ERROR_INVALID_PARAMETER, "GetStockObject: no such stock object");
    return handle;
}

HGDIOBJ SelectObject(HDC dcHandle, HGDIOBJ handle) {
    auto dc = LookupDC(dcHandle);
    auto object = LookupObject(handle);
    if (!dc || !object) {
        Fail(ERROR_INVALID_HANDLE, "SelectObject: not a live DC or object");
        return nullptr;
    }
    // The kind is fixed when an object is constructed, so it tells which cast is valid.
    switch (object->kind) {
    case ObjectKind::Bitmap:
        return SelectBitmap(*dc, handle, std::static_pointer_cast<Bitmap>(object));
    case ObjectKind::Brush:
        return Swap(&dc->brush, &dc->brushHandle, std::static_pointer_cast<Brush>(object), handle);
    case ObjectKind::Font:
        return Swap(&dc->font, &dc->fontHandle, std::static_pointer_cast<Font>(object), handle);
    case ObjectKind::DC:
    case ObjectKind::Icon:
        break;
    }
    Fail(ERROR_INVALID_HANDLE, "SelectObject: this kind of object is not selected into a DC");
    return nullptr;
}

BOOL DeleteObject(HGDIOBJ handle) {
    auto object = LookupObject(handle);
    if (!object) {
        Fail(ERROR_INVALID_HANDLE, "DeleteObject: not a live object");
        return FALSE;
    }
    // Reported as success without doing anything, so a caller may delete whatever it got back from
    // SelectObject without knowing whether it was stock.
    if (object->stock)
        return TRUE;
    switch (object->kind) {
    case ObjectKind::Bitmap:
    case ObjectKind::Brush:
    case ObjectKind::Font:
        // Another thread may have deleted the handle since the lookup above; the table then says
        // no and this call returns FALSE.
        return UnregisterObject(handle) ? TRUE : FALSE;
    case ObjectKind::DC:
    case ObjectKind::Icon:
        break;
    }
    Fail(ERROR_INVALID_HANDLE, "DeleteObject: DCs and icons have calls of their own");
    return FALSE;
}

// Returns 0 both for a dead handle and for an icon, and sets no error in either case.
DWORD GetObjectType(HGDIOBJ handle) {
    auto object = LookupObject(handle);
    if (!object)
        return 0;
    switch (object->kind) {
    case ObjectKind::Bitmap:
        return OBJ_BITMAP;
    case ObjectKind::Brush:
        return OBJ_BRUSH;
    case ObjectKind::Font:
        return OBJ_FONT;
    case ObjectKind::DC:
        return std::static_pointer_cast<DC>(object)->memory ? OBJ_MEMDC : OBJ_DC;
    case ObjectKind::Icon:
        break;
    }
    return 0;
}

HGDIOBJ GetCurrentObject(HDC dcHandle, UINT type) {
    auto dc = LookupDC(dcHandle);
    if (!dc) {
        Fail(ERROR_INVALID_HANDLE, "GetCurrentObject: not a live DC");
        return nullptr;
    }
    switch (type) {
    case OBJ_BITMAP:
        // A surface DC draws on its surface, not on a bitmap, so it answers null here.
        return dc->memory ? dc->bitmapHandle : nullptr;
    case OBJ_BRUSH:
        return dc->brushHandle;
    case OBJ_FONT:
        return dc->fontHandle;
    default:
        return nullptr;
    }
}

namespace {

DIBSECTION DescribeSection(const BITMAP& info, const Surface& s) {
    DIBSECTION section{};
    section.dsBm = info;
    BITMAPINFOHEADER& header = section.dsBmih;
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = s.width;
    // In a DIB header the sign gives the row order: a bottom-up section of 480 rows says 480, a
    // top-down one -480.
    header.biHeight = s.bottomUp ? s.height : -s.height;
    header.biPlanes = 1;
    header.biBitCount = info.bmBitsPixel;
    // Plain BI_RGB at 16 bits means 5-5-5 pixels, so the 5-6-5 layout has to be declared through
    // BI_BITFIELDS and the three masks below.
    header.biCompression = info.bmBitsPixel == 16 ? BI_BITFIELDS : BI_RGB;
    header.biSizeImage = static_cast<DWORD>(s.stride) * static_cast<DWORD>(s.height);
    if (info.bmBitsPixel == 16) {
        section.dsBitfields[0] = 0xF800;
        section.dsBitfields[1] = 0x07E0;
        section.dsBitfields[2] = 0x001F;
    }
    return section;
}

} // namespace

int GetObjectW(HGDIOBJ handle, int size, LPVOID buffer) {
    auto object = LookupObject(handle);
    if (!object) {
        Fail(ERROR_INVALID_HANDLE, "GetObjectW: not a live object");
        return 0;
    }
    if (object->kind == ObjectKind::Bitmap) {
        const auto& bitmap = static_cast<const Bitmap&>(*object);
        // A null buffer asks for the size needed. For a DIB section this is still the size of a
        // BITMAP; the longer answer comes only when `size` has room for it.
        if (!buffer)
            return sizeof(BITMAP);
        if (size < static_cast<int>(sizeof(BITMAP))) {
            Fail(ERROR_INSUFFICIENT_BUFFER, "GetObjectW: buffer smaller than BITMAP");
            return 0;
        }
        const Surface& s = *bitmap.surface;
        // A DIB section's rows are its memory; other bitmaps report the
        // classic word-aligned row of their depth.
        const LONG rowBytes =
            bitmap.dibSection ? s.stride : ((s.width * bitmap.reportedBitsPerPixel + 15) / 16) * 2;
        // A mask of 17 pixels reported as 1 bit deep gets (17 + 15) / 16 = 2 words, so 4 bytes a
        // row. The pixel address is given only for DIB sections and is valid only while the
        // surface lives.
        BITMAP info{0,
                    s.width,
                    s.height,
                    rowBytes,
                    1,
                    static_cast<WORD>(bitmap.reportedBitsPerPixel),
                    bitmap.dibSection ? s.pixels : nullptr};
        // A DIBSECTION begins with its BITMAP, so a caller that passes the smaller size gets the
        // same leading fields.
        if (bitmap.dibSection && size >= static_cast<int>(sizeof(DIBSECTION))) {
            const DIBSECTION section = DescribeSection(info, s);
            std::memcpy(buffer, &section, sizeof section);
            return sizeof section;
        }
        std::memcpy(buffer, &info, sizeof info);
        return sizeof info;
    }
    if (object->kind == ObjectKind::Font) {
        if (!buffer)
            return sizeof(LOGFONTW);
        // A short buffer gets the leading part of the LOGFONTW and the return value says how much.
        // Comparing as int keeps a negative `size` negative, so the next test catches it before
        // the cast to size_t.
        const int bytes = std::min<int>(size, sizeof(LOGFONTW));
        if (bytes <= 0) {
            Fail(ERROR_INSUFFICIENT_BUFFER, "GetObjectW: no room");
            return 0;
        }
        std::memcpy(buffer, &static_cast<const Font&>(*object).logFont, static_cast<size_t>(bytes));
        return bytes;
    }
    if (object->kind == ObjectKind::Brush) {
        Fail(ERROR_NOT_SUPPORTED, "GetObjectW: brushes are not described");
        return 0;
    }
    Fail(ERROR_INVALID_HANDLE, "GetObjectW: not a bitmap, font or brush");
    return 0;
}
