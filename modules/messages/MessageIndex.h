// What "Messaggi" remembers of the message folder between runs, so that
// opening it never reads thousands of files: every record with the time
// and size its file had, and the folder's own time. While the folder is
// unchanged the index is taken whole; otherwise it shows at once while the
// folder is gone through: a file whose stamp is unchanged is taken from the
// index, a new or rewritten one is read through the store, and the index is
// written again. The index is a cache beside the folder: a missing or
// damaged one only costs a full read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Mox_SmsStore.h"

class MessageIndex {
public:
    // `folder`: the message folder; the index lies beside it.
    explicit MessageIndex(std::u16string folder);

    struct Snapshot {
        bool whole = false;                   // the folder is as it was when the index was written
        std::vector<Mox_Sms::Record> records; // oldest first
    };
    // What the index holds; quick, whatever the folder holds.
    Snapshot Read() const;
    // Every record of the folder that can be read, oldest first, reading
    // only the files that changed since the index was written; then writes
    // the index again. Safe on any thread.
    std::vector<Mox_Sms::Record> Refresh(const Mox_Sms::Store& store) const;

private:
    struct Stamp {
        std::uint64_t written = 0;
        std::uint64_t size = 0;
        bool operator==(const Stamp&) const = default;
    };
    struct Entry {
        Stamp stamp;
        Mox_Sms::Record record;
    };
    struct File {
        std::string id;
        Stamp stamp;
    };
    struct Index {
        Stamp folder; // the folder's when the index was made
        std::vector<Entry> entries;
    };

    Stamp FolderStamp() const;
    std::vector<File> ListFolder() const;
    std::vector<Entry> Reread(const Mox_Sms::Store& store, std::vector<Entry> known) const;
    Index ReadIndex() const;
    static std::vector<Mox_Sms::Record> Records(std::vector<Entry> entries);
    void Write(const Index& index) const;

    std::u16string m_folder;
    std::u16string m_path;
};
