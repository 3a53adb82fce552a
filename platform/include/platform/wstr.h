// 16-bit (UTF-16) string functions of the handheld API, for WCHAR texts.
// They mirror the C library's wide functions; case-insensitive comparisons
// fold ASCII and Latin-1 letters.
#pragma once

#include <cstdarg>
// The C library's wide functions first: <cwchar> and <string> name
// std::wcslen, std::wcstol ... by address, which must not see the WCHAR
// overloads below.
#include <cwchar>
#include <string>

#include "platform/types.h"

size_t wcslen(const WCHAR* s);
WCHAR* wcscpy(WCHAR* dst, const WCHAR* src);
WCHAR* wcsncpy(WCHAR* dst, const WCHAR* src, size_t n);
WCHAR* wcscat(WCHAR* dst, const WCHAR* src);
WCHAR* wcsncat(WCHAR* dst, const WCHAR* src, size_t n);
int wcscmp(const WCHAR* a, const WCHAR* b);
int wcsncmp(const WCHAR* a, const WCHAR* b, size_t n);
int _wcsicmp(const WCHAR* a, const WCHAR* b);
int _wcsnicmp(const WCHAR* a, const WCHAR* b, size_t n);
const WCHAR* wcschr(const WCHAR* s, WCHAR c);
WCHAR* wcschr(WCHAR* s, WCHAR c);
const WCHAR* wcsrchr(const WCHAR* s, WCHAR c);
WCHAR* wcsrchr(WCHAR* s, WCHAR c);
const WCHAR* wcsstr(const WCHAR* s, const WCHAR* find);
WCHAR* wcsstr(WCHAR* s, const WCHAR* find);
size_t wcscspn(const WCHAR* s, const WCHAR* reject);
size_t wcsspn(const WCHAR* s, const WCHAR* accept);
long wcstol(const WCHAR* s, WCHAR** end, int base);
unsigned long wcstoul(const WCHAR* s, WCHAR** end, int base);
int _wtoi(const WCHAR* s);
WCHAR towlower(WCHAR c);
WCHAR towupper(WCHAR c);

int lstrlenW(LPCWSTR s);
LPWSTR lstrcpyW(LPWSTR dst, LPCWSTR src);
LPWSTR lstrcpynW(LPWSTR dst, LPCWSTR src, int n);
LPWSTR lstrcatW(LPWSTR dst, LPCWSTR src);
int lstrcmpW(LPCWSTR a, LPCWSTR b);
int lstrcmpiW(LPCWSTR a, LPCWSTR b);

// Formatting. Conversions: %s (wide text; %hs narrow), %c (wide char),
// %d %i %u %x %X %ld %lu %lx %p %%, with the '-' and '0' flags, a width and,
// for texts, a precision. wsprintfW and wvsprintfW write at most 1024
// characters including the terminator, as the classic calls do; the counted
// forms never write past `count` characters and always terminate.
int wsprintfW(LPWSTR buffer, LPCWSTR format, ...);
int wvsprintfW(LPWSTR buffer, LPCWSTR format, va_list args);
int swprintf(WCHAR* buffer, const WCHAR* format, ...);
int swprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...);
int _vsnwprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list args);

// The character after the one `text` points at, a character being what a
// reader sees as one: a surrogate pair, and a letter with the combining
// marks, joiners and variation selectors that belong to it. `text` itself
// at the terminator. Texts cut at these points never split a character.
LPWSTR CharNextW(LPCWSTR text);
