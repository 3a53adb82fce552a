// The stored messages as "Messaggi" shows them: one conversation per
// number, the conversation with the newest message first, each holding its
// messages oldest first. A record that comes again (sent, failed, deleted
// from the phone) replaces the one with its id.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "Mox_SmsStore.h"

class MessageBook {
public:
    struct Conversation {
        std::u16string key;           // the number without spaces, dots, dashes, brackets
        std::vector<size_t> messages; // indexes of the records, oldest first
    };

    // Takes every record, oldest first as the store gives them.
    void Reset(std::vector<Mox_Sms::Record> records);
    // A new record, or a newer state of one held already.
    void Put(const Mox_Sms::Record& record);

    size_t Count() const { return m_order.size(); }
    // Conversation `i`, newest first.
    const Conversation& At(size_t i) const { return m_conversations[m_order[i]]; }
    const Mox_Sms::Record& Message(size_t index) const { return m_records[index]; }
    const Mox_Sms::Record& Newest(const Conversation& conversation) const {
        return m_records[conversation.messages.back()];
    }
    // The place of the number's conversation among Count(), or -1.
    long Find(const std::u16string& number) const;

    static std::u16string KeyOf(const std::u16string& number);

private:
    void Add(size_t index);
    void Order();
    static bool Before(const Mox_Sms::Record& a, const Mox_Sms::Record& b);

    std::vector<Mox_Sms::Record> m_records;
    std::unordered_map<std::string, size_t> m_byId;
    std::vector<Conversation> m_conversations;
    std::unordered_map<std::u16string, size_t> m_byKey;
    std::vector<size_t> m_order; // conversations, newest first
};
