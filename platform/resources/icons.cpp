// LoadIconW and LoadImageW: icons and bitmaps from a module's table.
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

#include "gdi/internal.h"
#include "platform/kernel.h"
#include "resources/resources_internal.h"

namespace platform::resources {
namespace {

constexpr int kDefaultIconSize = 32;

struct GroupEntry {
    int width;
    int height;
    uint16_t iconId;
};

std::vector<GroupEntry> ReadGroup(const TableEntry& group) {
    std::vector<GroupEntry> entries;
    uint16_t count = 0;
    if (group.size < 2)
        return entries;
    std::memcpy(&count, group.data, 2);
    if (group.size < 2u + 6u * count)
        return entries;
    for (uint16_t i = 0; i < count; ++i) {
        uint16_t fields[3];
        std::memcpy(fields, group.data + 2 + 6 * i, sizeof fields);
        entries.push_back({fields[0], fields[1], fields[2]});
    }
    return entries;
}

// The stored picture nearest in size; a larger one wins a tie, since
// shrinking loses less than growing.
const GroupEntry* Nearest(const std::vector<GroupEntry>& entries, int cx, int cy) {
    const GroupEntry* best = nullptr;
    int bestDistance = 0;
    for (const GroupEntry& e : entries) {
        const int distance = std::abs(e.width - cx) + std::abs(e.height - cy);
        if (!best || distance < bestDistance ||
            (distance == bestDistance && e.width * e.height > best->width * best->height)) {
            best = &e;
            bestDistance = distance;
        }
    }
    return best;
}

bool LoadPicture(HMODULE module, uint16_t iconId, Picture* picture) {
    const TableEntry* entry = Find(module, MAKEINTRESOURCEW(iconId), RT_ICON);
    return entry && ReadPicture(*entry, picture);
}

void Resize(Picture* picture, int width, int height) {
    if (picture->width == width && picture->height == height)
        return;
    picture->pixels =
        gdi::ScaleArgb(picture->pixels.data(), picture->width, picture->height, width, height);
    picture->width = width;
    picture->height = height;
}

// The icon of group `name` at cx x cy (0 x 0: its first picture as stored).
HICON MakeIcon(HMODULE module, LPCWSTR name, int cx, int cy) {
    const TableEntry* group = Find(module, name, RT_GROUP_ICON);
    if (!group)
        return nullptr;
    const std::vector<GroupEntry> entries = ReadGroup(*group);
    if (entries.empty()) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    const GroupEntry* chosen = cx || cy ? Nearest(entries, cx, cy) : &entries.front();
    Picture picture;
    if (!LoadPicture(module, chosen->iconId, &picture)) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    if (cx || cy)
        Resize(&picture, cx, cy);
    return gdi::CreateIconFromArgb(picture.width, picture.height, picture.pixels.data());
}

// Shared icons, one per group and size, kept until the process ends. A
// shared icon that someone destroyed anyway is made again.
struct SharedIcons {
    std::mutex lock;
    std::map<std::tuple<const TableEntry*, int, int>, HICON> icons;
};

SharedIcons& Shared() {
    static SharedIcons* shared = new SharedIcons; // lives until the process ends
    return *shared;
}

HICON SharedIcon(HMODULE module, LPCWSTR name, int cx, int cy) {
    const TableEntry* group = Find(module, name, RT_GROUP_ICON);
    if (!group)
        return nullptr;
    SharedIcons& shared = Shared();
    std::lock_guard guard(shared.lock);
    HICON& icon = shared.icons[{group, cx, cy}];
    int width, height;
    if (!icon || !gdi::IconSize(icon, &width, &height))
        icon = MakeIcon(module, name, cx, cy);
    return icon;
}

HBITMAP MakeBitmap(HMODULE module, LPCWSTR name, int cx, int cy) {
    const TableEntry* entry = Find(module, name, RT_BITMAP);
    Picture picture;
    if (!entry || !ReadPicture(*entry, &picture)) {
        if (entry)
            SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    if (cx > 0 && cy > 0)
        Resize(&picture, cx, cy);
    HBITMAP bitmap = CreateBitmap(picture.width, picture.height, 1, 16, nullptr);
    std::shared_ptr<gdi::Surface> surface = gdi::BitmapSurface(bitmap);
    if (!surface)
        return nullptr;
    std::lock_guard guard(surface->lock);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const uint32_t p = picture.pixels[static_cast<size_t>(y) * picture.width + x];
            gdi::WritePixel(*surface, x, y,
                            gdi::EncodePixel(16, RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF)));
        }
    return bitmap;
}

} // namespace
} // namespace platform::resources

using namespace platform::resources;

HICON LoadIconW(HINSTANCE module, LPCWSTR name) {
    return SharedIcon(module, name, 0, 0);
}

HANDLE LoadImageW(HINSTANCE module, LPCWSTR name, UINT type, int cx, int cy, UINT flags) {
    if ((flags & LR_LOADFROMFILE) || cx < 0 || cy < 0) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    if (type == IMAGE_BITMAP)
        return MakeBitmap(module, name, cx, cy);
    if (type != IMAGE_ICON) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    if (cx == 0 && cy == 0 && (flags & LR_DEFAULTSIZE))
        cx = cy = kDefaultIconSize;
    else if (cx == 0 || cy == 0)
        cx = cy = cx + cy; // one size given: a square
    return flags & LR_SHARED ? SharedIcon(module, name, cx, cy) : MakeIcon(module, name, cx, cy);
}
