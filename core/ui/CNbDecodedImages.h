// The pictures decoded from files so far: a file asked for again while it is
// unchanged (same size and time of last write) is neither decoded nor copied
// again. The folders of the files are watched for changes, so that an
// unchanged folder spares looking at each file again. Each picture is held once, selected into a
// memory context of its own, and never drawn into: every image object holding it draws from that
// context. Shared by every image object, on any thread.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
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

    // A decoded picture, alive while the cache or an image object holds it.
    class Picture {
    public:
        Picture(HDC dc, HBITMAP bitmap);
        ~Picture();
        Picture(const Picture&) = delete;
        Picture& operator=(const Picture&) = delete;

        HDC Context() const { return m_hDC; }
        HBITMAP Bitmap() const { return m_hBitmap; }

    private:
        HDC m_hDC;
        HBITMAP m_hBitmap;
    };
    using Held = std::shared_ptr<const Picture>;

    static CNbDecodedImages& Shared();

    // While one lives on a thread (a window's paint), each folder's watch is
    // looked at once, by the first picture asked for from that folder: a look
    // costs a system call, and a repaint asks for several pictures of one
    // theme folder. A change made during the paint is seen by the next one.
    class PaintScope {
    public:
        PaintScope();
        ~PaintScope();
        PaintScope(const PaintScope&) = delete;
        PaintScope& operator=(const PaintScope&) = delete;
    };

    // The picture decoded from `path` while the file is as it was then; null
    // when there is none (or the file is gone or changed).
    Held Find(const WCHAR* path, const Settings& settings);
    // Takes `decoded`, the picture just decoded from `path`, and keeps it.
    // Null, with `decoded` left to the caller, when it cannot be kept.
    Held Keep(const WCHAR* path, const Settings& settings, HBITMAP decoded);

private:
    static constexpr size_t kMaxEntries = 64;

    struct Stamp {
        uint64_t size = 0;
        uint64_t written = 0;
        bool operator==(const Stamp&) const = default;
    };
    struct Entry {
        size_t hash; // of the path, looked at before the path itself
        std::u16string path;
        std::u16string folder;
        Settings settings;
        Stamp stamp;
        Held picture;
        // The stamp holds for as long as the folder's watch sees no change.
        bool trusted;
    };
    // A folder's change notification; INVALID_HANDLE_VALUE when the folder
    // cannot be watched, and its files are then looked at every time.
    struct Watch {
        std::u16string folder;
        HANDLE change;
        uint64_t lookedInScope = 0; // the paint scope that looked at it last
    };

    static bool StampOf(const std::u16string& path, Stamp& stamp);
    static Held Select(HBITMAP decoded);
    static std::u16string FolderOf(const std::u16string& path);

    std::list<Entry>::iterator Lookup(const std::u16string& path, size_t hash,
                                      const Settings& settings);
    bool IsCurrent(Entry& entry);
    void SeeChanges(Watch& watch);
    Watch& WatchOf(const std::u16string& folder);
    void Forget(std::list<Entry>::iterator entry);
    void DropUnusedWatch(const std::u16string& folder);

    std::mutex m_lock;
    std::list<Entry> m_entries; // most recently used first
    std::list<Watch> m_watches;
};
