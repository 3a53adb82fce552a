// The index file: a format line, then one entry per record, each field
// length-prefixed in little-endian order, texts as UTF-16 units. A reader
// checks every length against what is left, so a cut or damaged file is
// dropped whole and the folder read again.
#include "MessageIndex.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include <platform/kernel.h>

namespace {

constexpr char kFormat[] = "vantor message index 1\n";
constexpr DWORD kLargestIndex = 256u << 20;
constexpr std::uint32_t kLongestText = 1u << 20; // units of a field

class Writer {
public:
    void Number(std::uint64_t value) {
        for (int i = 0; i < 8; ++i)
            m_bytes += char((value >> (8 * i)) & 0xFF);
    }
    void Bytes(const std::string& text) {
        Number(text.size());
        m_bytes += text;
    }
    void Text(const std::u16string& text) {
        Number(text.size());
        for (char16_t unit : text) {
            m_bytes += char(unit & 0xFF);
            m_bytes += char(unit >> 8);
        }
    }
    std::string& Out() { return m_bytes; }

private:
    std::string m_bytes;
};

class Reader {
public:
    explicit Reader(std::string_view bytes) : m_bytes(bytes) {}
    bool Number(std::uint64_t& value) {
        if (m_bytes.size() - m_at < 8)
            return false;
        value = 0;
        for (int i = 0; i < 8; ++i)
            value |= std::uint64_t(static_cast<unsigned char>(m_bytes[m_at + i])) << (8 * i);
        m_at += 8;
        return true;
    }
    template <typename Integer> bool Signed(Integer& value) {
        std::uint64_t raw = 0;
        if (!Number(raw))
            return false;
        value = Integer(std::int64_t(raw));
        return true;
    }
    bool Bytes(std::string& text) {
        std::uint64_t length = 0;
        if (!Number(length) || length > kLongestText || m_bytes.size() - m_at < length)
            return false;
        text.assign(m_bytes.substr(m_at, size_t(length)));
        m_at += size_t(length);
        return true;
    }
    bool Text(std::u16string& text) {
        std::uint64_t length = 0;
        if (!Number(length) || length > kLongestText || (m_bytes.size() - m_at) / 2 < length)
            return false;
        text.resize(size_t(length));
        for (size_t i = 0; i < text.size(); ++i, m_at += 2)
            text[i] = char16_t(static_cast<unsigned char>(m_bytes[m_at]) |
                               static_cast<unsigned char>(m_bytes[m_at + 1]) << 8);
        return true;
    }
    bool AtEnd() const { return m_at == m_bytes.size(); }

private:
    std::string_view m_bytes;
    size_t m_at = sizeof kFormat - 1;
};

std::uint64_t Joined(DWORD high, DWORD low) {
    return std::uint64_t(high) << 32 | low;
}

bool ReadEntry(Reader& in, std::string& id, std::uint64_t& written, std::uint64_t& size,
               Mox_Sms::Record& record) {
    std::uint64_t direction = 0, status = 0;
    bool read = in.Bytes(id) && in.Number(written) && in.Number(size) && in.Number(direction) &&
                in.Number(status) && in.Text(record.number) && in.Signed(record.utcSeconds) &&
                in.Signed(record.zoneQuarters) && in.Text(record.text) && in.Text(record.failure) &&
                in.Bytes(record.memory) && in.Signed(record.index);
    if (!read || direction > 1 || status > 3)
        return false;
    record.direction = Mox_Sms::Direction(direction);
    record.status = Mox_Sms::Status(status);
    record.id = id;
    return true;
}

} // namespace

MessageIndex::MessageIndex(std::u16string folder)
    : m_folder(std::move(folder)), m_path(m_folder + u".index") {
}

MessageIndex::Snapshot MessageIndex::Read() const {
    const Stamp folder = FolderStamp();
    Index index = ReadIndex();
    Snapshot snapshot;
    // Every save renames a file into the folder, which stamps the folder:
    // while its stamp is the one the index was made at, the index is whole.
    snapshot.whole = folder.written && index.folder == folder;
    snapshot.records = Records(std::move(index.entries));
    return snapshot;
}

