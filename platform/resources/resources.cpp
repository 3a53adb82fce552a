// Finding resources in a module's table, and the raw and string calls.
#include "resources/resources_internal.h"

#include <algorithm>
#include <cstring>

#include "kernel/internal.h"
#include "platform/resources.h"

namespace platform::resources {
namespace {

// A resource name or type as given by the caller.
struct Key {
    uint32_t id = 0;
    std::u16string name; // upper case
};

bool MakeKey(LPCWSTR given, Key* key) {
    if (!given)
        return false;
    if (IS_INTRESOURCE(given)) {
        key->id = static_cast<uint32_t>(reinterpret_cast<ULONG_PTR>(given));
        return key->id != 0;
    }
    if (given[0] == u'#') {
        uint32_t id = 0;
        const WCHAR* p = given + 1;
        for (; *p >= u'0' && *p <= u'9' && id <= 0xFFFF; ++p)
            id = id * 10 + static_cast<uint32_t>(*p - u'0');
        key->id = id;
        return *p == 0 && p != given + 1 && id >= 1 && id <= 0xFFFF;
    }
    for (const WCHAR* p = given; *p; ++p)
        key->name.push_back(static_cast<char16_t>(towupper(*p)));
    return !key->name.empty();
}

bool Matches(uint32_t id, const char16_t* name, const Key& key) {
    if (key.id)
        return id == key.id;
    return name && key.name == name;
}

} // namespace

const Table* TableOf(HMODULE module) {
    const auto* table = static_cast<const Table*>(ModuleSymbol(module, kTableSymbol));
    if (!table || table->magic != kTableMagic || table->version != kTableVersion)
        return nullptr;
    return table;
}

const TableEntry* EntryOf(HMODULE module, HRSRC resource) {
    const Table* table = TableOf(module);
    if (!table || !resource)
        return nullptr;
    const auto* entry = reinterpret_cast<const TableEntry*>(resource);
    if (entry < table->entries || entry >= table->entries + table->count)
        return nullptr;
    return entry;
}

const TableEntry* Find(HMODULE module, LPCWSTR name, LPCWSTR type) {
    Key nameKey, typeKey;
    if (!MakeKey(name, &nameKey) || !MakeKey(type, &typeKey)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const Table* table = TableOf(module);
    if (!table) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    bool typeFound = false;
    for (uint32_t i = 0; i < table->count; ++i) {
        const TableEntry& entry = table->entries[i];
        if (!Matches(entry.typeId, entry.typeName, typeKey))
            continue;
        typeFound = true;
        if (Matches(entry.nameId, entry.name, nameKey))
            return &entry;
    }
    SetLastError(typeFound ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
}

bool ReadPicture(const TableEntry& entry, Picture* picture) {
    if (entry.size < 8)
        return false;
    uint32_t width, height;
    std::memcpy(&width, entry.data, 4);
    std::memcpy(&height, entry.data + 4, 4);
    if (width == 0 || height == 0 || width > 4096 || height > 4096 ||
        entry.size < 8 + uint64_t{width} * height * 4)
        return false;
    picture->width = static_cast<int>(width);
    picture->height = static_cast<int>(height);
    picture->pixels.resize(static_cast<size_t>(width) * height);
    std::memcpy(picture->pixels.data(), entry.data + 8, picture->pixels.size() * 4);
    return true;
}

} // namespace platform::resources

using namespace platform::resources;

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
    return reinterpret_cast<HRSRC>(const_cast<TableEntry*>(Find(module, name, type)));
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
    const TableEntry* entry = EntryOf(module, resource);
    if (!entry) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return const_cast<unsigned char*>(entry->data);
}

DWORD SizeofResource(HMODULE module, HRSRC resource) {
    const TableEntry* entry = EntryOf(module, resource);
    if (!entry) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return entry->size;
}

LPVOID LockResource(HGLOBAL data) {
    return data;
}

int LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, int size) {
    if (!buffer || size < 0 || id > 0xFFFF) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (size > 0)
        buffer[0] = 0;
    const TableEntry* block = Find(module, MAKEINTRESOURCEW(id / kStringsPerBlock + 1), RT_STRING);
    if (!block)
        return 0;
    // Walk the block to the string's slot.
    size_t offset = 0;
    uint16_t length = 0;
    for (uint32_t slot = 0;; ++slot) {
        if (offset + 2 > block->size)
            return 0;
        std::memcpy(&length, block->data + offset, 2);
        offset += 2;
        if (offset + 2u * length > block->size)
            return 0;
        if (slot == id % kStringsPerBlock)
            break;
        offset += 2u * length;
    }
    if (length == 0) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    const auto* text = reinterpret_cast<const WCHAR*>(block->data + offset);
    if (size == 0) {
        *reinterpret_cast<const WCHAR**>(buffer) = text;
        return length;
    }
    const int copied = std::min<int>(length, size - 1);
    std::memcpy(buffer, text, static_cast<size_t>(copied) * sizeof(WCHAR));
    buffer[copied] = 0;
    return copied;
}
