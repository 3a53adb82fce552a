// Module loading: shared libraries through dlopen, behind HMODULE records
// that live as long as the process, so a module handle never dangles.
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>

#include "kernel/internal.h"

namespace {

// What an HMODULE points to.
struct ModuleRecord {
    void* library = nullptr; // dlopen handle; null once unloaded
    std::string path;        // Linux path the library was loaded from
    int references = 0;
    bool program = false;
    // The library's own symbols looked up so far (null: not its own), kept
    // while it is loaded: resource lookups ask for the same ones at every paint.
    std::map<std::string, void*> symbols;
};

HMODULE ToHandle(ModuleRecord* record) {
    return reinterpret_cast<HMODULE>(record);
}

using DllEntry = BOOL (*)(HINSTANCE, DWORD, LPVOID);

struct ModuleTable {
    // Recursive: a library's constructors or DllMain may load libraries.
    std::recursive_mutex lock;
    std::deque<ModuleRecord> modules; // never shrinks: records stay valid
    ModuleRecord* program = nullptr;
};

ModuleTable& Table() {
    static ModuleTable* table = new ModuleTable; // lives until the process ends
    return *table;
}

ModuleRecord* ProgramModule(ModuleTable& table) {
    if (!table.program) {
        ModuleRecord& record = table.modules.emplace_back();
        record.library = dlopen(nullptr, RTLD_NOW);
        record.path = platform::ProgramPath();
        record.references = 1;
        record.program = true;
        table.program = &record;
    }
    return table.program;
}

// A library that cannot be loaded is an expected answer (ERROR_MOD_NOT_FOUND);
// the loader's reason is shown only to whoever debugs.
void ReportLoadFailure(const std::string& path) {
    const char* reason = dlerror();
#ifndef VANTOR_PLATFORM_DEBUG
    if (!getenv("VANTOR_DEBUG"))
        return;
#endif
    fprintf(stderr, "LoadLibraryW(%s): %s\n", path.c_str(), reason ? reason : "not found");
}

bool FileExists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The name as dlopen should see it: ".so" added to a last element without
// an extension, a path with a folder anchored at the program's folder.
std::string LibraryPath(LPCWSTR name, bool& bare) {
    std::string path = platform::ToLinuxPath(name);
    size_t slash = path.rfind('/');
    std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    if (last.find('.') == std::string::npos)
        path += ".so";
    bare = slash == std::string::npos;
    if (!bare && path[0] != '/')
        path = platform::ProgramFolder() + "/" + path;
    return path;
}

void* OpenLibrary(LPCWSTR name) {
    bool bare;
    std::string path = LibraryPath(name, bare);
    if (bare) {
        std::string local = platform::ProgramFolder() + "/" + path;
        if (FileExists(local))
            path = local;
    }
    void* library = dlopen(path.c_str(), RTLD_NOW);
    if (!library)
        ReportLoadFailure(path);
    return library;
}

std::string LoadedPath(void* library) {
    link_map* map = nullptr;
    if (dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name || !*map->l_name)
        return {};
    return map->l_name;
}

ModuleRecord* FindLoaded(ModuleTable& table, void* library) {
    for (ModuleRecord& record : table.modules) {
        if (record.library == library && !record.program)
            return &record;
    }
    return nullptr;
}

// dlsym looks through the library's dependencies too; a module answers only
// for the symbols it defines itself, as each library has its own exports.
void* OwnSymbol(void* library, const char* name) {
    void* symbol = dlsym(library, name);
    if (!symbol)
        return nullptr;
    link_map* own = nullptr;
    link_map* found = nullptr;
    Dl_info info;
    if (dlinfo(library, RTLD_DI_LINKMAP, &own) != 0 ||
        !dladdr1(symbol, &info, reinterpret_cast<void**>(&found), RTLD_DL_LINKMAP))
        return nullptr;
    return own == found ? symbol : nullptr;
}

void CallAttach(ModuleRecord* record) {
    if (auto entry = reinterpret_cast<DllEntry>(OwnSymbol(record->library, "DllMain")))
        entry(ToHandle(record), DLL_PROCESS_ATTACH, nullptr);
}

ModuleRecord* LiveModule(ModuleTable& table, HMODULE module) {
    if (!module)
        return ProgramModule(table);
    for (ModuleRecord& record : table.modules) {
        if (ToHandle(&record) == module)
            return record.library ? &record : nullptr;
    }
    return nullptr;
}

bool SameModuleName(const std::string& path, const std::string& wanted) {
    size_t slash = path.rfind('/');
    std::u16string file =
        platform::Utf8ToUtf16(slash == std::string::npos ? path : path.substr(slash + 1));
    std::u16string name = platform::Utf8ToUtf16(wanted);
    if (_wcsicmp(file.c_str(), name.c_str()) == 0)
        return true;
    return _wcsicmp(file.c_str(), (name + u".so").c_str()) == 0;
}

} // namespace

