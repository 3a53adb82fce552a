// Image lists: pictures of one size, kept as copies of the icons given.
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "platform/controls.h"
#include "platform/kernel.h"

namespace {

struct ImageList {
    int width = 0;
    int height = 0;
    std::vector<HICON> pictures;
};

// Every live list; the lock also guards the lists' pictures.
std::mutex g_lock;
std::set<ImageList*>& Lists() {
    static auto* lists = new std::set<ImageList*>;
    return *lists;
}

ImageList* FindLocked(HIMAGELIST handle) {
    auto* list = reinterpret_cast<ImageList*>(handle);
    return Lists().count(list) ? list : nullptr;
}

HICON CopyIcon(HICON icon) {
    ICONINFO info{};
    if (!GetIconInfo(icon, &info))
        return nullptr;
    HICON copy = CreateIconIndirect(&info);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return copy;
}

void DestroyPictures(ImageList& list) {
    for (HICON picture : list.pictures)
        DestroyIcon(picture);
    list.pictures.clear();
}

} // namespace

HIMAGELIST ImageList_Create(int width, int height, UINT, int, int) {
    if (width <= 0 || height <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto list = std::make_unique<ImageList>();
    list->width = width;
    list->height = height;
    std::lock_guard guard(g_lock);
    Lists().insert(list.get());
    return reinterpret_cast<HIMAGELIST>(list.release());
}

BOOL ImageList_Destroy(HIMAGELIST handle) {
    std::lock_guard guard(g_lock);
    ImageList* list = FindLocked(handle);
    if (!list)
        return FALSE;
    Lists().erase(list);
    DestroyPictures(*list);
    delete list;
    return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST handle) {
    std::lock_guard guard(g_lock);
    ImageList* list = FindLocked(handle);
    return list ? static_cast<int>(list->pictures.size()) : 0;
}

BOOL ImageList_GetIconSize(HIMAGELIST handle, int* width, int* height) {
    std::lock_guard guard(g_lock);
    ImageList* list = FindLocked(handle);
    if (!list || !width || !height)
        return FALSE;
    *width = list->width;
    *height = list->height;
    return TRUE;
}

int ImageList_ReplaceIcon(HIMAGELIST handle, int index, HICON icon) {
    HICON copy = CopyIcon(icon);
    if (!copy)
        return -1;
    std::lock_guard guard(g_lock);
    ImageList* list = FindLocked(handle);
    int count = list ? static_cast<int>(list->pictures.size()) : 0;
    if (!list || index < -1 || index >= count) {
        DestroyIcon(copy);
        return -1;
    }
    if (index == -1) {
        list->pictures.push_back(copy);
        return count;
    }
    DestroyIcon(list->pictures[index]);
    list->pictures[index] = copy;
    return index;
}

int ImageList_AddIcon(HIMAGELIST list, HICON icon) {
    return ImageList_ReplaceIcon(list, -1, icon);
}

BOOL ImageList_Remove(HIMAGELIST handle, int index) {
    std::lock_guard guard(g_lock);
    ImageList* list = FindLocked(handle);
    if (!list)
        return FALSE;
    if (index == -1) {
        DestroyPictures(*list);
        return TRUE;
    }
    if (index < 0 || index >= static_cast<int>(list->pictures.size()))
        return FALSE;
    DestroyIcon(list->pictures[index]);
    list->pictures.erase(list->pictures.begin() + index);
    return TRUE;
}

BOOL ImageList_Draw(HIMAGELIST handle, int index, HDC dc, int x, int y, UINT) {
    std::lock_guard guard(g_lock);
    ImageList* list = FindLocked(handle);
    if (!list || index < 0 || index >= static_cast<int>(list->pictures.size()))
        return FALSE;
    return DrawIconEx(dc, x, y, list->pictures[index], list->width, list->height, 0, nullptr,
                      DI_NORMAL);
}
