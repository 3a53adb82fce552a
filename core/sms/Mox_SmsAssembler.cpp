#include "Mox_SmsAssembler.h"

#include <algorithm>

#include "Mox_SmsAlphabet.h"

using namespace Mox_Sms;

Mox_SmsAssembler::Mox_SmsAssembler(Clock::duration timeout) : m_timeout(timeout) {
}

std::vector<Assembled> Mox_SmsAssembler::Add(const Message& message, Clock::time_point now) {
    std::vector<Assembled> done;
    if (!message.part) {
        Assembled whole;
        whole.first = message;
        whole.text = WellFormed(message.text);
        whole.parts.push_back(message);
        done.push_back(std::move(whole));
        return done;
    }
    const Part& part = *message.part;
    auto [it, added] = m_mapPending.try_emplace(KeyOf(message));
    Pending& pending = it->second;
    if (added) {
        pending.arrived = now;
        pending.first = message;
    }
    pending.parts.try_emplace(part.sequence, message);
    if (pending.parts.size() == part.total) {
        done.push_back(Join(pending, part.total));
        m_mapPending.erase(it);
    }
    return done;
}

bool Mox_SmsAssembler::Holds(const Message& message) const {
    if (!message.part)
        return false;
    auto it = m_mapPending.find(KeyOf(message));
    return it != m_mapPending.end() && it->second.parts.count(message.part->sequence) > 0;
}

Mox_SmsAssembler::Key Mox_SmsAssembler::KeyOf(const Message& message) {
    const Part& part = *message.part;
    return Key{message.address.type, message.address.text, part.reference, part.total,
               part.wideReference};
}

std::vector<Assembled> Mox_SmsAssembler::Expire(Clock::time_point now) {
    std::vector<Assembled> expired;
    for (auto it = m_mapPending.begin(); it != m_mapPending.end();) {
        if (now - it->second.arrived < m_timeout) {
            ++it;
            continue;
        }
        expired.push_back(Join(it->second, std::get<3>(it->first)));
        it = m_mapPending.erase(it);
    }
    return expired;
}

Mox_SmsAssembler::Clock::time_point Mox_SmsAssembler::NextExpiry() const {
    Clock::time_point next = Clock::time_point::max();
    for (const auto& [key, pending] : m_mapPending)
        next = std::min(next, pending.arrived + m_timeout);
    return next;
}

Assembled Mox_SmsAssembler::Join(Pending& pending, std::uint8_t total) {
    Assembled joined;
    joined.first = std::move(pending.first);
    std::u16string text;
    for (unsigned sequence = 1; sequence <= total; ++sequence) {
        auto it = pending.parts.find(static_cast<std::uint8_t>(sequence));
        if (it == pending.parts.end()) {
            joined.missing.push_back(static_cast<std::uint8_t>(sequence));
            continue;
        }
        text += it->second.text;
        joined.parts.push_back(std::move(it->second));
    }
    joined.complete = joined.missing.empty();
    joined.text = WellFormed(std::move(text));
    return joined;
}
