// The current user's registry: a tree in memory, read from its file on the
// first call and written back whole after every change. A change that
// cannot be written is undone, so memory and file always agree, and the
// first such failure is said on stderr.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

#include "kernel/registry_file.h"
#include "platform/test/kernel.h"

namespace platform {
namespace {

struct Registry {
    std::mutex lock;
    bool loaded = false;
    bool writable = true;
    bool saidUnsaved = false;
    std::string folder;
    RegistryKey root;
    std::unordered_map<uintptr_t, RegistryKey*> handles;
    uintptr_t nextHandle = 0x4000;
};

Registry& State() {
    static Registry* registry = new Registry; // lives until the process ends
    return *registry;
}

bool Save(Registry& registry) {
    if (!registry.writable)
        return false; // said when the file was read
    if (SaveRegistryFile(registry.folder, FormatRegistry(registry.root)))
        return true;
    if (!std::exchange(registry.saidUnsaved, true))
        fprintf(stderr,
                "vantor: cannot save the settings to %s (%s); changes are kept until Vantor ends\n",
                RegistryFile(registry.folder).c_str(), strerror(errno));
    return false;
}

void EnsureLoaded(Registry& registry) {
    if (registry.loaded)
        return;
    registry.folder = ConfigurationFolder();
    RegistryLoad load = LoadRegistryFile(registry.folder, registry.root);
    registry.writable = load.writable;
    if (load.rewrite)
        Save(registry); // what was kept of a damaged file is the file again
    if (!registry.root.Child(u"SOFTWARE"))
        registry.root.AddChild(u"SOFTWARE");
    registry.loaded = true;
}

bool IsPredefinedRoot(HKEY key) {
    uintptr_t value = reinterpret_cast<uintptr_t>(key);
    return value >= 0x80000000u && value <= 0x80000006u;
}

// The key behind a handle, or null with the error to answer in `error`.
RegistryKey* Resolve(Registry& registry, HKEY key, LONG& error) {
    if (key == HKEY_CURRENT_USER)
        return &registry.root;
    if (IsPredefinedRoot(key)) {
        error = ERROR_ACCESS_DENIED; // only the current user's registry is kept
        return nullptr;
    }
    auto found = registry.handles.find(reinterpret_cast<uintptr_t>(key));
    if (found == registry.handles.end()) {
        error = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    return found->second;
}

HKEY NewHandle(Registry& registry, RegistryKey* key) {
    uintptr_t value = registry.nextHandle;
    registry.nextHandle += 4;
    registry.handles.emplace(value, key);
    return reinterpret_cast<HKEY>(value);
}

// "a\b\c" split at backslashes; empty parts (doubled or trailing
// backslashes) are skipped. False when a part is no valid key name.
bool SplitPath(LPCWSTR subKey, std::vector<std::u16string>& parts) {
    std::u16string path = subKey ? subKey : u"";
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find(u'\\', start);
        if (end == std::u16string::npos)
            end = path.size();
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    for (const std::u16string& part : parts) {
        if (!IsValidRegistryName(part))
            return false;
    }
    return true;
}

// The key a path starts from and the names along it, or the error to answer
// when the handle is no open key or a name along the path is not valid.
LONG ResolvePath(Registry& registry, HKEY key, LPCWSTR subKey, RegistryKey*& start,
                 std::vector<std::u16string>& parts) {
    LONG error = ERROR_SUCCESS;
    start = Resolve(registry, key, error);
    if (!start)
        return error;
    return SplitPath(subKey, parts) ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
}

std::u16string ValueName(LPCWSTR name) {
    return name ? name : u"";
}

class Locked {
public:
    Locked() : m_registry(State()), m_guard(m_registry.lock) { EnsureLoaded(m_registry); }
    Registry& operator*() { return m_registry; }

private:
    Registry& m_registry;
    std::lock_guard<std::mutex> m_guard;
};

} // namespace
} // namespace platform

using platform::Locked;
using platform::RegistryKey;
using platform::RegistryValue;

LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM, HKEY* result) {
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    Locked registry;
    RegistryKey* current = nullptr;
    std::vector<std::u16string> parts;
    if (LONG error = platform::ResolvePath(*registry, key, subKey, current, parts))
        return error;
    for (const std::u16string& part : parts) {
        current = current->Child(part);
        if (!current)
            return ERROR_FILE_NOT_FOUND;
    }
    *result = platform::NewHandle(*registry, current);
    return ERROR_SUCCESS;
}

LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES,
                     HKEY* result, LPDWORD disposition) {
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    Locked registry;
    RegistryKey* current = nullptr;
    std::vector<std::u16string> parts;
    if (LONG error = platform::ResolvePath(*registry, key, subKey, current, parts))
        return error;
    if (current->Depth() + parts.size() > platform::kMaxRegistryDepth)
        return ERROR_INVALID_PARAMETER;
    RegistryKey* firstNew = nullptr;
    for (const std::u16string& part : parts) {
        RegistryKey* child = current->Child(part);
        if (!child) {
            child = current->AddChild(part);
            if (!firstNew)
                firstNew = child;
        }
        current = child;
    }
    if (firstNew && !platform::Save(*registry)) {
        firstNew->parent->RemoveLastChild(); // the new branch was appended last
        return ERROR_CANTWRITE;
    }
    if (disposition)
        *disposition = firstNew ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = platform::NewHandle(*registry, current);
    return ERROR_SUCCESS;
}

LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD, LPDWORD type, LPBYTE data,
                      LPDWORD dataSize) {
    if (data && !dataSize)
        return ERROR_INVALID_PARAMETER;
    Locked registry;
    LONG error = ERROR_SUCCESS;
    RegistryKey* current = platform::Resolve(*registry, key, error);
    if (!current)
        return error;
    int index = current->ValueIndex(platform::ValueName(valueName));
    if (index < 0)
        return ERROR_FILE_NOT_FOUND;
    const RegistryValue& value = current->values[size_t(index)];
    DWORD needed = DWORD(value.data.size());
    if (type)
        *type = value.type;
    if (data && *dataSize < needed) {
        *dataSize = needed;
        return ERROR_MORE_DATA;
    }
    if (data)
        std::copy(value.data.begin(), value.data.end(), data);
    if (dataSize)
        *dataSize = needed;
    return ERROR_SUCCESS;
}

LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data,
                    DWORD dataSize) {
    if ((!data && dataSize) || (type == REG_DWORD && dataSize != 4))
        return ERROR_INVALID_PARAMETER;
    Locked registry;
    LONG error = ERROR_SUCCESS;
    RegistryKey* current = platform::Resolve(*registry, key, error);
    if (!current)
        return error;
    RegistryValue value{platform::ValueName(valueName), type, {data, data + dataSize}};
    if (!platform::IsValidRegistryName(value.name))
        return ERROR_INVALID_PARAMETER;
    int index = current->ValueIndex(value.name);
    std::optional<RegistryValue> previous;
    if (index >= 0) {
        previous = current->values[size_t(index)];
        if (previous->type == value.type && previous->data == value.data)
            return ERROR_SUCCESS; // nothing changes, nothing to write
    }
    current->SetValue(value);
    if (!platform::Save(*registry)) {
        if (previous)
            current->SetValue(std::move(*previous));
        else
            current->RemoveValue(current->values.size() - 1);
        return ERROR_CANTWRITE;
    }
    return ERROR_SUCCESS;
}

LONG RegDeleteValueW(HKEY key, LPCWSTR valueName) {
    Locked registry;
    LONG error = ERROR_SUCCESS;
    RegistryKey* current = platform::Resolve(*registry, key, error);
    if (!current)
        return error;
    int index = current->ValueIndex(platform::ValueName(valueName));
    if (index < 0)
        return ERROR_FILE_NOT_FOUND;
    RegistryValue removed = current->RemoveValue(size_t(index));
    if (!platform::Save(*registry)) {
        current->InsertValue(size_t(index), std::move(removed));
        return ERROR_CANTWRITE;
    }
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
    platform::Registry& registry = platform::State();
    std::lock_guard guard(registry.lock);
    return registry.handles.erase(reinterpret_cast<uintptr_t>(key)) ? ERROR_SUCCESS
                                                                    : ERROR_INVALID_HANDLE;
}

namespace platform::test {

void ReloadRegistry() {
    Registry& registry = State();
    std::lock_guard guard(registry.lock);
    registry.loaded = false;
    registry.saidUnsaved = false;
    registry.root = RegistryKey{};
    registry.handles.clear(); // handles of the old "process" are stale now
}

std::string RegistryFilePath() {
    Registry& registry = State();
    std::lock_guard guard(registry.lock);
    return RegistryFile(registry.loaded ? registry.folder : ConfigurationFolder());
}

void FailNextRegistryWrite() {
    FailNextRegistrySave();
}

} // namespace platform::test
