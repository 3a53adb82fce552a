// The address books and the thread that keeps their index. The thread reads
// every book once, then waits for the kernel to say that a watched folder
// changed, waits for the change to settle, and reads again, taking over from
// the index before every file the change did not name: when only files of
// folders already read changed, from the events alone; else after a listing
// of the folders, a file whose identity, size and times are those of the
// last reading.
#include "poom/source.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_set>
#include <utility>

#include "kernel/internal.h"
#include "platform/kernel.h"
#include "platform/poom.h"

namespace platform {
namespace {

constexpr size_t kReadChunk = 65536;
constexpr int kMaxDepth = 32;
// A change comes as a burst of events (a sync tool writes many files): the
// reading waits for this long a quiet, but no longer than the second figure.
constexpr int kSettleMs = 25;
constexpr int kSettleMaxMs = 250;
// A book that cannot be read now (not there yet, say) is looked at again
// this often, as there may be no folder to watch for it.
constexpr int kRetryMs = 2000;
constexpr uint32_t kWatchMask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE |
                                IN_DELETE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

std::atomic<size_t> g_filesParsed{0};
std::atomic<size_t> g_readings{0};

using FileId = std::pair<dev_t, ino_t>;

FileId IdOf(const struct stat& info) {
    return {info.st_dev, info.st_ino};
}

struct FileIdHash {
    size_t operator()(const FileId& id) const {
        return std::hash<uint64_t>()(uint64_t(id.first) * 0x9E3779B97F4A7C15ull ^ id.second);
    }
};

// What the watch said since the last reading: the files written, moved in or
// changed, and whether that is all that changed (no event was lost, and no
// book is being looked for), so that the other files need not be looked at.
struct Changes {
    std::set<std::string> files;
    std::set<std::string> gone; // files deleted or moved away
    bool told = false;
    // Only files changed, in the folders already read: what was listed
    // before, less what went and with what came, is the listing now.
    bool filesOnly = true;
    // Nothing told of a change: the time to look again came.
    bool lookAgain = false;
};

// The order of a folder's reading: component by component, each compared
// as text ("a/b.vcf" before "a-c.vcf", as the folder "a" comes first).
bool WalkOrder(std::string_view a, std::string_view b) {
    for (;;) {
        const size_t x = a.find('/');
        const size_t y = b.find('/');
        const std::string_view first = a.substr(0, x);
        const std::string_view second = b.substr(0, y);
        if (first != second)
            return first < second;
        if (x == std::string_view::npos || y == std::string_view::npos)
            return x == std::string_view::npos && y != std::string_view::npos;
        a.remove_prefix(x + 1);
        b.remove_prefix(y + 1);
    }
}

uint64_t SignatureOf(const struct stat& info) {
    const uint64_t fields[] = {uint64_t(info.st_dev),          uint64_t(info.st_ino),
                               uint64_t(info.st_size),         uint64_t(info.st_mtim.tv_sec),
                               uint64_t(info.st_mtim.tv_nsec), uint64_t(info.st_ctim.tv_sec),
                               uint64_t(info.st_ctim.tv_nsec)};
    uint64_t hash = 0xcbf29ce484222325ull;
    for (uint64_t field : fields) {
        for (int byte = 0; byte < 8; ++byte)
            hash = (hash ^ ((field >> (8 * byte)) & 0xFF)) * 0x100000001b3ull;
    }
    return hash;
}

// The EISDIR and EINVAL that LoadFile sets for things that are not regular files come out as a
// read fault.
HRESULT FromErrno(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    case EACCES:
    case EPERM:
        return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    default:
        return HRESULT_FROM_WIN32(ERROR_READ_FAULT);
    }
}

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// HOME wins over the password database. The last resort is "/", which keeps the path built from it
// absolute.
std::string HomeFolder() {
    std::string home = Environment("HOME");
    if (home.empty()) {
        if (passwd* user = getpwuid(getuid()))
            home = user->pw_dir ? user->pw_dir : "";
    }
    return home.empty() ? "/" : home;
}

std::string ParentOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool EndsWithVcf(std::string_view name) {
    if (name.size() < 4)
        return false;
    const std::string_view tail = name.substr(name.size() - 4);
    return tail[0] == '.' && std::tolower(static_cast<unsigned char>(tail[1])) == 'v' &&
           std::tolower(static_cast<unsigned char>(tail[2])) == 'c' &&
           std::tolower(static_cast<unsigned char>(tail[3])) == 'f';
}

// Owns the descriptor, so every early return in LoadFile closes it. A negative value from a failed
// open is held but not closed, and copying is deleted because two owners would close the same
// descriptor twice.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0)
            close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

struct Configuration {
    std::vector<std::string> books;
    NumberRules rules;
    bool operator==(const Configuration&) const = default;
};

// Says each thing once under --debug, until it is no longer so.
class Reporter {
public:
    void Say(const std::string& path, const std::string& what) {
        m_seen.insert(path);
        auto& said = m_said[path];
        if (said == what)
            return;
        said = what;
        OutputDebugStringW((u"contacts: " + Utf8ToUtf16(path + ": " + what) + u"\n").c_str());
    }
    // Forgets what was not said again in the reading that just ended.
    void EndReading() {
        for (auto it = m_said.begin(); it != m_said.end();)
            it = m_seen.count(it->first) ? std::next(it) : m_said.erase(it);
        m_seen.clear();
    }

private:
    std::map<std::string, std::string> m_said;
    std::set<std::string> m_seen;
};

// Texts in blocks that never move once written.
class NameBlocks {
public:
    std::string_view Add(std::string_view name) {
        if (m_blocks.empty() || m_used + name.size() > kBlock) {
            m_blocks.push_back(std::make_unique<char[]>(std::max(kBlock, name.size())));
            m_used = 0;
        }
        char* at = m_blocks.back().get() + m_used;
        std::memcpy(at, name.data(), name.size());
        m_used += name.size();
        return std::string_view(at, name.size());
    }

private:
    static constexpr size_t kBlock = 256 * 1024;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    size_t m_used = 0;
};

// One reading of every book, in order: files of a folder in name order,
// sub-folders at their place among them.
class Reading {
public:
    // `watch` is called with each folder before it is listed, so that no
    // change made while the reading goes on is missed.
    Reading(const Configuration& configuration, std::shared_ptr<const ContactIndex> previous,
            const Changes& changed, Reporter& reporter, const std::atomic<bool>& stop,
            std::function<void(const std::string&)> watch)
        : m_configuration(configuration), m_builder(configuration.rules, std::move(previous)),
          m_changed(changed), m_reporter(reporter), m_stop(stop), m_watch(std::move(watch)) {}

