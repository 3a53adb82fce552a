// Message files: UTF-8 text, a first line that names the format, then one
// "key=value" field per line with backslash, line feed and carriage return
// escaped, so the file reads well in any editor and no text can add a field.
#include "Mox_SmsStore.h"

#include <algorithm>
#include <atomic>
#include <charconv>

#include <platform/kernel.h>
#include <platform/shell.h>

namespace Mox_Sms {
namespace {

constexpr char kFormatLine[] = "vantor message 1";
constexpr char kWaitingFormatLine[] = "vantor waiting part 1";
constexpr char16_t kExtension[] = u".sms";
constexpr char16_t kWaitingExtension[] = u".part";
constexpr DWORD kLargestFile = 1 << 20;

// ---------------------------------------------------------------- UTF-8

// A lone half of a surrogate pair becomes U+FFFD: UTF-8 cannot hold it.
std::string ToUtf8(std::u16string_view text) {
    if (text.empty())
        return {};
    const int length = int(text.size());
    std::string out(
        size_t(WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr)),
        '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), length, out.data(), int(out.size()), nullptr,
                        nullptr);
    return out;
}

// Malformed sequences become U+FFFD.
std::u16string FromUtf8(std::string_view text) {
    if (text.empty())
        return {};
    const int length = int(text.size());
    std::u16string out(size_t(MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0)),
                       u'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), length, out.data(), int(out.size()));
    return out;
}

// ---------------------------------------------------------------- fields

std::string Escape(std::string_view value) {
    std::string out;
    for (char c : value) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

bool Unescape(std::string_view value, std::string& out) {
    out.clear();
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            out += value[i];
            continue;
        }
        if (++i == value.size())
            return false;
        char c = value[i];
        if (c != '\\' && c != 'n' && c != 'r')
            return false;
        out += c == 'n' ? '\n' : c == 'r' ? '\r' : '\\';
    }
    return true;
}

const char* DirectionWord(Direction direction) {
    return direction == Direction::Sent ? "sent" : "received";
}

const char* StatusWord(Status status) {
    switch (status) {
    case Status::Incomplete:
        return "incomplete";
    case Status::Sent:
        return "sent";
    case Status::Failed:
        return "failed";
    case Status::Received:
        break;
    }
    return "received";
}

std::string Format(const Record& record) {
    std::string out = kFormatLine;
    auto field = [&out](const char* key, std::string_view value) {
        out += '\n';
        out += key;
        out += '=';
        out += Escape(value);
    };
    field("direction", DirectionWord(record.direction));
    field("status", StatusWord(record.status));
    field("number", ToUtf8(record.number));
    field("time", std::to_string(record.utcSeconds));
    field("zone", std::to_string(record.zoneQuarters));
    field("memory", record.memory);
    field("index", std::to_string(record.index));
    std::string others;
    for (int index : record.otherIndexes)
        others += (others.empty() ? "" : ",") + std::to_string(index);
    field("other-indexes", others);
    field("failure", ToUtf8(record.failure));
    field("text", ToUtf8(record.text));
    out += '\n';
    return out;
}

template <typename Number> bool ParseNumber(std::string_view text, Number& value) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

bool ParseIndexes(std::string_view text, std::vector<int>& indexes) {
    indexes.clear();
    for (size_t start = 0; start < text.size();) {
        size_t comma = std::min(text.find(',', start), text.size());
        int index = 0;
        if (!ParseNumber(text.substr(start, comma - start), index))
            return false;
        indexes.push_back(index);
        start = comma + 1;
    }
    return true;
}

bool ParseField(std::string_view key, const std::string& value, Record& record) {
    if (key == "direction") {
        if (value != "sent" && value != "received")
            return false;
        record.direction = value == "sent" ? Direction::Sent : Direction::Received;
    } else if (key == "status") {
        constexpr Status kAll[] = {Status::Received, Status::Incomplete, Status::Sent,
                                   Status::Failed};
        auto match = std::find_if(std::begin(kAll), std::end(kAll),
                                  [&value](Status status) { return value == StatusWord(status); });
        if (match == std::end(kAll))
            return false;
        record.status = *match;
    } else if (key == "number") {
        record.number = FromUtf8(value);
    } else if (key == "time") {
        return ParseNumber(value, record.utcSeconds);
    } else if (key == "zone") {
        return ParseNumber(value, record.zoneQuarters);
    } else if (key == "memory") {
        record.memory = value;
    } else if (key == "index") {
        return ParseNumber(value, record.index);
    } else if (key == "other-indexes") {
        return ParseIndexes(value, record.otherIndexes);
    } else if (key == "failure") {
        record.failure = FromUtf8(value);
    } else if (key == "text") {
        record.text = FromUtf8(value);
    } // a field of a later version is left alone
    return true;
}

