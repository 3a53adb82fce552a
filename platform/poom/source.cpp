// The contacts source and its cache. Every lookup logs on afresh, and a
// lookup runs on the link's receive thread while a call rings, so an
// unchanged source must cost a few system calls, not a reparse.
#include "poom/source.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>

#include "kernel/internal.h"
#include "platform/poom.h"

namespace platform {
namespace {

// Coarse file times (FAT keeps two seconds) cannot tell apart two writes
// that come this close together.
constexpr int64_t kRacyWindowNs = 2'000'000'000;

// Atomic because ContactFilesParsed reads it without taking the cache's lock.
std::atomic<size_t> g_filesParsed{0};

// Equal signatures let LoadFile skip reading. The change time is compared too because it moves
// even when a tool sets the modification time back after writing.
struct FileSignature {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t modifiedNs = 0;
    int64_t changedNs = 0;

    bool operator==(const FileSignature&) const = default;
};

// `digest` covers the bytes that `contacts` came from. While `racy` is true, an equal signature
// does not prove the file unchanged, so the next lookup reads it again.
struct ParsedFile {
    FileSignature signature;
    uint64_t digest = 0;
    bool racy = true;
    std::vector<Contact> contacts;
};

int64_t Nanoseconds(const timespec& t) {
    return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

int64_t RealTimeNs() {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return Nanoseconds(now);
}

FileSignature SignatureOf(const struct stat& info) {
    return FileSignature{info.st_dev, info.st_ino, info.st_size, Nanoseconds(info.st_mtim),
                         Nanoseconds(info.st_ctim)};
}

// Only the modification time counts: a later write sets it to the time of
// that write, which differs from an older one however coarse the clock.
bool IsRacy(const FileSignature& signature, int64_t readAtNs) {
    // Modified at 10 s and read at 11.5 s is racy, since 12 > 11.5; read at 12 s or later it is
    // not. A modification time ahead of the clock stays racy until the clock has passed it by the
    // window.
    return signature.modifiedNs + kRacyWindowNs > readAtNs;
}

// The cast keeps bytes above 0x7F from being sign-extended into the upper bits of the hash where
// char is signed.
uint64_t Digest(const std::string& bytes) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (char c : bytes)
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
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

// `sizeHint` only reserves memory; the loop runs until read returns 0, so a file that grew after
// fstat is still read to its end. A read interrupted by a signal is retried.
bool ReadAll(int fd, off_t sizeHint, std::string& bytes, int& error) {
    bytes.clear();
    bytes.reserve(size_t(std::max<off_t>(sizeHint, 0)));
    char chunk[65536];
    for (;;) {
        ssize_t got = read(fd, chunk, sizeof chunk);
        if (got == 0)
            return true;
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = errno;
            return false;
        }
        bytes.append(chunk, size_t(got));
    }
}

void ReportSkipped(const std::string& file, size_t skipped) {
    if (skipped == 0)
        return;
    std::u16string text = u"contacts: " + Utf8ToUtf16(std::to_string(skipped)) +
                          u" malformed card(s) skipped in " + Utf8ToUtf16(file) + u"\n";
    OutputDebugStringW(text.c_str());
}

// Brings `file` up to date. `previous` is what the last call made of it, or
// null; `reparsed` says whether its contacts are new.
bool LoadFile(const std::string& file, ParsedFile* previous, ParsedFile& out, bool& reparsed,
              int& error) {
    // Non-blocking, so that a pipe or device named like a vCard never hangs the lookup.
    FileDescriptor fd(open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat info;
    if (fd.Get() < 0 || fstat(fd.Get(), &info) != 0) {
        error = errno;
        return false;
    }
    // Tested on the open descriptor, not the path, so the file checked is the file read even if
    // the path is replaced meanwhile.
    if (!S_ISREG(info.st_mode)) {
        error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    const FileSignature signature = SignatureOf(info);
    reparsed = false;
    // The cheap path: nothing is read, and the contacts move to `out`, leaving `previous` spent.
    if (previous && previous->signature == signature && !previous->racy) {
        out = std::move(*previous);
        return true;
    }
    // Taken before reading, so a write that lands during the read has a modification time close to
    // or after `readAt` and leaves the entry racy.
    const int64_t readAt = RealTimeNs();
    std::string bytes;
    if (!ReadAll(fd.Get(), info.st_size, bytes, error))
        return false;
    const uint64_t digest = Digest(bytes);
    // Same bytes under new or racy times: the contacts are kept and only the signature and `racy`
    // are renewed below. A file modified at 10 s and looked up at 11 s is parsed and racy; at 13 s
    // it is read again, matches and settles; later lookups skip the read.
    if (previous && previous->digest == digest) {
        out = std::move(*previous);
    } else {
        VCardRead read = ReadVCards(bytes);
        ReportSkipped(file, read.skipped);
        out.contacts = std::move(read.contacts);
        out.digest = digest;
        reparsed = true;
        ++g_filesParsed;
    }
    out.signature = signature;
    out.racy = IsRacy(signature, readAt);
    return true;
}

// The cast matters because tolower is undefined for negative char values. The bare name ".vcf"
// passes here, but ListFolder drops it for its leading dot.
bool EndsWithVcf(const std::string& name) {
    if (name.size() < 4)
        return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".vcf";
}

// The .vcf files of `folder` in name order; hidden files are a sync tool's
// work in progress.
bool ListFolder(const std::string& folder, std::vector<std::string>& files, int& error) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        error = errno;
        return false;
    }
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name[0] != '.' && EndsWithVcf(name))
            files.push_back(folder + "/" + name);
    }
    closedir(dir);
    std::sort(files.begin(), files.end());
    return true;
}