    std::shared_ptr<const ContactIndex> Run();
    // As Run, listing no folder: the files of the index before, less those
    // gone, with those that came, each changed one read again.
    std::shared_ptr<const ContactIndex> RunFromEvents(const ContactIndex& previous);
    bool OnlyFolders() const { return m_onlyFolders; }
    // The folders whose changes count, each by a path that reaches it.
    const std::set<std::string>& Folders() const { return m_folders; }

private:
    void Book(const std::string& path);
    void Folder(const std::string& path, int depth);
    void Entry(int folder, const std::string& path, const std::string& name, unsigned char type,
               int depth);
    void File(const std::string& path, const struct stat& info, bool linked);
    bool Untouched(const std::string& path, const FileId& id);
    bool Seen(const FileId& id, bool linked);
    bool Parse(const std::string& path, int fd);
    void Failed(const std::string& path, int error);
    // The position of the book that holds `file` in the configuration, or
    // the number of books when none does.
    size_t BookOf(std::string_view file) const;
    // The order of a whole reading: the books as configured, each walked.
    bool ReadBefore(std::string_view a, std::string_view b) const;

    const Configuration& m_configuration;
    IndexBuilder m_builder;
    const Changes& m_changed;
    Reporter& m_reporter;
    const std::atomic<bool>& m_stop;
    std::function<void(const std::string&)> m_watch;
    std::set<FileId> m_seenFolders;
    std::vector<FileId> m_plainFiles;                     // met in a folder's listing
    std::unordered_set<FileId, FileIdHash> m_linkedFiles; // met through a link
    std::set<std::string> m_folders;
    HRESULT m_firstError = S_OK;
    bool m_anyRead = false;
    bool m_onlyFolders = true; // every book is a folder
};

std::shared_ptr<const ContactIndex> Reading::Run() {
    for (const std::string& book : m_configuration.books) {
        if (m_stop)
            return nullptr;
        Book(book);
    }
    m_reporter.EndReading();
    return m_builder.Finish(m_anyRead ? S_OK : m_firstError);
}

std::shared_ptr<const ContactIndex> Reading::RunFromEvents(const ContactIndex& previous) {
    std::vector<std::string> came;
    for (const std::string& file : m_changed.files) {
        const size_t slash = file.rfind('/');
        if (file[slash + 1] != '.' && EndsWithVcf(file) &&
            BookOf(file) < m_configuration.books.size())
            came.push_back(file);
    }
    const auto before = [this](std::string_view a, std::string_view b) { return ReadBefore(a, b); };
    std::sort(came.begin(), came.end(), before);
    auto next = came.begin();
    const auto Changed = [this](const std::string& file) {
        struct stat info;
        if (stat(file.c_str(), &info) != 0)
            return errno == ENOENT ? void() : Failed(file, errno); // gone again already
        if (S_ISREG(info.st_mode))
            File(file, info, true);
    };
    for (size_t i = 0; i < previous.Files(); ++i) {
        if (m_stop)
            return nullptr;
        const std::string file(previous.FilePath(i));
        for (; next != came.end() && ReadBefore(*next, file); ++next)
            Changed(*next);
        if (next != came.end() && *next == file) {
            Changed(*next++);
        } else if (!m_changed.gone.count(file)) {
            m_builder.Reuse(file, std::nullopt);
            m_anyRead = true;
        }
    }
    for (; next != came.end(); ++next)
        Changed(*next);
    return m_builder.Finish(S_OK);
}

size_t Reading::BookOf(std::string_view file) const {
    const std::vector<std::string>& books = m_configuration.books;
    for (size_t i = 0; i < books.size(); ++i) {
        const std::string& book = books[i];
        if (file.size() > book.size() && file.compare(0, book.size(), book) == 0 &&
            file[book.size()] == '/')
            return i;
    }
    return books.size();
}

bool Reading::ReadBefore(std::string_view a, std::string_view b) const {
    const size_t bookA = BookOf(a), bookB = BookOf(b);
    return bookA != bookB ? bookA < bookB : WalkOrder(a, b);
}

void Reading::Failed(const std::string& path, int error) {
    if (m_firstError == S_OK)
        m_firstError = FromErrno(error);
    m_reporter.Say(path, std::string("cannot be read (") + std::strerror(error) + "), skipped");
}

void Reading::Book(const std::string& path) {
    m_folders.insert(ParentOf(path)); // the book may come, go or be replaced
    m_watch(ParentOf(path));
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        m_onlyFolders = false;
        return Failed(path, errno);
    }
    if (S_ISDIR(info.st_mode)) {
        m_seenFolders.insert(IdOf(info));
        return Folder(path, 0);
    }
    m_onlyFolders = false;
    if (char* real = realpath(path.c_str(), nullptr)) { // a link: its target's folder too
        m_folders.insert(ParentOf(real));
        std::free(real);
    }
    if (!S_ISREG(info.st_mode))
        return Failed(path, EINVAL);
    File(path, info, true);
}

