// Error texts, local memory and debug output.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kernel/internal.h"

namespace {

// Turns error codes into fixed sentences, hands out local memory and prints debug text.
// FormatMessageW finds the sentence with FindErrorText, lets MessageLine add the line end, then
// copies it into the caller's buffer or into a block from LocalAlloc, which the caller gives back
// through LocalFree. Failures show as a zero length or a null pointer, with the reason left
// through SetLastError.
struct ErrorText {
    DWORD code;
    const char16_t* text;
};

// One line each, in the classic form: a sentence and a line end.
constexpr ErrorText kErrorTexts[] = {
    {ERROR_SUCCESS, u"The operation completed successfully."},
    {ERROR_INVALID_FUNCTION, u"Incorrect function."},
    {ERROR_FILE_NOT_FOUND, u"The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, u"The system cannot find the path specified."},
    {ERROR_TOO_MANY_OPEN_FILES, u"The system cannot open the file: too many files are open."},
    {ERROR_ACCESS_DENIED, u"Access is denied."},
    {ERROR_INVALID_HANDLE, u"The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, u"Not enough memory is available to process this command."},
    {ERROR_INVALID_DATA, u"The data is invalid."},
    {ERROR_OUTOFMEMORY, u"Not enough memory is available to complete this operation."},
    {ERROR_NO_MORE_FILES, u"There are no more files."},
    {ERROR_WRITE_FAULT, u"The system cannot write to the specified device."},
    {ERROR_READ_FAULT, u"The system cannot read from the specified device."},
    {ERROR_SHARING_VIOLATION,
     u"The process cannot access the file because another process is using it."},
    {ERROR_HANDLE_EOF, u"Reached the end of the file."},
    {ERROR_NOT_SUPPORTED, u"The request is not supported."},
    {ERROR_FILE_EXISTS, u"The file exists."},
    {ERROR_INVALID_PARAMETER, u"The parameter is incorrect."},
    {ERROR_BROKEN_PIPE, u"The pipe has been ended."},
    {ERROR_DISK_FULL, u"There is not enough space on the disk."},
    {ERROR_INSUFFICIENT_BUFFER, u"The data area passed to a system call is too small."},
    {ERROR_INVALID_NAME, u"The file name, folder name or volume label syntax is incorrect."},
    {ERROR_MOD_NOT_FOUND, u"The specified module could not be found."},
    {ERROR_PROC_NOT_FOUND, u"The specified procedure could not be found."},
    {ERROR_DIR_NOT_EMPTY, u"The folder is not empty."},
    {ERROR_BAD_PATHNAME, u"The specified path is invalid."},
    {ERROR_ALREADY_EXISTS, u"Cannot create a file when that file already exists."},
    {ERROR_ENVVAR_NOT_FOUND, u"The system could not find the environment option that was entered."},
    {ERROR_MORE_DATA, u"More data is available."},
    {ERROR_NO_MORE_ITEMS, u"No more data is available."},
    {ERROR_INVALID_FLAGS, u"Invalid flags."},
    {ERROR_BADDB, u"The configuration registry database is corrupt."},
    {ERROR_BADKEY, u"The configuration registry key is invalid."},
    {ERROR_CANTOPEN, u"The configuration registry key could not be opened."},
    {ERROR_CANTREAD, u"The configuration registry key could not be read."},
    {ERROR_CANTWRITE, u"The configuration registry key could not be written."},
    {ERROR_KEY_DELETED,
     u"Illegal operation attempted on a registry key that has been marked for deletion."},
    {ERROR_NOT_FOUND, u"Element not found."},
    {ERROR_TIMEOUT, u"This operation returned because the timeout period expired."},
};

// A linear scan where the first match wins. Null means the table has no text for the code;
// FormatMessageW answers that with ERROR_NOT_FOUND.
const char16_t* FindErrorText(DWORD code) {
    for (const ErrorText& entry : kErrorTexts) {
        if (entry.code == code)
            return entry.text;
    }
    return nullptr;
}

// The text as FormatMessageW returns it: with a line end unless the caller
// asked for no line breaks (the maximum-width mask set to its maximum).
std::u16string MessageLine(const char16_t* text, DWORD flags) {
    std::u16string line = text;
    // The mask covers several bits, so the whole field is compared: a smaller width such as 0x50
    // still gets the line end.
    if ((flags & FORMAT_MESSAGE_MAX_WIDTH_MASK) != FORMAT_MESSAGE_MAX_WIDTH_MASK)
        line += u"\r\n";
    return line;
}

} // namespace

DWORD FormatMessageW(DWORD flags, LPCVOID, DWORD messageId, DWORD, LPWSTR buffer, DWORD size,
                     va_list*) {
    // Texts come from the table alone, so source, language and arguments are ignored. A null
    // buffer is refused in the allocating mode too, because the new pointer is written through it.
    if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || !buffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const char16_t* text = FindErrorText(messageId);
    if (!text) {
        SetLastError(ERROR_NOT_FOUND);
        return 0;
    }
    std::u16string line = MessageLine(text, flags);
    // Counts the line end but not the terminator: "Access is denied." has 17 characters, 19 with
    // its line end, and so needs a buffer of 20.
    DWORD length = DWORD(line.size());
    WCHAR* target = buffer;
    if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        // In this mode `buffer` is really the address of the caller's LPWSTR, and `size` is not
        // looked at.
        auto* allocated = static_cast<WCHAR*>(LocalAlloc(LMEM_FIXED, (length + 1) * sizeof(WCHAR)));
        if (!allocated) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        *reinterpret_cast<LPWSTR*>(buffer) = allocated;
        target = allocated;
    } else if (size < length + 1) {
        // A short buffer is left untouched rather than filled with a cut text.
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    line.copy(target, length);
    // u16string::copy writes no terminator, so it is added here.
    target[length] = 0;
    return length;
}

// LMEM_ZEROINIT is the one flag that has an effect; without it the bytes start out undefined. The
// plain malloc pointer serves as the handle, which is why LocalFree can pass it to free.
HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) {
    // Never a null result for a zero-byte request: it is a valid allocation.
    void* memory =
        (flags & LMEM_ZEROINIT) ? calloc(1, bytes ? bytes : 1) : malloc(bytes ? bytes : 1);
    if (!memory)
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return memory;
}

// Null is accepted, as free ignores it. The null result means success.
HLOCAL LocalFree(HLOCAL memory) {
    free(memory);
    return nullptr;
}

void OutputDebugStringW(LPCWSTR text) {
    const char* debug = getenv("VANTOR_DEBUG");
    // An empty VANTOR_DEBUG counts as off, the same as an unset one.
    if (!text || !debug || !*debug)
        return;
    std::string line = platform::Utf16ToUtf8(text);
    fputs(line.c_str(), stderr);
    fflush(stderr);
}