namespace platform {

void* ModuleSymbol(HMODULE module, const char* name) {
    ModuleTable& table = Table();
    std::lock_guard guard(table.lock);
    ModuleRecord* record = LiveModule(table, module);
    if (!record || !name)
        return nullptr;
    auto [known, added] = record->symbols.try_emplace(name, nullptr);
    if (added)
        known->second = OwnSymbol(record->library, name);
    return known->second;
}

std::string ModulePath(HMODULE module) {
    ModuleTable& table = Table();
    std::lock_guard guard(table.lock);
    ModuleRecord* record = LiveModule(table, module);
    return record ? record->path : std::string();
}

void* LoadPlatformLibrary(const char* file, std::string& error) {
    Dl_info self{};
    if (!dladdr(reinterpret_cast<void*>(&LoadPlatformLibrary), &self) || !self.dli_fname) {
        error = "the platform's own library is not found";
        return nullptr;
    }
    std::string path = self.dli_fname;
    path = path.substr(0, path.find_last_of('/') + 1) + file;
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* reason = dlerror();
        error = reason ? reason : path + " cannot be loaded";
    }
    return library;
}

} // namespace platform

HMODULE LoadLibraryW(LPCWSTR name) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    ModuleTable& table = Table();
    std::lock_guard guard(table.lock);
    void* library = OpenLibrary(name);
    if (!library) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    if (ModuleRecord* known = FindLoaded(table, library)) {
        dlclose(library); // dlopen counted it again; the record keeps one reference
        ++known->references;
        return ToHandle(known);
    }
    std::string path = LoadedPath(library);
    ModuleRecord* record = nullptr;
    for (ModuleRecord& old : table.modules) {
        if (!old.library && !old.program && old.path == path)
            record = &old; // loaded again after it was freed: the same handle
    }
    if (!record)
        record = &table.modules.emplace_back();
    record->library = library;
    record->path = path;
    record->references = 1;
    CallAttach(record);
    return ToHandle(record);
}

BOOL FreeLibrary(HMODULE module) {
    ModuleTable& table = Table();
    std::lock_guard guard(table.lock);
    ModuleRecord* record = module ? LiveModule(table, module) : nullptr;
    if (!record || record->program) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (--record->references == 0) {
        if (auto entry = reinterpret_cast<DllEntry>(OwnSymbol(record->library, "DllMain")))
            entry(ToHandle(record), DLL_PROCESS_DETACH, nullptr);
        dlclose(record->library);
        record->library = nullptr;
        record->symbols.clear();
    }
    return TRUE;
}

FARPROC GetProcAddressW(HMODULE module, LPCWSTR name) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    ModuleTable& table = Table();
    std::lock_guard guard(table.lock);
    ModuleRecord* record = LiveModule(table, module);
    if (!record) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    void* symbol = OwnSymbol(record->library, platform::Utf16ToUtf8(name).c_str());
    if (!symbol) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

HMODULE GetModuleHandleW(LPCWSTR name) {
    ModuleTable& table = Table();
    std::lock_guard guard(table.lock);
    if (!name)
        return ToHandle(ProgramModule(table));
    std::string wanted = platform::ToLinuxPath(name);
    for (ModuleRecord& record : table.modules) {
        if (record.library && !record.program &&
            (record.path == wanted || SameModuleName(record.path, wanted)))
            return ToHandle(&record);
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
    std::string path = platform::ModulePath(module);
    if (path.empty()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (!buffer || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::u16string text = platform::ToHandheldPath(path);
    DWORD copied = text.size() < size ? DWORD(text.size()) : size - 1;
    text.copy(buffer, copied);
    buffer[copied] = 0;
    if (copied < text.size())
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return copied;
}