// Calls `take` with each field of a file whose first line is `formatLine`;
// false when the file is not one or a field is refused.
template <typename Take>
bool ParseFields(std::string_view content, std::string_view formatLine, Take take) {
    size_t end = content.find('\n');
    if (end == std::string_view::npos || content.substr(0, end) != formatLine)
        return false;
    std::string value;
    for (size_t start = end + 1; start < content.size(); start = end + 1) {
        end = content.find('\n', start);
        if (end == std::string_view::npos)
            return false; // cut short
        std::string_view line = content.substr(start, end - start);
        size_t equals = line.find('=');
        if (equals == std::string_view::npos || !Unescape(line.substr(equals + 1), value))
            return false;
        if (!take(line.substr(0, equals), value))
            return false;
    }
    return true;
}

bool Parse(std::string_view content, Record& record) {
    bool hasText = false;
    return ParseFields(content, kFormatLine,
                       [&](std::string_view key, const std::string& value) {
                           hasText = hasText || key == "text";
                           return ParseField(key, value, record);
                       }) &&
           hasText;
}

std::string FormatWaiting(const WaitingPart& part) {
    std::string out = kWaitingFormatLine;
    auto field = [&out](const char* key, std::string_view value) {
        out += '\n';
        out += key;
        out += '=';
        out += Escape(value);
    };
    field("arrived", std::to_string(part.arrivedMs));
    field("memory", part.memory);
    field("index", std::to_string(part.index));
    field("length", std::to_string(part.tpduLength));
    field("pdu", part.pdu);
    out += '\n';
    return out;
}

bool ParseWaiting(std::string_view content, WaitingPart& part) {
    bool hasPdu = false;
    return ParseFields(content, kWaitingFormatLine,
                       [&](std::string_view key, const std::string& value) {
                           if (key == "arrived")
                               return ParseNumber(value, part.arrivedMs);
                           if (key == "index")
                               return ParseNumber(value, part.index);
                           if (key == "length")
                               return ParseNumber(value, part.tpduLength);
                           if (key == "memory")
                               part.memory = value;
                           if (key == "pdu") {
                               part.pdu = value;
                               hasPdu = !value.empty();
                           }
                           return true;
                       }) &&
           hasPdu;
}

// ---------------------------------------------------------------- files

// The names the store gives: letters, digits, '-' and '_', then the
// extension. An id from elsewhere that is not one of them names no file of
// the folder.
bool IsStoreName(const std::u16string& name, std::u16string_view extension) {
    const size_t extensionLength = extension.size();
    if (name.size() <= extensionLength || name.size() > 64 ||
        name.compare(name.size() - extensionLength, extensionLength, extension) != 0)
        return false;
    return std::all_of(name.begin(), name.end() - long(extensionLength), [](char16_t c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
               c == u'-' || c == u'_';
    });
}

bool IsRecordName(const std::u16string& name) {
    return IsStoreName(name, kExtension);
}

std::u16string Widen(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

std::string Narrow(const std::u16string& ascii) {
    return std::string(ascii.begin(), ascii.end());
}

// Writes, syncs and closes; the file is removed again when any step fails.
bool WriteSynced(const std::u16string& path, const std::string& content) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    bool whole = WriteFile(file, content.data(), DWORD(content.size()), &written, nullptr) &&
                 written == content.size() && FlushFileBuffers(file);
    whole = CloseHandle(file) && whole;
    if (!whole)
        DeleteFileW(path.c_str());
    return whole;
}

std::atomic<unsigned> g_nextName{0};

// Ten digits, so names of one second sort in the order they were given.
std::string Padded(unsigned serial) {
    std::string digits = std::to_string(serial);
    return std::string(10 - digits.size(), '0') + digits;
}

// A name for a new file: its time, then a number that makes it unique
// among the names this process gives; a name taken already is skipped at
// the rename, which never replaces a file.
std::string NewName(long long time, std::u16string_view extension) {
    unsigned serial = g_nextName.fetch_add(1);
    return std::to_string(time < 0 ? 0 : time) + "-" + std::to_string(GetCurrentProcessId()) + "-" +
           Padded(serial) + std::string(extension.begin(), extension.end());
}

// Writes `content` to a temporary file, syncs it and renames it into place
// as `id`, syncing the folder. A new file (`replaces` false) never replaces
// another: a name taken already is traded for one from `fresh`.
template <typename Fresh>
bool WriteInPlace(const std::u16string& folder, std::string& id, const std::string& content,
                  bool replaces, Fresh fresh) {
    CreateDirectoryW(folder.c_str(), nullptr); // the folder may have gone since
    std::u16string temporary = folder + u"\\." + Widen(id) + u".tmp";
    if (!WriteSynced(temporary, content))
        return false;
    DWORD flags = MOVEFILE_WRITE_THROUGH | (replaces ? MOVEFILE_REPLACE_EXISTING : 0);
    while (!MoveFileExW(temporary.c_str(), (folder + u"\\" + Widen(id)).c_str(), flags)) {
        if (replaces || GetLastError() != ERROR_ALREADY_EXISTS) {
            DeleteFileW(temporary.c_str());
            return false;
        }
        id = fresh();
    }
    return true;
}

} // namespace

