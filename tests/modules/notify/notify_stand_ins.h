// Test stand-ins for the objects the call bubble talks to: the contacts
// service, answering the lookup by number as the real one does, and an
// engine that records the commands the registry passes on to it.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Mox_Base.h"
#include "Mox_Codes.h"

class ContactsStandIn : public Mox_Base {
public:
    static constexpr long kLookup = MOX_CONTACTS_FIND_NAME;

    ContactsStandIn();
    // cmd(MOX_CONTACTS_FIND_NAME, wide number): the contact's name as wide text, or null.
    long cmd(long code, void* data) override;
    // While absent, the registry cannot find it by name.
    void* Features(long code, void* data) override;

    void Add(const std::u16string& number, const std::u16string& name);
    std::atomic<bool> present{true};

private:
    std::mutex m_lock;
    std::map<std::u16string, std::u16string> m_names;
    WCHAR m_result[1026] = {};
};

class EngineRecorder : public Mox_Base {
public:
    EngineRecorder();
    long cmd(long code, void* data) override;
    // The commands received since the last call, each with its argument.
    std::vector<std::pair<long, void*>> Take();

private:
    std::mutex m_lock;
    std::vector<std::pair<long, void*>> m_commands;
};
