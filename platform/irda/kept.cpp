// The connections that discovery opened and keeps for the connect that
// follows.
#include <algorithm>
#include <map>

#include "irda/internal.h"

namespace platform::irda {
namespace {

struct Kept {
    std::shared_ptr<Link> link;
    Owner owner = 0;
};

struct KeptTable {
    std::mutex lock;
    std::map<std::string, Kept> links; // by Key
};

KeptTable& Table() {
    static KeptTable* table = new KeptTable; // lives until the process ends
    return *table;
}

// A kept connection serves only the same place at the same speed.
std::string Key(const Endpoint& endpoint) {
    std::string key = Uri(endpoint.where);
    if (endpoint.where.kind == PhoneKind::Serial)
        key += "?baud=" + std::to_string(endpoint.where.baud);
    return key;
}

// The kept connection of `key` if it still holds, given to `owner` or
// taken out of the table; a dead one is dropped.
std::shared_ptr<Link> Holding(const std::string& key, Owner owner, bool take) {
    KeptTable& table = Table();
    std::shared_ptr<Link> dead;
    std::lock_guard guard(table.lock);
    auto found = table.links.find(key);
    if (found == table.links.end())
        return nullptr;
    if (found->second.link->HungUp()) {
        dead = std::move(found->second.link); // closes once the lock is let go
        table.links.erase(found);
        return nullptr;
    }
    std::shared_ptr<Link> link = found->second.link;
    if (take)
        table.links.erase(found);
    else
        found->second.owner = owner;
    return link;
}

} // namespace

bool Reach(const Endpoint& endpoint, Owner owner, std::string& problem) {
    problem.clear();
    if (endpoint.where.kind == PhoneKind::Sim)
        return true; // opening it would take the simulated phone's cable
    std::string key = Key(endpoint);
    if (Holding(key, owner, false))
        return true;
    OpenError error;
    std::shared_ptr<Link> link = OpenLink(endpoint, Patience::Probe, error, problem);
    NoteProblem(Place(endpoint.where), link ? "" : problem);
    if (!link)
        return false;
    KeptTable& table = Table();
    std::lock_guard guard(table.lock);
    // Another discovery may have kept one meanwhile; the first stays.
    table.links.try_emplace(key, Kept{link, owner});
    return true;
}

std::shared_ptr<Link> TakeKept(const Endpoint& endpoint) {
    return Holding(Key(endpoint), 0, true);
}

void ReleaseKept(Owner owner) {
    std::vector<std::shared_ptr<Link>> released; // closed once the lock is let go
    KeptTable& table = Table();
    std::lock_guard guard(table.lock);
    for (auto it = table.links.begin(); it != table.links.end();) {
        if (it->second.owner == owner) {
            released.push_back(std::move(it->second.link));
            it = table.links.erase(it);
        } else {
            ++it;
        }
    }
}

void ReleaseKeptExcept(const std::vector<Endpoint>& listed) {
    std::vector<std::string> keys;
    for (const Endpoint& e : listed)
        keys.push_back(Key(e));
    std::vector<std::shared_ptr<Link>> released;
    KeptTable& table = Table();
    std::lock_guard guard(table.lock);
    for (auto it = table.links.begin(); it != table.links.end();) {
        if (std::find(keys.begin(), keys.end(), it->first) == keys.end()) {
            released.push_back(std::move(it->second.link));
            it = table.links.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace platform::irda