std::vector<Mox_Sms::Record> MessageIndex::Refresh(const Mox_Sms::Store& store) const {
    const Stamp folder = FolderStamp();
    std::vector<Entry> entries = Reread(store, ReadIndex().entries);
    Write(Index{folder, entries});
    return Records(std::move(entries));
}

std::vector<Mox_Sms::Record> MessageIndex::Records(std::vector<Entry> entries) {
    std::vector<Mox_Sms::Record> records;
    records.reserve(entries.size());
    for (Entry& entry : entries)
        records.push_back(std::move(entry.record));
    std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
        return a.utcSeconds != b.utcSeconds ? a.utcSeconds < b.utcSeconds : a.id < b.id;
    });
    return records;
}

// The entries of the files as they are now: unchanged ones from `known`,
// the others read again.
std::vector<MessageIndex::Entry> MessageIndex::Reread(const Mox_Sms::Store& store,
                                                      std::vector<Entry> known) const {
    std::unordered_map<std::string, Entry> byId;
    for (Entry& entry : known)
        byId.emplace(entry.record.id, std::move(entry));
    std::vector<Entry> entries;
    for (const File& file : ListFolder()) {
        auto held = byId.find(file.id);
        if (held != byId.end() && held->second.stamp == file.stamp) {
            entries.push_back(std::move(held->second));
            continue;
        }
        Entry entry{file.stamp, {}};
        if (store.Load(file.id, entry.record))
            entries.push_back(std::move(entry));
    }
    return entries;
}

MessageIndex::Stamp MessageIndex::FolderStamp() const {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(m_folder.c_str(), GetFileExInfoStandard, &data))
        return Stamp{};
    return Stamp{Joined(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime),
                 0};
}

// The message files with their stamps, as the folder listing gives them.
std::vector<MessageIndex::File> MessageIndex::ListFolder() const {
    std::vector<File> files;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((m_folder + u"\\*.sms").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return files;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        std::u16string name = found.cFileName;
        if (std::any_of(name.begin(), name.end(), [](char16_t c) { return c > 0x7F; }))
            continue; // not a name the store gives
        File file{
            std::string(name.begin(), name.end()),
            Stamp{Joined(found.ftLastWriteTime.dwHighDateTime, found.ftLastWriteTime.dwLowDateTime),
                  Joined(found.nFileSizeHigh, found.nFileSizeLow)}};
        files.push_back(std::move(file));
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return files;
}

MessageIndex::Index MessageIndex::ReadIndex() const {
    Index index;
    std::string content;
    if (!Mox_Sms::ReadWholeFile(m_path, kLargestIndex, content) ||
        content.compare(0, sizeof kFormat - 1, kFormat) != 0)
        return index;
    Reader in(content);
    if (!in.Number(index.folder.written))
        return Index{};
    while (!in.AtEnd()) {
        Entry entry;
        std::string id;
        if (!ReadEntry(in, id, entry.stamp.written, entry.stamp.size, entry.record))
            return Index{};
        index.entries.push_back(std::move(entry));
    }
    return index;
}

// Written whole to a temporary file and renamed over the old index.
void MessageIndex::Write(const Index& index) const {
    Writer out;
    out.Out() = kFormat;
    out.Number(index.folder.written);
    for (const Entry& entry : index.entries) {
        const Mox_Sms::Record& record = entry.record;
        out.Bytes(record.id);
        out.Number(entry.stamp.written);
        out.Number(entry.stamp.size);
        out.Number(std::uint64_t(record.direction));
        out.Number(std::uint64_t(record.status));
        out.Text(record.number);
        out.Number(std::uint64_t(record.utcSeconds));
        out.Number(std::uint64_t(std::int64_t(record.zoneQuarters)));
        out.Text(record.text);
        out.Text(record.failure);
        out.Bytes(record.memory);
        out.Number(std::uint64_t(std::int64_t(record.index)));
    }
    const std::u16string temporary = m_path + u".tmp";
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    bool whole = WriteFile(file, out.Out().data(), DWORD(out.Out().size()), &written, nullptr) &&
                 written == out.Out().size();
    whole = CloseHandle(file) && whole;
    if (!whole || !MoveFileExW(temporary.c_str(), m_path.c_str(), MOVEFILE_REPLACE_EXISTING))
        DeleteFileW(temporary.c_str());
}
