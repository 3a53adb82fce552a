#include "CNbImage.h"

#include <platform/kernel.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "CNbDecodedImages.h"
#include "CNbResource.h"
#include "CNbUnreadable.h"

int CNbImage::g_iScale = 100;
int CNbImage::g_iMaxWidth = 10000;
int CNbImage::g_iMaxHeight = 10000;
int CNbImage::g_bStretchBlt = 0;
int CNbImage::g_bBlendInPlace = 1;

namespace {

// Why a picture file gave no bitmap, with the decoder's own size limit.
const WCHAR* UndecodableReason() {
    static const std::u16string reason = [] {
        WCHAR text[80] = {};
        swprintf(text, 80, u"not a PNG that decodes, or larger than %d x %d",
                 IMGDECMP_MAX_DIMENSION, IMGDECMP_MAX_DIMENSION);
        return std::u16string(text);
    }();
    return reason.c_str();
}

constexpr DWORD kReadBufferSize = 1024;
constexpr DWORD kDecompressInfoSize = 60;

// m = ceil(k x 65536 / 100) for 0 < k < 100. The high half of a x m is then
// a x k / 100 truncated, for every byte a: the product overshoots a x k / 100
// by less than 255 / 65536, and a x k / 100 is a whole number of hundredths,
// so the overshoot never reaches the next whole number.
inline uint16_t HundredthsMultiplier(int k) {
    return uint16_t((k * 65536 + 99) / 100);
}

// The high half of a 16-bit product, in the form the vectoriser maps to a
// 16-bit multiply-high.
inline uint16_t MultiplyHigh(uint16_t a, uint16_t m) {
    return uint16_t((uint32_t(a) * m) >> 16);
}

// The blend loops get copies for wider vector units beside the baseline
// one, chosen when the library loads. Sanitizer builds go without: the
// chooser may run before the sanitizer is up.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define VANTOR_BLEND_SANITIZED
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
#define VANTOR_BLEND_SANITIZED
#endif
#endif
// A multiversioned function is called through its resolver and so is never
// inlined; a plain one is kept out of line by hand (clang refuses both at
// once). The in-place 16-bit blend waits on its arithmetic rather than on
// memory, so it gets an AVX-512 copy too.
#if defined(VANTOR_BLEND_SANITIZED)
#define VANTOR_BLEND_CLONES
#define VANTOR_PIXEL_CLONES
#elif defined(__x86_64__)
#define VANTOR_BLEND_CLONES __attribute__((target_clones("avx2", "default")))
#define VANTOR_PIXEL_CLONES __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define VANTOR_BLEND_CLONES [[gnu::noinline]]
#define VANTOR_PIXEL_CLONES [[gnu::noinline]]
#endif

// a = high half of a x keep + high half of b x take, for every byte of a
// row. The bytes go two to a 16-bit word: the even one is multiplied where
// it lies, the odd one in the high byte, where the high half of its product
// keeps its result in the high byte too. Each sum fits its byte, so no
// shuffles are needed. Out of line: inlined, the loop loses the no-alias
// promise and the multiplier's width, and no longer vectorises.
VANTOR_BLEND_CLONES void BlendRow(BYTE* __restrict destination, const BYTE* __restrict image,
                                  size_t count, uint16_t keep, uint16_t take) {
    const size_t words = count / 2;
    for (size_t i = 0; i < words; ++i) {
        uint16_t a, b;
        std::memcpy(&a, destination + 2 * i, sizeof a);
        std::memcpy(&b, image + 2 * i, sizeof b);
        const uint16_t even = uint16_t(MultiplyHigh(a & 0xFF, keep) + MultiplyHigh(b & 0xFF, take));
        const uint16_t odd = uint16_t((MultiplyHigh(a & 0xFF00, keep) & 0xFF00) +
                                      (MultiplyHigh(b & 0xFF00, take) & 0xFF00));
        const uint16_t blended = uint16_t(even | odd);
        std::memcpy(destination + 2 * i, &blended, sizeof blended);
    }
    if (count % 2)
        destination[count - 1] =
            BYTE(MultiplyHigh(destination[count - 1], keep) + MultiplyHigh(image[count - 1], take));
}

// a = a x (100 - opacity) / 100 + b x opacity / 100, each quotient truncated
// on its own, for every byte of the rows of two DIB sections alike. Rows
// without padding make one block, taken in one go.
void Blend(BYTE* destination, const BYTE* image, int width, int height, int opacity) {
    if (width <= 0 || height <= 0)
        return;
    const size_t count = size_t(width) * 3;
    const size_t stride = (count + 3) & ~size_t(3);
    size_t rows = size_t(height);
    size_t length = count;
    if (stride == count) {
        length = count * rows;
        rows = 1;
    }
    for (size_t row = 0; row < rows; ++row) {
        BYTE* to = destination + row * stride;
        const BYTE* from = image + row * stride;
        if (opacity == 100)
            std::memcpy(to, from, length);
        else if (opacity > 0)
            BlendRow(to, from, length, HundredthsMultiplier(100 - opacity),
                     HundredthsMultiplier(opacity));
    }
}

// The 8-bit channels of an RGB565 pixel, widened by repeating the top bits
// as the 16-to-24-bit copies do, blended like Blend, and cut back to 565 as
// the 24-to-16-bit copies do: one pass giving the pixels the three copies
// and the byte blend would. All in 16-bit lanes.
inline uint16_t BlendChannel(uint16_t a, uint16_t b, uint16_t keep, uint16_t take) {
    return uint16_t(MultiplyHigh(a, keep) + MultiplyHigh(b, take));
}

// Each widened channel is cut straight from the packed pixel, a shift and
// a mask a part: fewer shifts than unpacking first, and the loop waits on
// its shifts.
inline uint16_t Red8(uint16_t v) {
    return uint16_t(((v >> 8) & 0xF8) | (v >> 13));
}
inline uint16_t Green8(uint16_t v) {
    return uint16_t(((v >> 3) & 0xFC) | ((v >> 9) & 0x03));
}
inline uint16_t Blue8(uint16_t v) {
    return uint16_t(((v << 3) & 0xF8) | ((v >> 2) & 0x07));
}

VANTOR_PIXEL_CLONES void BlendRow565(BYTE* __restrict destination, const BYTE* __restrict image,
                                     size_t count, uint16_t keep, uint16_t take) {
    for (size_t i = 0; i < count; ++i) {
        uint16_t a, b;
        std::memcpy(&a, destination + 2 * i, sizeof a);
        std::memcpy(&b, image + 2 * i, sizeof b);
        const uint16_t red = BlendChannel(Red8(a), Red8(b), keep, take);
        const uint16_t green = BlendChannel(Green8(a), Green8(b), keep, take);
        const uint16_t blue = BlendChannel(Blue8(a), Blue8(b), keep, take);
        const uint16_t blended =
            uint16_t(((red << 8) & 0xF800) | ((green << 3) & 0x07E0) | (blue >> 3));
        std::memcpy(destination + 2 * i, &blended, sizeof blended);
    }
}

// The pixels of a 16-bit bitmap selected into a memory DC, reached through
// its memory: `top` is the picture's top row, `step` the bytes from a row to
// the one below it.
struct Pixels565 {
    BYTE* top = nullptr;
    ptrdiff_t step = 0;
    int width = 0;
    int height = 0;
};

// False when the bitmap selected into the DC is not a 16-bit DIB section,
// whose memory and row order GetObjectW tells.
bool Reach565(HGDIOBJ bitmap, Pixels565* pixels) {
    DIBSECTION section = {};
    if (!bitmap || GetObjectW(bitmap, sizeof(section), &section) != int(sizeof(section)))
        return false;
    const BITMAP& info = section.dsBm;
    if (!info.bmBits || info.bmBitsPixel != 16 || info.bmWidth <= 0 || info.bmHeight <= 0 ||
        info.bmWidthBytes < info.bmWidth * 2)
        return false;
    auto* bits = static_cast<BYTE*>(info.bmBits);
    const ptrdiff_t stride = ptrdiff_t(info.bmWidthBytes);
    const bool bottomUp = section.dsBmih.biHeight > 0;
    pixels->top = bottomUp ? bits + (info.bmHeight - 1) * stride : bits;
    pixels->step = bottomUp ? -stride : stride;
    pixels->width = int(info.bmWidth);
    pixels->height = int(info.bmHeight);
    return true;
}

// Blends the image's rows over the target's where they meet, the image's
// top-left corner at (x, y) on it.
void BlendOver(const Pixels565& to, const Pixels565& from, long long x, long long y, int opacity) {
    const long long left = std::max(0LL, x);
    const long long right = std::min((long long)to.width, x + from.width);
    const long long top = std::max(0LL, y);
    const long long bottom = std::min((long long)to.height, y + from.height);
    if (opacity == 0 || left >= right || top >= bottom)
        return;
    const size_t count = size_t(right - left);
    const uint16_t keep = HundredthsMultiplier(100 - opacity);
    const uint16_t take = HundredthsMultiplier(opacity);
    for (long long row = top; row < bottom; ++row) {
        BYTE* destination = to.top + ptrdiff_t(row) * to.step + ptrdiff_t(left) * 2;
        const BYTE* image = from.top + ptrdiff_t(row - y) * from.step + ptrdiff_t(left - x) * 2;
        if (opacity == 100)
            std::memcpy(destination, image, count * 2);
        else
            BlendRow565(destination, image, count, keep, take);
    }
}

// A bottom-up 24-bit DIB section, as the blend reads and writes it.
HBITMAP CreateBlendBitmap(HDC dc, int width, int height, BYTE** bits) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* pixels = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    *bits = static_cast<BYTE*>(pixels);
    return bitmap;
}