void Reading::Folder(const std::string& path, int depth) {
    m_watch(path);
    DIR* dir = opendir(path.c_str());
    if (!dir)
        return Failed(path, errno);
    m_anyRead = true;
    m_folders.insert(path);
    struct stat self;
    const dev_t device = fstat(dirfd(dir), &self) == 0 ? self.st_dev : 0;
    // A folder may hold 200,000 files: their names go into blocks that never
    // move, and the list of them grows without copies.
    NameBlocks names;
    struct Item {
        std::string_view name;
        ino_t inode;
        unsigned char type;
    };
    std::deque<Item> items;
    size_t pathBytes = 0;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') // hidden: a sync tool's state or work in progress
            continue;
        const std::string_view name(entry->d_name);
        if (entry->d_type == DT_REG && !EndsWithVcf(name))
            continue;
        items.push_back({names.Add(name), entry->d_ino, entry->d_type});
        pathBytes += path.size() + name.size() + 2;
    }
    std::sort(items.begin(), items.end(),
              [](const Item& a, const Item& b) { return a.name < b.name; });
    m_builder.Expect(items.size(), pathBytes);
    for (const Item& item : items) {
        if (m_stop)
            break;
        const std::string name(item.name);
        const std::string file = path + "/" + name;
        if (item.type == DT_REG && Untouched(file, {device, item.inode}))
            continue;
        if (item.type == DT_REG || item.type == DT_DIR || item.type == DT_LNK ||
            item.type == DT_UNKNOWN)
            Entry(dirfd(dir), file, name, item.type, depth);
    }
    closedir(dir);
}

