// The entry points of a plug-in library, written once. A module's own file
// names its class and its library-wide pointer in one line:
//
//   MOX_PLUGIN(MoxE_Key, g_pKey)
//   MOX_PLUGIN_WITH_HANDLE(MoxA_Theme, g_pTheme, g_hLibrary)
//
// MOX_PLUGIN exports Create: the nothrow construction of the one object with
// the registry as parent, kept in the library-wide pointer; for a window
// component it also hands the object the library's window procedure, which
// forwards every message to that object. MOX_PLUGIN_WITH_HANDLE also exports
// DllMain, which keeps the library's own module handle for its resources.
#pragma once

#include <new>

#include <platform/kernel.h>
#include <platform/user.h>

#include "Mox_Base.h"

// Internal linkage: each library gets its own copy and exports only the
// C-linkage names its macro line writes.
namespace {

template <class Object, auto& Instance> struct Mox_Module {
    // The library window procedure: every message goes to the library's
    // object, or to the default procedure before that object exists.
    static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        return Instance ? Instance->WndProc(hwnd, msg, wParam, lParam)
                        : DefWindowProcW(hwnd, msg, wParam, lParam);
    }

    static Mox_Base* Create(Mox_Base* parent) {
        auto* object = new (std::nothrow) Object(parent);
        if (!object)
            return nullptr;
        Instance = object;
        if constexpr (requires { object->SetLibraryProc(&WndProc); })
            object->SetLibraryProc(&WndProc);
        return object;
    }
};

inline BOOL Mox_KeepModuleHandle(HINSTANCE& kept, HINSTANCE library, DWORD reason) {
    if (reason == DLL_PROCESS_ATTACH)
        kept = library;
    return TRUE;
}

} // namespace

#define MOX_PLUGIN(Class, instance)                                                                \
    extern "C" Mox_Base* Create(Mox_Base* parent) {                                                \
        return Mox_Module<Class, instance>::Create(parent);                                        \
    }

#define MOX_PLUGIN_WITH_HANDLE(Class, instance, handle)                                            \
    MOX_PLUGIN(Class, instance)                                                                    \
    extern "C" BOOL WINAPI DllMain(HINSTANCE library, DWORD reason, LPVOID) {                      \
        return Mox_KeepModuleHandle(handle, library, reason);                                      \
    }
