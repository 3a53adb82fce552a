// The pictures decoded from files so far, kept for the life of the process:
// a file asked for again while it is unchanged (same size and time of last
// write) is not decoded again. Shared by every image object, on any thread.
#pragma once

#include <cstdint>
#include <list>
#include <mutex>
#include <string>

#include <platform/gdi.h>

class CNbDecodedImages {
public:
    // What a decode depends on besides the file: the colour depth and the
    // image objects' scale and size limits.
    struct Settings {
        int bitDepth;
        int scale;
        int maxWidth;
        int maxHeight;
        bool operator==(const Settings&) const = default;
    };

    static CNbDecodedImages& Shared();

    // The picture decoded from `path` while the file is as it was then; null
    // when there is none (or the file is gone). It is drawn onto `held`, the
    // bitmap selected in `dc`, when that has the picture's size and depth,
    // and `held` is returned: no new bitmap to make, clear and free at every
    // repaint that goes from one background to the next. Otherwise a new
    // bitmap.
    HBITMAP Copy(const WCHAR* path, const Settings& settings, HDC dc, HBITMAP held);
    // Keeps a copy of `decoded`, the picture just decoded from `path`.
    void Keep(const WCHAR* path, const Settings& settings, HBITMAP decoded);

private:
    static constexpr size_t kMaxEntries = 64;

    struct Stamp {
        uint64_t size = 0;
        uint64_t written = 0;
        bool operator==(const Stamp&) const = default;
    };
    struct Entry {
        std::u16string path;
        Settings settings;
        Stamp stamp;
        HBITMAP bitmap;
    };

    static bool StampOf(const WCHAR* path, Stamp& stamp);
    static HBITMAP Duplicate(HBITMAP bitmap);
    static bool CopyOnto(HBITMAP bitmap, HDC dc, HBITMAP held);

    std::mutex m_lock;
    std::list<Entry> m_entries; // most recently used first
};