// A file the watch did not name, when the watch names every change, is as
// it was: taken over without a look at it.
bool Reading::Untouched(const std::string& path, const FileId& id) {
    if (!m_changed.told || m_changed.files.count(path) || !m_builder.Reuse(path, std::nullopt))
        return false;
    Seen(id, false);
    m_anyRead = true;
    return true;
}

// Links are followed once: a file reached through one is read only if it was
// not met before, and a file met after a link to it is not read again.
bool Reading::Seen(const FileId& id, bool linked) {
    if (m_linkedFiles.count(id))
        return true;
    if (!linked) {
        m_plainFiles.push_back(id);
        return false;
    }
    if (std::find(m_plainFiles.begin(), m_plainFiles.end(), id) != m_plainFiles.end())
        return true;
    m_linkedFiles.insert(id);
    return false;
}

void Reading::Entry(int folder, const std::string& path, const std::string& name,
                    unsigned char type, int depth) {
    struct stat info;
    if (fstatat(folder, name.c_str(), &info, 0) != 0) {
        Failed(path, errno); // a link to nothing, or a file gone since the listing
        return;
    }
    if (S_ISDIR(info.st_mode)) {
        if (depth + 1 > kMaxDepth || !m_seenFolders.insert(IdOf(info)).second) {
            m_reporter.Say(path, "a folder met before (a loop of links), skipped");
            return;
        }
        Folder(path, depth + 1);
    } else if (S_ISREG(info.st_mode) && EndsWithVcf(name)) {
        File(path, info, type != DT_REG);
    }
}

void Reading::File(const std::string& path, const struct stat& info, bool linked) {
    if (Seen(IdOf(info), linked))
        return;
    if (!m_changed.files.count(path) && m_builder.Reuse(path, SignatureOf(info))) {
        m_anyRead = true;
        return;
    }
    // Non-blocking, so that a pipe or device named like a vCard never hangs the reading.
    FileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat opened;
    if (fd.Get() < 0 || fstat(fd.Get(), &opened) != 0)
        return Failed(path, errno);
    if (!S_ISREG(opened.st_mode))
        return Failed(path, EINVAL);
    m_builder.BeginFile(path, SignatureOf(opened));
    if (Parse(path, fd.Get()))
        m_anyRead = true;
    else
        m_builder.AbandonFile();
}

bool Reading::Parse(const std::string& path, int fd) {
    VCardReader reader([this](Contact&& contact) { m_builder.Add(std::move(contact)); });
    std::string chunk(kReadChunk, '\0');
    for (;;) {
        const ssize_t got = read(fd, chunk.data(), chunk.size());
        if (got == 0)
            break;
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            Failed(path, errno);
            return false;
        }
        reader.Feed(std::string_view(chunk.data(), size_t(got)));
        if (m_stop)
            return false;
    }
    reader.Finish();
    ++g_filesParsed;
    const VCardProblems& problems = reader.Problems();
    if (problems.Any())
        m_reporter.Say(path, std::to_string(problems.droppedProperties) +
                                 " unreadable line(s) or value(s) dropped, " +
                                 std::to_string(problems.unclosedCards) +
                                 " card(s) without END:VCARD kept");
    return true;
}

// The reading thread of one configuration and the index it keeps.
class ContactSource {
public:
    explicit ContactSource(Configuration configuration);
    ~ContactSource();
    ContactSource(const ContactSource&) = delete;
    ContactSource& operator=(const ContactSource&) = delete;

    const Configuration& GetConfiguration() const { return m_configuration; }
    std::shared_ptr<const ContactIndex> Index(std::chrono::milliseconds wait);

private:
    void Run();
    void Read(const Changes& changed);
    bool Watch(const std::set<std::string>& folders);
    bool AddWatch(const std::string& folder);
    // Waits for a change; false when the source is to stop.
    bool WaitForChange(Changes& changed);
    bool TakeEvents(Changes& changed);

    const Configuration m_configuration;
    Reporter m_reporter;
    std::atomic<bool> m_stop{false};
    int m_inotify = -1;
    int m_wake = -1;
    std::map<int, std::string> m_watchPaths; // watch -> folder
    std::map<std::string, int> m_watches;    // folder -> watch
    bool m_retry = false;                    // some book could not be read
    bool m_overflowed = false;               // events were lost
    bool m_onlyFolders = false;              // every book is a folder
    bool m_watchFailed = false;              // a folder could not be watched