BITMAP BitmapInfo(HBITMAP bitmap) {
    BITMAP info = {};
    if (bitmap)
        GetObjectW(bitmap, sizeof(info), &info);
    return info;
}

} // namespace

HBITMAP CNbCreate565Section(HDC dc, int width, int height, BYTE** bits) {
    struct {
        BITMAPINFOHEADER header;
        DWORD masks[3];
    } info{};
    info.header.biSize = sizeof info.header;
    info.header.biWidth = width;
    info.header.biHeight = -height;
    info.header.biPlanes = 1;
    info.header.biBitCount = 16;
    info.header.biCompression = BI_BITFIELDS;
    info.masks[0] = 0xF800;
    info.masks[1] = 0x07E0;
    info.masks[2] = 0x001F;
    void* pixels = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO*>(&info),
                                      DIB_RGB_COLORS, &pixels, nullptr, 0);
    *bits = static_cast<BYTE*>(pixels);
    return bitmap;
}

CNbImage::CNbImage()
    : m_hInstance(nullptr), m_dwResourceId(0), m_nHeight(0), m_nWidth(0), m_hDC(nullptr),
      m_hBitmap(nullptr) {
}

CNbImage::~CNbImage() {
    ReleaseBlendBitmaps();
    ReleaseBlendSection();
    DeleteContext();
}

