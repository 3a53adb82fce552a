// The messages kept on this computer: one file per message in the user's
// message folder, each written to a temporary file, synced and renamed, so a
// message counts as received only once it is safe. Safe to use from several
// threads at once.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include <platform/types.h>

#include "Mox_SmsTypes.h"

namespace Mox_Sms {

enum class Direction { Received, Sent };

enum class Status {
    Received,   // a whole message from the phone
    Incomplete, // parts of a concatenated message never came; shown as it is
    Sent,       // the phone took it (+CMGS)
    Failed,     // the phone refused it; `failure` says why
};

struct Record {
    std::string id; // the file's name in the folder; set by Save
    Direction direction = Direction::Received;
    Status status = Status::Received;
    std::u16string number;    // the sender, or the recipient, as the phone gives it
    long long utcSeconds = 0; // the service centre's time stamp, or when it was sent
    int zoneQuarters = 0;     // the sender's offset from UTC in quarters of an hour
    std::u16string text;
    std::u16string failure; // the phone's reason in words, for a failed send
    // Where the phone keeps it ("SM", "ME" and the index), for deleting it
    // there; empty and -1 once it is no longer on the phone.
    std::string memory;
    int index = -1;
    // The places of the other parts of a joined message, in the same memory.
    std::vector<int> otherIndexes;
};

// A part of a concatenated message that waits for the others, kept in the
// folder beside the messages so that it outlives the program and the link:
// the phone has marked it read and will not list it again.
struct WaitingPart {
    std::string id;  // the file's name in the folder; set by SaveWaiting
    std::string pdu; // in hex, as the phone gave it, the service centre first
    long tpduLength = 0;
    std::string memory; // where the phone keeps it, as in Record
    int index = -1;
    long long arrivedMs = 0; // when it came: UTC milliseconds of the platform's clock
};

// A message to send: the recipient as typed and the text.
struct Outgoing {
    std::u16string number;
    std::u16string text;
};

// The whole of a file of at most `largest` bytes; false when it cannot be
// read whole or is larger.
bool ReadWholeFile(const std::u16string& path, DWORD largest, std::string& content);

class Store {
public:
    // The user's message folder: $XDG_DATA_HOME/vantor/messages (else
    // ~/.local/share/vantor/messages), made when missing; in handheld form.
    static std::u16string DefaultFolder();

    explicit Store(std::u16string folder);

    // Writes the record as a new file, or over its own file when it has an
    // id; false when it could not be written whole (nothing half-written
    // stays) or the id is not one that Save gives.
    bool Save(Record& record);
    // Whether a received message with the same sender, time stamp and text
    // is stored already.
    bool Holds(const Record& record) const;
    // Every stored message, oldest first; files that cannot be read are skipped.
    std::vector<Record> LoadAll() const;
    bool Load(const std::string& id, Record& record) const;

    // Writes a waiting part as a new file of its own; false when it could
    // not be written whole.
    bool SaveWaiting(WaitingPart& part);
    // Every waiting part, oldest first; files that cannot be read are skipped.
    std::vector<WaitingPart> LoadWaiting() const;
    // Removes a waiting part's file once its message is stored.
    bool RemoveWaiting(const std::string& id);

private:
    // What tells a received message from another: time stamp, sender, text.
    using Held = std::tuple<long long, std::u16string, std::u16string>;

    std::vector<std::string> ListNames(const char16_t* extension) const;
    bool ReadRecord(const std::string& id, Record& record) const;
    void LoadHeld() const;
    void NoteHeld(const Record& record) const;

    std::u16string m_folder;
    mutable std::mutex m_lock;
    // The received messages and their files: read from the folder at the
    // first look, then kept up to date by Save.
    mutable bool m_bHeldLoaded = false;
    mutable std::multimap<Held, std::string> m_held;
};

} // namespace Mox_Sms