    std::mutex m_lock;
    std::condition_variable m_read;
    std::shared_ptr<const ContactIndex> m_index;
    std::thread m_thread; // last: starts once the rest is made
};

ContactSource::ContactSource(Configuration configuration)
    : m_configuration(std::move(configuration)), m_inotify(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
      m_wake(eventfd(0, EFD_CLOEXEC)), m_thread([this] { Run(); }) {
}

ContactSource::~ContactSource() {
    m_stop = true;
    const uint64_t one = 1;
    if (m_wake >= 0 && write(m_wake, &one, sizeof one) < 0) {
        // the thread also looks at m_stop between files and after each wait
    }
    m_thread.join();
    if (m_inotify >= 0)
        close(m_inotify);
    if (m_wake >= 0)
        close(m_wake);
}

std::shared_ptr<const ContactIndex> ContactSource::Index(std::chrono::milliseconds wait) {
    std::unique_lock guard(m_lock);
    m_read.wait_for(guard, wait, [this] { return m_index != nullptr; });
    return m_index;
}

void ContactSource::Run() {
    Changes changed;
    Read(changed);
    while (WaitForChange(changed)) {
        Read(changed);
        changed = Changes{};
    }
}

bool SameSize(const ContactIndex& a, const ContactIndex& b) {
    return a.Count() == b.Count() && a.Files() == b.Files() && a.Error() == b.Error();
}

void SayRead(const ContactIndex& index, std::chrono::steady_clock::duration took) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
    OutputDebugStringW((u"contacts: " +
                        Utf8ToUtf16(std::to_string(index.Count()) + " card(s) in " +
                                    std::to_string(index.Files()) + " file(s), read in " +
                                    std::to_string(ms) + " ms") +
                        u"\n")
                           .c_str());
}

// Folders are watched as they are listed; one that could only be watched
// after it was read (a link's target) is looked at once more, every file.
void ContactSource::Read(const Changes& changed) {
    Changes changes = changed;
    for (;;) {
        std::shared_ptr<const ContactIndex> previous;
        {
            std::lock_guard guard(m_lock);
            previous = m_index;
        }
        const auto start = std::chrono::steady_clock::now();
        const bool fromEvents = changes.told && changes.filesOnly && m_onlyFolders && previous &&
                                SUCCEEDED(previous->Error());
        Reading reading(m_configuration, previous, changes, m_reporter, m_stop,
                        [this](const std::string& folder) { AddWatch(folder); });
        std::shared_ptr<const ContactIndex> index =
            fromEvents ? reading.RunFromEvents(*previous) : reading.Run();
        if (!index)
            return;
        ++g_readings;
        if (!changes.lookAgain || !previous || !SameSize(*previous, *index))
            SayRead(*index, std::chrono::steady_clock::now() - start);
        bool watchedMore = false;
        if (!fromEvents) {
            m_onlyFolders = reading.OnlyFolders();
            watchedMore = Watch(reading.Folders());
            // A missing book's folder is watched: it is told when the book
            // comes. Only what no watch covers is looked at again in time.
            m_retry = m_watchFailed || m_inotify < 0;
            m_watchFailed = false;
        }
        {
            std::lock_guard guard(m_lock);
            m_index = std::move(index);
            m_read.notify_all();
        }
        if (!watchedMore || m_stop)
            return;
        changes = Changes{};
    }
}

// True when a folder is watched now that was not before.
bool ContactSource::Watch(const std::set<std::string>& folders) {
    if (m_inotify < 0)
        return false;
    for (auto it = m_watches.begin(); it != m_watches.end();) {
        if (folders.count(it->first)) {
            ++it;
            continue;
        }
        inotify_rm_watch(m_inotify, it->second);
        m_watchPaths.erase(it->second);
        it = m_watches.erase(it);
    }
    bool added = false;
    for (const std::string& folder : folders)
        added = AddWatch(folder) || added;
    return added;
}

bool ContactSource::AddWatch(const std::string& folder) {
    if (m_inotify < 0 || m_watches.count(folder))
        return false;
    const int watch = inotify_add_watch(m_inotify, folder.c_str(), kWatchMask);
    if (watch < 0) {
        m_watchFailed = true;
        return false;
    }
    m_watches[folder] = watch;
    m_watchPaths[watch] = folder;
    return true;
}