// The context goes with the bitmap selected into it: the image held, or a
// placeholder.
void CNbImage::DeleteContext() {
    if (!m_hDC)
        return;
    HGDIOBJ selected = GetCurrentObject(m_hDC, OBJ_BITMAP);
    DeleteDC(m_hDC);
    if (selected)
        DeleteObject(selected);
    m_hDC = nullptr;
    m_hBitmap = nullptr;
    m_shared.reset();
}

HDC CNbImage::Source() const {
    return m_shared ? m_shared->Context() : m_hDC;
}

// ------------------------------------------------------------ loading
void CNbImage::PrepareContext(HDC dc) {
    if (m_hDC)
        return;
    m_hDC = CreateCompatibleDC(dc);
    HBITMAP placeholder =
        CreateCompatibleBitmap(dc, GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES));
    if (placeholder && !SelectObject(m_hDC, placeholder))
        DeleteObject(placeholder);
}

HBITMAP CNbImage::Decode(HDC dc, GETDATAFUNC getData, LPARAM param) {
    BYTE buffer[kReadBufferSize] = {};
    HBITMAP bitmap = nullptr;
    DecompressImageInfo info = {};
    info.dwSize = kDecompressInfoSize;
    info.pbBuffer = buffer;
    info.dwBufferMax = kReadBufferSize;
    info.dwBufferCurrent = 0;
    info.phBM = &bitmap;
    info.ppImageRender = nullptr;
    info.iBitDepth = GetDeviceCaps(dc, BITSPIXEL);
    info.lParam = param;
    info.hdc = m_hDC;
    info.iScale = g_iScale;
    info.iMaxWidth = g_iMaxWidth;
    info.iMaxHeight = g_iMaxHeight;
    info.pfnGetData = getData;
    info.pfnImageProgress = ImageProgress;
    info.crTransparentOverride = COLORREF(-1);
    if (FAILED(DecompressImageIndirect(&info)))
        return nullptr;
    return bitmap;
}

