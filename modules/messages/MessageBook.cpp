#include "MessageBook.h"

#include <algorithm>

void MessageBook::Reset(std::vector<Mox_Sms::Record> records) {
    m_records = std::move(records);
    m_byId.clear();
    m_conversations.clear();
    m_byKey.clear();
    std::stable_sort(m_records.begin(), m_records.end(), Before);
    for (size_t i = 0; i < m_records.size(); ++i) {
        m_byId[m_records[i].id] = i;
        Add(i);
    }
    Order();
}

void MessageBook::Put(const Mox_Sms::Record& record) {
    auto held = m_byId.find(record.id);
    if (held == m_byId.end() || record.id.empty()) {
        m_records.push_back(record);
        if (!record.id.empty())
            m_byId[record.id] = m_records.size() - 1;
        Add(m_records.size() - 1);
    } else {
        Mox_Sms::Record& mine = m_records[held->second];
        if (KeyOf(mine.number) != KeyOf(record.number))
            return; // a record keeps its number: anything else is not the same message
        mine = record;
        Conversation& conversation = m_conversations[m_byKey[KeyOf(record.number)]];
        std::stable_sort(conversation.messages.begin(), conversation.messages.end(),
                         [this](size_t a, size_t b) { return Before(m_records[a], m_records[b]); });
    }
    Order();
}

long MessageBook::Find(const std::u16string& number) const {
    auto found = m_byKey.find(KeyOf(number));
    if (found == m_byKey.end())
        return -1;
    auto at = std::find(m_order.begin(), m_order.end(), found->second);
    return at == m_order.end() ? -1 : long(at - m_order.begin());
}

std::u16string MessageBook::KeyOf(const std::u16string& number) {
    std::u16string key;
    for (char16_t c : number)
        if (c != u' ' && c != u'.' && c != u'-' && c != u'(' && c != u')')
            key += c;
    return key;
}

// The record joins its conversation in time order; records come mostly in
// order, so the place is searched from the end.
void MessageBook::Add(size_t index) {
    std::u16string key = KeyOf(m_records[index].number);
    auto [slot, made] = m_byKey.try_emplace(key, m_conversations.size());
    if (made)
        m_conversations.push_back(Conversation{key, {}});
    Conversation& conversation = m_conversations[slot->second];
    auto place = conversation.messages.end();
    while (place != conversation.messages.begin() &&
           Before(m_records[index], m_records[*(place - 1)]))
        --place;
    conversation.messages.insert(place, index);
}

void MessageBook::Order() {
    m_order.resize(m_conversations.size());
    for (size_t i = 0; i < m_order.size(); ++i)
        m_order[i] = i;
    std::stable_sort(m_order.begin(), m_order.end(), [this](size_t a, size_t b) {
        return Before(Newest(m_conversations[b]), Newest(m_conversations[a]));
    });
}

bool MessageBook::Before(const Mox_Sms::Record& a, const Mox_Sms::Record& b) {
    return a.utcSeconds < b.utcSeconds;
}