bool ContactSource::WaitForChange(Changes& changed) {
    pollfd fds[2] = {{m_wake, POLLIN, 0}, {m_inotify, POLLIN, 0}};
    for (;;) {
        const int ready = poll(fds, m_inotify >= 0 ? 2 : 1, m_retry ? kRetryMs : -1);
        if (m_stop)
            return false;
        if (ready == 0) { // time to look at what could not be watched: every file
            changed.lookAgain = true;
            return true;
        }
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return false;
        if (TakeEvents(changed))
            break;
    }
    changed.told = !m_retry && !m_overflowed;
    m_overflowed = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSettleMaxMs);
    while (std::chrono::steady_clock::now() < until) {
        if (poll(fds, 2, kSettleMs) <= 0 || m_stop)
            break;
        TakeEvents(changed);
    }
    return !m_stop;
}

// Notes the files that the events name; true when any event came. Events
// lost to an overflow leave every file to be looked at.
bool ContactSource::TakeEvents(Changes& changed) {
    alignas(inotify_event) char buffer[16384];
    bool any = false;
    for (;;) {
        const ssize_t got = read(m_inotify, buffer, sizeof buffer);
        if (got <= 0)
            return any;
        any = true;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + event->len);
            auto folder = m_watchPaths.find(event->wd);
            if (event->mask & IN_Q_OVERFLOW)
                m_overflowed = true;
            if (event->mask & IN_IGNORED) {
                if (folder != m_watchPaths.end()) {
                    m_watches.erase(folder->second);
                    m_watchPaths.erase(folder);
                }
                continue;
            }
            if (folder == m_watchPaths.end() ||
                (event->mask & (IN_ISDIR | IN_DELETE_SELF | IN_MOVE_SELF | IN_Q_OVERFLOW))) {
                changed.filesOnly = false;
                continue;
            }
            if (event->len == 0)
                continue;
            const std::string file = folder->second + "/" + event->name;
            if (event->mask & (IN_DELETE | IN_MOVED_FROM)) {
                changed.gone.insert(file);
            } else if (event->mask & (IN_CLOSE_WRITE | IN_MOVED_TO | IN_ATTRIB | IN_CREATE)) {
                changed.files.insert(file);
                struct stat info; // a link may bring a folder
                if (lstat(file.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
                    changed.filesOnly = false;
            }
        }
    }
}

std::vector<std::string> SplitPaths(const std::string& list) {
    std::vector<std::string> paths;
    size_t start = 0;
    for (;;) {
        const size_t colon = list.find(':', start);
        std::string path = list.substr(start, colon == std::string::npos ? colon : colon - start);
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        if (!path.empty())
            paths.push_back(std::move(path));
        if (colon == std::string::npos)
            return paths;
        start = colon + 1;
    }
}

Configuration ConfigurationNow() {
    return Configuration{ContactsSourcePaths(), NumberRulesFromEnvironment()};
}

// The source of the configuration now; a changed configuration ends the
// source of the old one once no lookup uses it any more.
class Sources {
public:
    std::shared_ptr<ContactSource> Current() {
        Configuration configuration = ConfigurationNow();
        std::lock_guard guard(m_lock);
        if (!m_source || !(m_source->GetConfiguration() == configuration))
            m_source = std::make_shared<ContactSource>(std::move(configuration));
        return m_source;
    }

private:
    std::mutex m_lock;
    std::shared_ptr<ContactSource> m_source;
};

Sources& TheSources() {
    static Sources* sources = new Sources; // lookups may come during static destruction
    return *sources;
}

} // namespace

std::vector<std::string> ContactsSourcePaths() {
    std::vector<std::string> configured = SplitPaths(Environment("VANTOR_CONTACTS"));
    if (!configured.empty())
        return configured;
    std::string data = Environment("XDG_DATA_HOME");
    if (data.empty() || data[0] != '/') // relative values are to be ignored
        data = HomeFolder() + "/.local/share";
    return {data + "/vantor/contacts.vcf"};
}

void OpenContacts() {
    TheSources().Current();
}

std::shared_ptr<const ContactIndex> CurrentContacts(HRESULT& error,
                                                    std::chrono::milliseconds wait) {
    std::shared_ptr<const ContactIndex> index = TheSources().Current()->Index(wait);
    if (!index) {
        error = E_FAIL;
        return nullptr;
    }
    error = index->Error();
    return SUCCEEDED(error) ? index : nullptr;
}

size_t test::ContactFilesParsed() {
    return g_filesParsed.load();
}

size_t test::ContactReadings() {
    return g_readings.load();
}

} // namespace platform