bool ReadWholeFile(const std::u16string& path, DWORD largest, std::string& content) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD size = GetFileSize(file, nullptr);
    bool read = false;
    if (size != INVALID_FILE_SIZE && size <= largest) {
        content.resize(size);
        DWORD count = 0;
        read = ReadFile(file, content.data(), size, &count, nullptr) && count == size;
    }
    CloseHandle(file);
    return read;
}

std::u16string Store::DefaultFolder() {
    WCHAR data[MAX_PATH];
    if (!SHGetSpecialFolderPath(nullptr, data, CSIDL_APPDATA, TRUE))
        return {};
    std::u16string folder = std::u16string(data) + u"\\vantor";
    CreateDirectoryW(folder.c_str(), nullptr);
    folder += u"\\messages";
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

Store::Store(std::u16string folder) : m_folder(std::move(folder)) {
}

bool Store::Save(Record& record) {
    std::lock_guard lock(m_lock);
    bool replaces = !record.id.empty();
    if (replaces && !IsRecordName(Widen(record.id)))
        return false;
    auto fresh = [&record] { return NewName(record.utcSeconds, kExtension); };
    std::string id = replaces ? record.id : fresh();
    if (!WriteInPlace(m_folder, id, Format(record), replaces, fresh))
        return false;
    record.id = id;
    if (replaces)
        std::erase_if(m_held, [&id](const auto& entry) { return entry.second == id; });
    NoteHeld(record);
    return true;
}

void Store::NoteHeld(const Record& record) const {
    if (record.direction == Direction::Received)
        m_held.emplace(Held{record.utcSeconds, record.number, record.text}, record.id);
}

std::vector<std::string> Store::ListNames(const char16_t* extension) const {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((m_folder + u"\\*" + extension).c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        std::u16string name = found.cFileName;
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && IsStoreName(name, extension))
            names.push_back(Narrow(name));
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return names;
}

bool Store::ReadRecord(const std::string& id, Record& record) const {
    if (!IsRecordName(Widen(id)))
        return false;
    std::string content;
    Record read;
    if (!ReadWholeFile(m_folder + u"\\" + Widen(id), kLargestFile, content) ||
        !Parse(content, read))
        return false;
    read.id = id;
    record = std::move(read);
    return true;
}

// A file removed since (by hand, or by another program) no longer counts:
// only the files of a match are looked at, one by one.
bool Store::Holds(const Record& record) const {
    std::lock_guard lock(m_lock);
    LoadHeld();
    auto [match, end] = m_held.equal_range(Held{record.utcSeconds, record.number, record.text});
    while (match != end) {
        if (GetFileAttributesW((m_folder + u"\\" + Widen(match->second)).c_str()) !=
            INVALID_FILE_ATTRIBUTES)
            return true;
        match = m_held.erase(match);
    }
    return false;
}

// Files that cannot be read are left out.
void Store::LoadHeld() const {
    if (m_bHeldLoaded)
        return;
    m_bHeldLoaded = true;
    m_held.clear(); // what Save noted so far is read back with the rest
    for (const std::string& name : ListNames(kExtension)) {
        Record stored;
        if (ReadRecord(name, stored))
            NoteHeld(stored);
    }
}

std::vector<Record> Store::LoadAll() const {
    std::lock_guard lock(m_lock);
    std::vector<Record> records;
    for (const std::string& name : ListNames(kExtension)) {
        Record record;
        if (ReadRecord(name, record))
            records.push_back(std::move(record));
    }
    std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
        return a.utcSeconds != b.utcSeconds ? a.utcSeconds < b.utcSeconds : a.id < b.id;
    });
    return records;
}

bool Store::Load(const std::string& id, Record& record) const {
    std::lock_guard lock(m_lock);
    return ReadRecord(id, record);
}

bool Store::SaveWaiting(WaitingPart& part) {
    std::lock_guard lock(m_lock);
    auto fresh = [&part] { return NewName(part.arrivedMs / 1000, kWaitingExtension); };
    std::string id = fresh();
    if (!WriteInPlace(m_folder, id, FormatWaiting(part), false, fresh))
        return false;
    part.id = id;
    return true;
}

std::vector<WaitingPart> Store::LoadWaiting() const {
    std::lock_guard lock(m_lock);
    std::vector<WaitingPart> parts;
    for (const std::string& name : ListNames(kWaitingExtension)) {
        std::string content;
        WaitingPart part;
        if (!ReadWholeFile(m_folder + u"\\" + Widen(name), kLargestFile, content) ||
            !ParseWaiting(content, part))
            continue;
        part.id = name;
        parts.push_back(std::move(part));
    }
    std::sort(parts.begin(), parts.end(), [](const WaitingPart& a, const WaitingPart& b) {
        return a.arrivedMs != b.arrivedMs ? a.arrivedMs < b.arrivedMs : a.id < b.id;
    });
    return parts;
}

bool Store::RemoveWaiting(const std::string& id) {
    std::lock_guard lock(m_lock);
    return IsStoreName(Widen(id), kWaitingExtension) &&
           DeleteFileW((m_folder + u"\\" + Widen(id)).c_str());
}

} // namespace Mox_Sms
