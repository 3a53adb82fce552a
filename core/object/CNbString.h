// A growable string of 16-bit characters. Operations on a string without a
// buffer behave as on an empty string; comparisons ignore case.
#pragma once

#include <platform/types.h>

class CNbString {
public:
    CNbString(const WCHAR* text = u"");
    CNbString(const CNbString& other);
    virtual ~CNbString();

    CNbString& operator=(const WCHAR* text);
    CNbString& operator=(const CNbString& other);
    operator const WCHAR*() const;

    unsigned long GetLength() const;
    WCHAR GetAt(long index) const;
    // Room for at least n + 1 characters and a terminator.
    WCHAR* GetBuffer(unsigned long n);
    // After direct writes: n = -1 takes the length up to the first terminator.
    unsigned long ReleaseBuffer(long n = -1);
    // The result is cut at 2048 characters.
    int Format(const WCHAR* format, ...);

    const WCHAR* operator+=(const WCHAR* text);
    const WCHAR* operator+=(WCHAR ch);
    CNbString operator+(const WCHAR* text) const;

    bool operator==(const WCHAR* text) const;
    bool operator==(const CNbString& other) const;
    bool operator!=(const WCHAR* text) const;
    bool operator!=(const CNbString& other) const;
    int CompareNoCase(const WCHAR* text) const;

    CNbString Left(long n) const;
    CNbString Mid(long start, long n = -1) const;
    CNbString Right(long n) const;

    long Find(const WCHAR* text, long start = 0) const;
    long Find(WCHAR ch, long start = 0) const;
    long ReverseFind(const WCHAR* text) const;
    long FindOneOf(const WCHAR* characters) const;

    const CNbString& TrimLeft();
    const CNbString& TrimRight();
    void MakeUpper();
    unsigned long Replace(const WCHAR* oldText, const WCHAR* newText);

    static CNbString AddQuotes(const WCHAR* text);
    static CNbString RemoveQuotes(const WCHAR* text);
    static CNbString EncodeHex(const WCHAR* text);
    static CNbString DecodeHex(const WCHAR* text);
    // The system's text for the calling thread's last error; the argument is unused.
    static CNbString DescribeErrorMessage(unsigned long unused);

    // Parses the string as a date and time.
    int ToSystemTime(SYSTEMTIME& time, unsigned long flags);
    // Despite its name: the string becomes the text of `time`.
    int ParseSystemTime(SYSTEMTIME& time, unsigned long flags);

protected:
    int SetMinBufferSize(unsigned long n);

    WCHAR* m_pBuffer;
    unsigned long m_nLength;
    unsigned long m_nCapacity;

private:
    void Release();
    bool Owns(const WCHAR* text) const;
    CNbString Span(unsigned long start, unsigned long count) const;
};
