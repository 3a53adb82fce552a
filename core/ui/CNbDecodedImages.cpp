#include "CNbDecodedImages.h"

#include <platform/kernel.h>

CNbDecodedImages& CNbDecodedImages::Shared() {
    static auto* images = new CNbDecodedImages; // lives until the process ends
    return *images;
}

bool CNbDecodedImages::StampOf(const WCHAR* path, Stamp& stamp) {
    WIN32_FIND_DATAW data{};
    HANDLE search = FindFirstFileW(path, &data);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    FindClose(search);
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return false;
    stamp.size = (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    stamp.written =
        (uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    return true;
}

HBITMAP CNbDecodedImages::Duplicate(HBITMAP bitmap) {
    BITMAP info{};
    if (!GetObjectW(bitmap, sizeof info, &info))
        return nullptr;
    HDC from = CreateCompatibleDC(nullptr);
    HDC to = CreateCompatibleDC(nullptr);
    HBITMAP copy = CreateBitmap(info.bmWidth, info.bmHeight, 1, info.bmBitsPixel, nullptr);
    HGDIOBJ oldFrom = SelectObject(from, bitmap);
    HGDIOBJ oldTo = copy ? SelectObject(to, copy) : nullptr;
    bool copied =
        oldFrom && oldTo && BitBlt(to, 0, 0, info.bmWidth, info.bmHeight, from, 0, 0, SRCCOPY);
    if (oldFrom)
        SelectObject(from, oldFrom);
    if (oldTo)
        SelectObject(to, oldTo);
    DeleteDC(from);
    DeleteDC(to);
    if (!copied && copy) {
        DeleteObject(copy);
        copy = nullptr;
    }
    return copy;
}

bool CNbDecodedImages::CopyOnto(HBITMAP bitmap, HDC dc, HBITMAP held) {
    BITMAP from{}, to{};
    if (!held || !dc || !GetObjectW(bitmap, sizeof from, &from) ||
        !GetObjectW(held, sizeof to, &to) || from.bmWidth != to.bmWidth ||
        from.bmHeight != to.bmHeight || from.bmBitsPixel != to.bmBitsPixel)
        return false;
    HDC source = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(source, bitmap);
    bool copied = old && BitBlt(dc, 0, 0, from.bmWidth, from.bmHeight, source, 0, 0, SRCCOPY);
    if (old)
        SelectObject(source, old);
    DeleteDC(source);
    return copied;
}

HBITMAP CNbDecodedImages::Copy(const WCHAR* path, const Settings& settings, HDC dc, HBITMAP held) {
    Stamp stamp;
    if (!path || !StampOf(path, stamp))
        return nullptr;
    std::lock_guard guard(m_lock);
    for (auto entry = m_entries.begin(); entry != m_entries.end(); ++entry) {
        if (entry->path != path || !(entry->settings == settings))
            continue;
        if (!(entry->stamp == stamp)) {
            DeleteObject(entry->bitmap);
            m_entries.erase(entry);
            return nullptr;
        }
        m_entries.splice(m_entries.begin(), m_entries, entry);
        return CopyOnto(entry->bitmap, dc, held) ? held : Duplicate(entry->bitmap);
    }
    return nullptr;
}

void CNbDecodedImages::Keep(const WCHAR* path, const Settings& settings, HBITMAP decoded) {
    Stamp stamp;
    if (!path || !StampOf(path, stamp))
        return;
    HBITMAP copy = Duplicate(decoded);
    if (!copy)
        return;
    std::lock_guard guard(m_lock);
    m_entries.remove_if([&](Entry& entry) {
        bool same = entry.path == path && entry.settings == settings;
        if (same)
            DeleteObject(entry.bitmap);
        return same;
    });
    m_entries.push_front(Entry{path, settings, stamp, copy});
    if (m_entries.size() > kMaxEntries) {
        DeleteObject(m_entries.back().bitmap);
        m_entries.pop_back();
    }
}