// One lock covers a whole lookup, so threads that ask together wait for one refresh instead of
// each doing it. Lists already handed out are not touched by a refresh: it replaces `m_list`, and
// the old list lives as long as somebody holds it.
class SourceCache {
public:
    std::shared_ptr<const ContactList> Current(HRESULT& error);

private:
    bool Files(const std::string& path, std::vector<std::string>& files, bool& folder,
               int& error) const;
    void Forget();
    void Report(const std::string& path, int error);

    std::mutex m_lock;
    std::string m_path;
    std::map<std::string, ParsedFile> m_files; // by path, in source order
    std::shared_ptr<const ContactList> m_list;
    int m_lastError = 0;
};

// stat follows symbolic links, so a link to a folder counts as a folder. A single file is accepted
// whatever its name; the .vcf test applies only inside a folder.
bool SourceCache::Files(const std::string& path, std::vector<std::string>& files, bool& folder,
                        int& error) const {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        error = errno;
        return false;
    }
    folder = S_ISDIR(info.st_mode);
    if (!folder) {
        files.push_back(path);
        return true;
    }
    return ListFolder(path, files, error);
}

// With `m_list` null, the next successful lookup builds a new list even if it finds no files.
void SourceCache::Forget() {
    m_files.clear();
    m_list.reset();
}

// Logs only when the error differs from the last one, so repeated lookups do not flood the log.
// Success is reported as 0 and resets this: ENOENT, ENOENT, 0, ENOENT logs twice.
void SourceCache::Report(const std::string& path, int error) {
    if (error == m_lastError)
        return;
    m_lastError = error;
    if (error == 0)
        return;
    std::u16string text = u"contacts: cannot read " + Utf8ToUtf16(path) + u": " +
                          Utf8ToUtf16(std::strerror(error)) + u"\n";
    OutputDebugStringW(text.c_str());
}

std::shared_ptr<const ContactList> SourceCache::Current(HRESULT& error) {
    std::lock_guard guard(m_lock);
    const std::string path = ContactsSourcePath();
    if (path != m_path) {
        Forget();
        m_path = path;
    }
    std::vector<std::string> files;
    bool folder = false;
    int failure = 0;
    if (!Files(path, files, folder, failure)) {
        Forget();
        Report(path, failure);
        error = FromErrno(failure);
        return nullptr;
    }
    // A missing list counts as a change, so an empty folder yields an empty list and not null,
    // which callers take as failure.
    bool changed = !m_list;
    std::map<std::string, ParsedFile> next;
    for (const std::string& file : files) {
        // Extracting takes the entry out of `m_files`, so what is left after the loop belongs to
        // files no longer listed. For a new file `node` is empty and LoadFile gets null.
        auto node = m_files.extract(file);
        ParsedFile parsed;
        bool reparsed = false;
        if (!LoadFile(file, node ? &node.mapped() : nullptr, parsed, reparsed, failure)) {
            if (!folder) {
                Forget();
                Report(path, failure);
                error = FromErrno(failure);
                return nullptr;
            }
            changed = changed || node; // a file of the folder became unreadable
            continue;
        }
        changed = changed || reparsed || !node;
        next.emplace(file, std::move(parsed));
    }
    changed = changed || !m_files.empty(); // files that went away
    m_files = std::move(next);
    Report(path, 0);
    if (changed) {
        // The contacts are copied, not moved, because `m_files` must keep them for the next
        // rebuild, when perhaps only one file has changed. The map runs in path order, which fixes
        // the item indexes and which card comes first for a shared number.
        std::vector<Contact> all;
        for (const auto& [file, parsed] : m_files)
            all.insert(all.end(), parsed.contacts.begin(), parsed.contacts.end());
        m_list = std::make_shared<const ContactList>(std::move(all));
    }
    error = S_OK;
    return m_list;
}

SourceCache& Cache() {
    static SourceCache* cache = new SourceCache; // lookups may come during static destruction
    return *cache;
}

} // namespace

// The index stores positions in `m_contacts`. Cards without a mobile number are still counted and
// reachable through At, but stay out of the index, so an empty number finds nothing.
ContactList::ContactList(std::vector<Contact> contacts) : m_contacts(std::move(contacts)) {
    m_byMobile.reserve(m_contacts.size());
    for (size_t i = 0; i < m_contacts.size(); ++i) {
        if (!m_contacts[i].mobile.empty())
            m_byMobile.emplace(m_contacts[i].mobile, i); // the first card keeps a shared number
    }
}

// The pointer goes into this list's own storage, so the caller must keep the list alive while
// using it.
const Contact* ContactList::FindMobile(const std::u16string& number) const {
    auto found = m_byMobile.find(number);
    return found == m_byMobile.end() ? nullptr : &m_contacts[found->second];
}

// An empty variable counts as unset. With no configured path, XDG_DATA_HOME "data" and HOME
// "/home/u", the relative value is dropped and the folder becomes "/home/u/.local/share".
std::string ContactsSourcePath() {
    std::string configured = Environment("VANTOR_CONTACTS");
    if (!configured.empty())
        return configured;
    std::string data = Environment("XDG_DATA_HOME");
    if (data.empty() || data[0] != '/') // relative values are to be ignored
        data = HomeFolder() + "/.local/share";
    return data + "/vantor/contacts.vcf";
}

std::shared_ptr<const ContactList> CurrentContacts(HRESULT& error) {
    return Cache().Current(error);
}

size_t test::ContactFilesParsed() {
    return g_filesParsed.load();
}

} // namespace platform
