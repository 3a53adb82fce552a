// Module loading: search order, DllMain, exports, module names.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include <platform/kernel.h>

#include "kernel/internal.h"
#include "temp_dir.h"

namespace {

using IntFunction = int (*)();
using ModuleFunction = HINSTANCE (*)();

// Loads test libraries from the program's folder and checks handles, exports and module names.
// Export turns an address from GetProcAddressW into a typed function pointer; a missing export
// stays null, so the tests check it before calling. The plug-in library counts the attaches its
// DllMain sees and keeps the handle it got, which lets a test compare that with what LoadLibraryW
// returned. Modules stay loaded between tests in one process, so a test may find a library already
// attached.
template <typename Function> Function Export(HMODULE module, LPCWSTR name) {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddressW(module, name)));
}

// The full Linux path of a test library; these have to lie beside the test program.
std::string TestLibrary(const std::string& name) {
    return platform::ProgramFolder() + "/" + name + ".so";
}

// A Linux path in handheld form, as UTF-8.
std::string Handheld(const std::string& linuxPath) {
    return platform::Utf16ToUtf8(platform::ToHandheldPath(linuxPath).c_str());
}

// Null asks for the program itself. The returned length leaves out the terminator, so it equals
// wcslen.
std::string FileName(HMODULE module) {
    WCHAR buffer[1025];
    DWORD length = GetModuleFileNameW(module, buffer, 1025);
    EXPECT_EQ(length, wcslen(buffer));
    return platform::Utf16ToUtf8(buffer);
}

TEST(Modules, BareNameFromTheProgramFolderWithDllMainOnce) {
    HMODULE plugin = LoadLibraryW(u"kfiles_plugin");
    ASSERT_NE(plugin, nullptr);
    auto attachCount = Export<IntFunction>(plugin, u"AttachCount");
    auto attached = Export<ModuleFunction>(plugin, u"AttachedModule");
    ASSERT_NE(attachCount, nullptr);
    ASSERT_NE(attached, nullptr);
    // DllMain must already have run when LoadLibraryW returns, and with this same handle.
    EXPECT_EQ(attached(), plugin);
    EXPECT_EQ(attachCount(), 1);

    // Loaded again, by another spelling of the same file: same handle, no new attach.
    EXPECT_EQ(LoadLibraryW(u"kfiles_plugin.so"), plugin);
    // Relative paths start at the program's folder, which is named "bin", so going up and back in
    // reaches the same file.
    EXPECT_EQ(LoadLibraryW(u"..\\bin\\kfiles_plugin"), plugin);
    EXPECT_EQ(LoadLibraryW(platform::ToHandheldPath(TestLibrary("kfiles_plugin")).c_str()), plugin);
    EXPECT_EQ(attachCount(), 1);

    EXPECT_EQ(GetModuleHandleW(u"kfiles_plugin"), plugin);
    // Module names are compared without regard to case.
    EXPECT_EQ(GetModuleHandleW(u"KFILES_PLUGIN.so"), plugin);
    EXPECT_EQ(FileName(plugin), Handheld(TestLibrary("kfiles_plugin")));
}

TEST(Modules, ExportsAreTheModulesOwn) {
    HMODULE plain = LoadLibraryW(u"kfiles_plain");
    ASSERT_NE(plain, nullptr);
    auto answer = Export<IntFunction>(plain, u"PlainAnswer");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);

    // The plug-in it links is loaded but its exports stay the plug-in's.
    SetLastError(0);
    // A plain dlsym on the library would also search the libraries it links and find AttachCount
    // there, so such a result has to be turned down.
    EXPECT_EQ(GetProcAddressW(plain, u"AttachCount"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));
    EXPECT_EQ(GetProcAddressW(plain, u"Create"), nullptr);
    EXPECT_EQ(GetProcAddressW(plain, u"DllMain"), nullptr);
    auto attachCount = Export<IntFunction>(plain, u"PluginAttachCount");
    ASSERT_NE(attachCount, nullptr);
    // Both 0 and 1 are fine, because the plug-in may or may not have been attached by an earlier
    // test; a second attach would break the bound.
    EXPECT_LE(attachCount(), 1);
}

TEST(Modules, NeverFromTheCurrentDirectory) {
    TempDir cwd;
    // The copy's name exists only in the temporary folder, so a bare name could find it only
    // through the current directory.
    std::filesystem::copy_file(TestLibrary("kfiles_plugin"), cwd.file("kfiles_cwdonly.so"));
    std::string previous = std::filesystem::current_path();
    ASSERT_EQ(chdir(cwd.path().c_str()), 0);
    HMODULE bare = LoadLibraryW(u"kfiles_cwdonly");
    // Saved at once, before the next load can replace it.
    DWORD error = GetLastError();
    HMODULE dotted = LoadLibraryW(u".\\kfiles_cwdonly.so");
    // The directory is put back before the results are checked, so a failed check cannot leave
    // later tests in the temporary folder.
    ASSERT_EQ(chdir(previous.c_str()), 0);
    EXPECT_EQ(bare, nullptr);
    EXPECT_EQ(error, DWORD(ERROR_MOD_NOT_FOUND));
    EXPECT_EQ(dotted, nullptr);

    // The same file by its full path loads.
    HMODULE full = LoadLibraryW(cwd.handheld("kfiles_cwdonly.so").c_str());
    ASSERT_NE(full, nullptr);
    EXPECT_NE(Export<IntFunction>(full, u"AttachCount"), nullptr);

    // Freed for good: the handle stays a known record but answers nothing.
    EXPECT_TRUE(FreeLibrary(full));
    EXPECT_EQ(Export<IntFunction>(full, u"AttachCount"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    // The one load was matched by the first free, so nothing is left to release.
    EXPECT_FALSE(FreeLibrary(full));
    EXPECT_FALSE(FreeLibrary(nullptr));
}

TEST(Modules, FailuresAndTheProgram) {
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(u"kfiles_no_such_library"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
    EXPECT_EQ(GetModuleHandleW(u"kfiles_no_such_library"), nullptr);
    // Its address is a valid pointer but no module, so the handle has to be looked up among the
    // known modules.
    int notAModule = 0;
    EXPECT_EQ(GetProcAddressW(reinterpret_cast<HMODULE>(&notAModule), u"x"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));

    HMODULE program = GetModuleHandleW(nullptr);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(FileName(nullptr), Handheld(platform::ProgramPath()));
    EXPECT_EQ(FileName(program), FileName(nullptr));
    // The handheld form separates with backslashes, so no slash may be left over.
    EXPECT_EQ(FileName(nullptr).find('/'), std::string::npos);

    WCHAR small[5];
    // Room for 5 holds 4 characters and the terminator; the name is cut, still terminated, and the
    // error tells of the cut.
    EXPECT_EQ(GetModuleFileNameW(nullptr, small, 5), 4u);
    EXPECT_EQ(small[4], 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
}

} // namespace
