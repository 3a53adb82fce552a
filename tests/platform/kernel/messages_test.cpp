// Error texts, local memory and debug output.
#include <gtest/gtest.h>

#include <platform/kernel.h>

#include "kernel/internal.h"

namespace {

// Checks the system's error texts, local memory and debug output as a caller meets them.
// FormatMessageW is tried in both its modes: allocating a buffer that the caller frees with
// LocalFree, and filling a buffer of the caller's. The debug output test changes an environment
// variable of the whole process and unsets it at the end.
TEST(Messages, SystemTextsInAnAllocatedBuffer) {
    for (DWORD code :
         {ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED,
          ERROR_INVALID_HANDLE, ERROR_NO_MORE_FILES, ERROR_MOD_NOT_FOUND, ERROR_PROC_NOT_FOUND,
          ERROR_MORE_DATA, ERROR_CANTWRITE, ERROR_TIMEOUT}) {
        LPWSTR text = nullptr;
        // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is really the address of a
        // pointer that receives the new buffer, hence the cast; the size of 0 asks for no minimum.
        DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                          FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, code, LANG_USER_DEFAULT,
                                      reinterpret_cast<LPWSTR>(&text), 0, nullptr);
        ASSERT_NE(text, nullptr) << code;
        // More than the closing line break alone; the length leaves out the terminator, as wcslen
        // does.
        EXPECT_GT(length, 2u);
        EXPECT_EQ(length, wcslen(text));
        std::string line = platform::Utf16ToUtf8(text);
        EXPECT_EQ(line.substr(line.size() - 3), ".\r\n") << line;
        EXPECT_EQ(LocalFree(text), nullptr);
    }
    LPWSTR text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr,
                   ERROR_FILE_NOT_FOUND, LANG_USER_DEFAULT, reinterpret_cast<LPWSTR>(&text), 0,
                   nullptr);
    EXPECT_EQ(platform::Utf16ToUtf8(text), "The system cannot find the file specified.\r\n");
    LocalFree(text);
}

TEST(Messages, CallersBufferAndUnknownCodes) {
    WCHAR buffer[100];
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, 0,
                                  buffer, 100, nullptr);
    EXPECT_EQ(platform::Utf16ToUtf8(buffer), "Access is denied.\r\n");
    // "Access is denied." has 17 characters, and the carriage return and line feed make 19.
    EXPECT_EQ(length, 19u);
    // 19 characters need room for 20 with the terminator, so a buffer of 19 is refused and not
    // filled with a cut text.
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, 0, buffer,
                             19, nullptr),
              0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    // FORMAT_MESSAGE_MAX_WIDTH_MASK drops the line break at the end.
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_MAX_WIDTH_MASK, nullptr,
                   ERROR_ACCESS_DENIED, 0, buffer, 100, nullptr);
    EXPECT_EQ(platform::Utf16ToUtf8(buffer), "Access is denied.");

    // A recognisable non-null value, so the check below can tell an untouched pointer from one set
    // to null.
    LPWSTR text = reinterpret_cast<LPWSTR>(0x1);
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr,
                             77777, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr),
              0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_FOUND));
    EXPECT_EQ(text, reinterpret_cast<LPWSTR>(0x1)); // nothing allocated
}

TEST(Messages, LocalMemory) {
    auto* zeroed = static_cast<BYTE*>(LocalAlloc(LPTR, 64));
    ASSERT_NE(zeroed, nullptr);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(zeroed[i], 0);
    EXPECT_EQ(LocalFree(zeroed), nullptr);
    // Freeing null is allowed and returns null, the same as a successful free.
    EXPECT_EQ(LocalFree(nullptr), nullptr);
}

TEST(Messages, DebugOutputOnlyWhenAskedFor) {
    unsetenv("VANTOR_DEBUG");
    testing::internal::CaptureStderr();
    OutputDebugStringW(u"hidden\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The call above ran with the variable unset, so the setting must not be remembered from the
    // first use.
    setenv("VANTOR_DEBUG", "1", 1);
    testing::internal::CaptureStderr();
    OutputDebugStringW(u"CNbString::ToSystemTime() Failed - caff\u00e8\n");
    // Null adds nothing to the output and must not crash.
    OutputDebugStringW(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "CNbString::ToSystemTime() Failed - caff\xc3\xa8\n");
    unsetenv("VANTOR_DEBUG");
}

} // namespace