// Holds `bitmap` from now on; the bitmap selected before (the placeholder or
// the previous image) goes. False: `bitmap` could not be selected and is
// deleted; the image held stays.
bool CNbImage::Replace(HBITMAP bitmap) {
    HGDIOBJ previous = SelectObject(m_hDC, bitmap);
    if (!previous) {
        DeleteObject(bitmap);
        return false;
    }
    DeleteObject(previous);
    m_shared.reset();
    m_hBitmap = bitmap;
    ReadSize();
    return true;
}

// Holds the shared `picture` from now on. An image of this object's own
// gives way to a 1 x 1 placeholder, so that one picture at a time is held.
void CNbImage::Share(CNbDecodedImages::Held picture) {
    if (m_hBitmap && !m_shared) {
        HBITMAP placeholder = CreateCompatibleBitmap(m_hDC, 1, 1);
        HGDIOBJ own = placeholder ? SelectObject(m_hDC, placeholder) : nullptr;
        if (own)
            DeleteObject(own);
        else if (placeholder)
            DeleteObject(placeholder);
    }
    m_shared = std::move(picture);
    m_hBitmap = m_shared->Bitmap();
    ReadSize();
}

void CNbImage::ReadSize() {
    BITMAP info = BitmapInfo(m_hBitmap);
    m_nWidth = DWORD(info.bmWidth);
    m_nHeight = DWORD(info.bmHeight);
}

// Files open case-sensitively, so the held image answers only for the very
// same path: "A.png" and "a.png" are two pictures.
bool CNbImage::IsHeldFile(const WCHAR* path) const {
    return m_hBitmap && m_strFileName.GetLength() > 0 &&
           wcscmp(static_cast<const WCHAR*>(m_strFileName), path) == 0;
}

// A file that opens but does not decode also returns 0; the image held
// before stays held, so the one-entry cache still describes it. A file
// decoded before and unchanged since is taken from the shared decoded
// pictures instead of being decoded again.
int CNbImage::Load(HDC dc, const WCHAR* path) {
    if (!path)
        return 0;
    if (IsHeldFile(path))
        return 1;
    PrepareContext(dc);
    CNbDecodedImages::Settings settings{GetDeviceCaps(dc, BITSPIXEL), g_iScale, g_iMaxWidth,
                                        g_iMaxHeight};
    CNbDecodedImages& decoded = CNbDecodedImages::Shared();
    if (CNbDecodedImages::Held picture = decoded.Find(path, settings)) {
        Share(std::move(picture));
    } else {
        HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            CNbUnreadable::Name(u"picture", path, u"missing or not readable");
            return 0;
        }
        HBITMAP bitmap = Decode(dc, GetImageData, LPARAM(file));
        CloseHandle(file);
        if (!bitmap) {
            CNbUnreadable::Name(u"picture", path, UndecodableReason());
            return 0;
        }
        if (CNbDecodedImages::Held kept = decoded.Keep(path, settings, bitmap))
            Share(std::move(kept));
        else if (!Replace(bitmap))
            return 0;
    }
    m_strFileName = path;
    m_dwResourceId = 0;
    m_hInstance = nullptr;
    return 1;
}

// The cache is hit only while a resource is held: after Load the module and
// identifier are 0, and must not match a request for resource 0 of module 0.
int CNbImage::SetBitmap(HDC dc, unsigned long resourceId, const WCHAR* resourceType,
                        HINSTANCE module) {
    if (m_hBitmap && m_strFileName.GetLength() == 0 && m_hInstance == module &&
        m_dwResourceId == resourceId)
        return 1;
    PrepareContext(dc);
    if (!module)
        module = GetModuleHandleW(nullptr);
    CNbResource resource(module, resourceId, resourceType);
    if (!resource.IsLoaded())
        return 0;
    resource.SetUserData(0);
    HBITMAP bitmap = Decode(dc, GetImageResourceData, LPARAM(&resource));
    if (!bitmap || !Replace(bitmap))
        return 0;
    m_strFileName = u"";
    m_hInstance = module;
    m_dwResourceId = DWORD(resourceId);
    return 1;
}

