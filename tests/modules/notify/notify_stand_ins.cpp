/*
 * Answers name lookups from a map that the tests fill, and logs the commands sent to the engine
 * until a test takes them. Both objects set their identity at construction, before they are
 * registered, so that they can be found by name. Each guards its data with its own mutex, as calls
 * may come from a thread other than the test's.
 */
#include "notify_stand_ins.h"

#include <algorithm>
#include <utility>

ContactsStandIn::ContactsStandIn() : Mox_Base(nullptr) {
    SetIdentity("POutlookImport", "test", MOX_KIND_APPLICATION);
}

long ContactsStandIn::cmd(long code, void* data) {
    if (code != kLookup)
        return Mox_Base::cmd(code, data);
    if (!data)
        return 0;
    std::lock_guard guard(m_lock);
    auto found = m_names.find(static_cast<const WCHAR*>(data));
    if (found == m_names.end())
        return 0;
    // The buffer has 1026 elements and one is kept for the terminator, so a name of 3000
    // characters is cut to 1025.
    size_t length = std::min(found->second.size(), std::size(m_result) - 1);
    std::copy_n(found->second.begin(), length, m_result);
    m_result[length] = 0;
    // Hands out the member buffer itself, so the text lasts until the next successful lookup
    // overwrites it. The cast needs a long as wide as a pointer.
    return reinterpret_cast<long>(m_result);
}

void* ContactsStandIn::Features(long code, void* data) {
    if (code == 1 && !present)
        return const_cast<char*>("POutlookImportAway");
    return Mox_Base::Features(code, data);
}

void ContactsStandIn::Add(const std::u16string& number, const std::u16string& name) {
    std::lock_guard guard(m_lock);
    m_names[number] = name;
}

EngineRecorder::EngineRecorder() : Mox_Base(nullptr) {
    SetIdentity("eEngine", "test", MOX_KIND_FRAMEWORK);
}

long EngineRecorder::cmd(long code, void* data) {
    std::lock_guard guard(m_lock);
    m_commands.emplace_back(code, data);
    return 1;
}

std::vector<std::pair<long, void*>> EngineRecorder::Take() {
    std::lock_guard guard(m_lock);
    return std::exchange(m_commands, {});
}
