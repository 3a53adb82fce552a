#include "CNbDecodedImages.h"

#include <platform/kernel.h>

#include <algorithm>
#include <atomic>
#include <functional>

namespace {

constexpr DWORD kWatchedChanges =
    FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE;

// The paint scope of this thread (0: none), and how deep scopes nest on it.
thread_local uint64_t t_scope = 0;
thread_local int t_scopeDepth = 0;
std::atomic<uint64_t> g_lastScope{0};

} // namespace

CNbDecodedImages::PaintScope::PaintScope() {
    if (t_scopeDepth++ == 0)
        t_scope = ++g_lastScope;
}

CNbDecodedImages::PaintScope::~PaintScope() {
    if (--t_scopeDepth == 0)
        t_scope = 0;
}

CNbDecodedImages::Picture::Picture(HDC dc, HBITMAP bitmap) : m_hDC(dc), m_hBitmap(bitmap) {
}

CNbDecodedImages::Picture::~Picture() {
    DeleteDC(m_hDC);
    DeleteObject(m_hBitmap);
}

CNbDecodedImages& CNbDecodedImages::Shared() {
    static auto* images = new CNbDecodedImages; // lives until the process ends
    return *images;
}

// The very file the path names, as opening it would find it.
bool CNbDecodedImages::StampOf(const std::u16string& path, Stamp& stamp) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    stamp.size = (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    stamp.written =
        (uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    return true;
}

CNbDecodedImages::Held CNbDecodedImages::Select(HBITMAP decoded) {
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc)
        return nullptr;
    if (!SelectObject(dc, decoded)) {
        DeleteDC(dc);
        return nullptr;
    }
    return std::make_shared<const Picture>(dc, decoded);
}

// Empty for a bare name: it has no folder to watch.
std::u16string CNbDecodedImages::FolderOf(const std::u16string& path) {
    size_t slash = path.find_last_of(u"\\/");
    return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
}

CNbDecodedImages::Watch& CNbDecodedImages::WatchOf(const std::u16string& folder) {
    auto known = std::find_if(m_watches.begin(), m_watches.end(),
                              [&](const Watch& watch) { return watch.folder == folder; });
    if (known != m_watches.end())
        return *known;
    HANDLE change = folder.empty()
                        ? INVALID_HANDLE_VALUE
                        : FindFirstChangeNotificationW(folder.c_str(), FALSE, kWatchedChanges);
    return m_watches.emplace_back(Watch{folder, change});
}

// A change in the folder since the last look: its files are looked at again,
// each at its next use. The watch is rearmed first, so that a change made
// while they are looked at is not missed.
void CNbDecodedImages::SeeChanges(Watch& watch) {
    if (t_scope && watch.lookedInScope == t_scope)
        return;
    watch.lookedInScope = t_scope;
    if (watch.change == INVALID_HANDLE_VALUE ||
        WaitForSingleObject(watch.change, 0) != WAIT_OBJECT_0)
        return;
    FindNextChangeNotification(watch.change);
    for (Entry& entry : m_entries)
        if (entry.folder == watch.folder)
            entry.trusted = false;
}

bool CNbDecodedImages::IsCurrent(Entry& entry) {
    Watch& watch = WatchOf(entry.folder);
    SeeChanges(watch);
    if (entry.trusted)
        return true;
    Stamp stamp;
    if (!StampOf(entry.path, stamp) || !(stamp == entry.stamp))
        return false;
    entry.trusted = watch.change != INVALID_HANDLE_VALUE;
    return true;
}

// The entry goes, and with the last entry of a folder the folder's watch.
void CNbDecodedImages::Forget(std::list<Entry>::iterator entry) {
    std::u16string folder = entry->folder;
    m_entries.erase(entry);
    DropUnusedWatch(folder);
}

void CNbDecodedImages::DropUnusedWatch(const std::u16string& folder) {
    if (std::any_of(m_entries.begin(), m_entries.end(),
                    [&](const Entry& entry) { return entry.folder == folder; }))
        return;
    m_watches.remove_if([&](const Watch& watch) {
        if (watch.folder != folder)
            return false;
        if (watch.change != INVALID_HANDLE_VALUE)
            FindCloseChangeNotification(watch.change);
        return true;
    });
}

std::list<CNbDecodedImages::Entry>::iterator
CNbDecodedImages::Lookup(const std::u16string& path, size_t hash, const Settings& settings) {
    return std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& entry) {
        return entry.hash == hash && entry.path == path && entry.settings == settings;
    });
}

CNbDecodedImages::Held CNbDecodedImages::Find(const WCHAR* path, const Settings& settings) {
    if (!path)
        return nullptr;
    const std::u16string wanted = path;
    const size_t hash = std::hash<std::u16string>{}(wanted);
    std::lock_guard guard(m_lock);
    auto entry = Lookup(wanted, hash, settings);
    if (entry == m_entries.end())
        return nullptr;
    if (!IsCurrent(*entry)) {
        Forget(entry);
        return nullptr;
    }
    m_entries.splice(m_entries.begin(), m_entries, entry);
    return entry->picture;
}

// The folder is watched before the file is stamped: a change after the
// stamp is then always seen.
CNbDecodedImages::Held CNbDecodedImages::Keep(const WCHAR* path, const Settings& settings,
                                              HBITMAP decoded) {
    if (!path)
        return nullptr;
    const std::u16string wanted = path;
    const size_t hash = std::hash<std::u16string>{}(wanted);
    std::lock_guard guard(m_lock);
    auto same = Lookup(wanted, hash, settings);
    if (same != m_entries.end())
        Forget(same);
    Entry entry{hash, wanted, FolderOf(wanted), settings, {}, nullptr, false};
    Watch& watch = WatchOf(entry.folder);
    SeeChanges(watch);
    if (!StampOf(entry.path, entry.stamp) || !(entry.picture = Select(decoded))) {
        DropUnusedWatch(entry.folder);
        return nullptr;
    }
    entry.trusted = watch.change != INVALID_HANDLE_VALUE;
    m_entries.push_front(std::move(entry));
    if (m_entries.size() > kMaxEntries)
        Forget(std::prev(m_entries.end()));
    return m_entries.front().picture;
}