unsigned long CNbImage::GetImageData(char* buffer, unsigned long size, long param) {
    HANDLE file = reinterpret_cast<HANDLE>(param);
    if (!file || file == INVALID_HANDLE_VALUE)
        return 0;
    DWORD read = 0;
    if (!ReadFile(file, buffer, DWORD(size), &read, nullptr))
        return 0;
    return read;
}

unsigned long CNbImage::GetImageResourceData(char* buffer, unsigned long size, long param) {
    auto* resource = reinterpret_cast<CNbResource*>(param);
    if (!resource || !resource->IsLoaded())
        return 0;
    unsigned long position = resource->GetUserData();
    unsigned long left = resource->GetSize() > position ? resource->GetSize() - position : 0;
    unsigned long count = std::min(size, left);
    std::memcpy(buffer, static_cast<const char*>(resource->GetData()) + position, count);
    resource->SetUserData(position + count);
    return count;
}

void CNbImage::ImageProgress(IImageRender*, int, long) {
}

// ------------------------------------------------------------ drawing
int CNbImage::Draw(HDC dc, int x, int y, int cx, int cy) {
    BITMAP info = BitmapInfo(m_hBitmap);
    if (cx == -1 && cy == -1) {
        BitBlt(dc, x, y, info.bmWidth, info.bmHeight, Source(), 0, 0, SRCCOPY);
        g_bStretchBlt = 0;
    } else {
        StretchBlt(dc, x, y, cx, cy, Source(), 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
        g_bStretchBlt = 1;
    }
    return 1;
}

int CNbImage::DrawTransparent(HDC dc, int x, int y, int cx, int cy, COLORREF key) {
    if (cx == -1)
        cx = int(m_nWidth);
    if (cy == -1)
        cy = int(m_nHeight);
    if (key == kTopLeftKey)
        key = GetPixel(0, 0);
    return TransparentImage(dc, x, y, cx, cy, Source(), 0, 0, int(m_nWidth), int(m_nHeight), key);
}

// An opacity outside 0 to 100 is taken as the nearest end, so that no byte
// can wrap around.
//
// The two DIB sections stay from one call to the next. What a reused one
// still holds never shows: every destination pixel written back was first
// copied into both sections by this call (a copy reads the source wherever
// it lies on its surface, and the copy back writes no more than that), and
// the image side is stretched over the whole section when an image is held;
// when none is, that side is cleared, as a new section would be.
int CNbImage::DrawTranslucent(HDC dc, int x, int y, int opacity, int cx, int cy, COLORREF key) {
    if (cx == -1)
        cx = int(m_nWidth);
    if (cy == -1)
        cy = int(m_nHeight);
    if (key == kTopLeftKey && g_bBlendInPlace &&
        (BlendInPlace(dc, x, y, std::clamp(opacity, 0, 100), cx, cy) ||
         BlendThroughSection(dc, x, y, std::clamp(opacity, 0, 100), cx, cy)))
        return 1;
    if (!PrepareBlendBitmaps(dc, cx, cy))
        return 0;
    HDC destination = m_blendDestination.hDC;
    HDC image = m_blendImage.hDC;
    const size_t stride = (size_t(cx) * 3 + 3) & ~size_t(3);
    BitBlt(destination, 0, 0, cx, cy, dc, x, y, SRCCOPY);
    if (key == kTopLeftKey) {
        if (!m_hBitmap)
            std::memset(m_blendImage.pBits, 0, stride * size_t(std::abs(cy)));
        StretchBlt(image, 0, 0, cx, cy, Source(), 0, 0, int(m_nWidth), int(m_nHeight), SRCCOPY);
    } else {
        BitBlt(image, 0, 0, cx, cy, dc, x, y, SRCCOPY);
        TransparentImage(image, 0, 0, cx, cy, Source(), 0, 0, int(m_nWidth), int(m_nHeight), key);
    }

    Blend(m_blendDestination.pBits, m_blendImage.pBits, cx, cy, std::clamp(opacity, 0, 100));

    BitBlt(dc, x, y, cx, cy, destination, 0, 0, SRCCOPY);
    return 1;
}

// The image at natural size over a 16-bit bitmap, both reached through their
// memory: each pixel blended where it lies, the same as through the 24-bit
// sections. Memory DCs draw at their bitmap's own coordinates, unclipped, so
// the part of the image that falls on the bitmap is all there is to blend.
// False when the sections have to be used.
bool CNbImage::BlendInPlace(HDC dc, int x, int y, int opacity, int cx, int cy) {
    if (!m_hBitmap || cx <= 0 || cy <= 0 || cx != int(m_nWidth) || cy != int(m_nHeight))
        return false;
    HGDIOBJ target = GetCurrentObject(dc, OBJ_BITMAP);
    if (!target || target == m_hBitmap)
        return false;
    Pixels565 to, from;
    if (!Reach565(target, &to) || !Reach565(m_hBitmap, &from))
        return false;
    if (from.width != cx || from.height != cy)
        return false;
    BlendOver(to, from, x, y, opacity);
    return true;
}

// A 16-bit bitmap whose memory is out of reach (CreateCompatibleBitmap's):
// its pixels under the image are copied into a 16-bit DIB section kept for
// the next call, blended there as in place and copied back. The copies
// keep the 16-bit pixels as they are, so the result is that of the 24-bit
// sections, for two plain copies instead of a widening and a narrowing of
// both sides. False when the sections have to be used.
bool CNbImage::BlendThroughSection(HDC dc, int x, int y, int opacity, int cx, int cy) {
    if (!m_hBitmap || cx <= 0 || cy <= 0 || cx != int(m_nWidth) || cy != int(m_nHeight))
        return false;
    HGDIOBJ target = GetCurrentObject(dc, OBJ_BITMAP);
    BITMAP info = {};
    if (!target || target == m_hBitmap ||
        GetObjectW(target, sizeof(info), &info) != int(sizeof(info)) || info.bmBitsPixel != 16)
        return false;
    Pixels565 from, section;
    if (!Reach565(m_hBitmap, &from) || from.width != cx || from.height != cy ||
        !PrepareBlendSection(dc, cx, cy) || !Reach565(m_blendSection.hBitmap, &section))
        return false;
    if (opacity == 0)
        return true;
    BitBlt(m_blendSection.hDC, 0, 0, cx, cy, dc, x, y, SRCCOPY);
    BlendOver(section, from, 0, 0, opacity);
    BitBlt(dc, x, y, cx, cy, m_blendSection.hDC, 0, 0, SRCCOPY);
    return true;
}

bool CNbImage::PrepareBlendSection(HDC dc, int cx, int cy) {
    if (m_blendSection.hBitmap && cx == m_nSectionWidth && cy == m_nSectionHeight)
        return true;
    ReleaseBlendSection();
    m_blendSection.hDC = CreateCompatibleDC(dc);
    m_blendSection.hBitmap = CNbCreate565Section(dc, cx, cy, &m_blendSection.pBits);
    if (!m_blendSection.hDC || !m_blendSection.hBitmap ||
        !SelectObject(m_blendSection.hDC, m_blendSection.hBitmap)) {
        ReleaseBlendSection();
        return false;
    }
    m_nSectionWidth = cx;
    m_nSectionHeight = cy;
    return true;
}

void CNbImage::ReleaseBlendSection() {
    if (m_blendSection.hDC)
        DeleteDC(m_blendSection.hDC);
    if (m_blendSection.hBitmap)
        DeleteObject(m_blendSection.hBitmap);
    m_blendSection = BlendBitmap();
    m_nSectionWidth = 0;
    m_nSectionHeight = 0;
}

// Both sections of cx x cy, made anew when the size differs from the last
// call's. False when either cannot be made; none is kept then.
bool CNbImage::PrepareBlendBitmaps(HDC dc, int cx, int cy) {
    if (m_blendDestination.hBitmap && cx == m_nBlendWidth && cy == m_nBlendHeight)
        return true;
    ReleaseBlendBitmaps();
    for (BlendBitmap* blend : {&m_blendDestination, &m_blendImage}) {
        blend->hDC = CreateCompatibleDC(dc);
        blend->hBitmap = CreateBlendBitmap(dc, cx, cy, &blend->pBits);
        if (!blend->hDC || !blend->hBitmap) {
            ReleaseBlendBitmaps();
            return false;
        }
        if (!SelectObject(blend->hDC, blend->hBitmap)) {
            ReleaseBlendBitmaps();
            return false;
        }
    }
    m_nBlendWidth = cx;
    m_nBlendHeight = cy;
    return true;
}

void CNbImage::ReleaseBlendBitmaps() {
    for (BlendBitmap* blend : {&m_blendDestination, &m_blendImage}) {
        if (blend->hDC)
            DeleteDC(blend->hDC);
        if (blend->hBitmap)
            DeleteObject(blend->hBitmap);
        *blend = BlendBitmap();
    }
    m_nBlendWidth = 0;
    m_nBlendHeight = 0;
}

// ------------------------------------------------------------ copies and canvas
// Null when no image is held (its size would divide by zero).
HBITMAP CNbImage::Copy(int cx, int cy, int canvasWidth, int canvasHeight) {
    BITMAP info = BitmapInfo(m_hBitmap);
    const int w = info.bmWidth, h = info.bmHeight;
    if (w <= 0 || h <= 0)
        return nullptr;
    if (cx == -1 && cy == -1) {
        cx = w;
        cy = h;
    } else if (cx == -1) {
        cx = int(double(w) / double(h) * double(cy));
    } else if (cy == -1) {
        cy = int(double(h) / double(w) * double(cx));
    }
    if (canvasWidth == -1 || canvasHeight == -1)
        canvasWidth = canvasHeight = std::max(cx, cy);
    HDC copy = CreateCompatibleDC(m_hDC);
    HBITMAP canvas = CreateCompatibleBitmap(m_hDC, canvasWidth, canvasHeight);
    if (copy && canvas) {
        HGDIOBJ old = SelectObject(copy, canvas);
        RECT all = {0, 0, canvasWidth, canvasHeight};
        FillRect(copy, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        DrawTransparent(copy, 0, 0, cx, cy, GetPixel(0, 0));
        SelectObject(copy, old);
    }
    if (copy)
        DeleteDC(copy);
    return canvas;
}

// The canvas takes the fill colour; RGB(1, 1, 1) stands for the image's
// top-left colour.
int CNbImage::SetCanvasSize(int width, int height, COLORREF fill, int centreX, int centreY) {
    if (!m_hBitmap || width < int(m_nWidth) || height < int(m_nHeight))
        return 0;
    const int offsetX = centreX ? (width - int(m_nWidth)) / 2 : 0;
    const int offsetY = centreY ? (height - int(m_nHeight)) / 2 : 0;
    HDC canvasDC = CreateCompatibleDC(m_hDC);
    HBITMAP canvas = CreateCompatibleBitmap(m_hDC, width, height);
    HGDIOBJ old = canvasDC && canvas ? SelectObject(canvasDC, canvas) : nullptr;
    bool copied = false;
    if (old) {
        HBRUSH brush = CreateSolidBrush(fill == kTopLeftFill ? GetPixel(0, 0) : fill);
        RECT all = {0, 0, width, height};
        FillRect(canvasDC, &all, brush);
        DeleteObject(brush);
        copied = BitBlt(canvasDC, offsetX, offsetY, int(m_nWidth), int(m_nHeight), Source(), 0, 0,
                        SRCCOPY);
    }
    if (!copied) {
        if (canvasDC)
            DeleteDC(canvasDC);
        if (canvas)
            DeleteObject(canvas);
        return 0;
    }
    DeleteContext();
    m_hDC = canvasDC;
    m_hBitmap = canvas;
    m_nWidth = DWORD(width);
    m_nHeight = DWORD(height);
    return 1;
}

// ------------------------------------------------------------ queries
COLORREF CNbImage::GetPixel(int x, int y) {
    return m_hDC ? ::GetPixel(Source(), x, y) : 0;
}

unsigned long CNbImage::GetWidth() const {
    return m_nWidth;
}

unsigned long CNbImage::GetHeight() const {
    return m_nHeight;
}

const CNbString& CNbImage::GetFileName() const {
    return m_strFileName;
}

int CNbImage::IsLoaded() const {
    return m_hBitmap != nullptr;
}

CNbImage::operator HBITMAP() const {
    return m_hBitmap;
}
