#include "CNbString.h"

#include <algorithm>
#include <cstdarg>
#include <string>

#include <platform/kernel.h>

namespace {

constexpr WCHAR Space = u' ';
constexpr WCHAR Quote = u'"';
constexpr const WCHAR* EncodedQuote = u"%22";
constexpr const WCHAR* HexDigits = u"0123456789ABCDEF";
constexpr unsigned long FormatLimit = 2048;

int HexValue(WCHAR digit) {
    if (digit >= u'0' && digit <= u'9')
        return digit - u'0';
    if (digit >= u'A' && digit <= u'F')
        return digit - u'A' + 10;
    return 0;
}

const WCHAR* DateFailureLine(HRESULT status) {
    switch (status) {
    case DISP_E_TYPEMISMATCH:
        return u"CNbString::ToSystemTime() Failed - Type Mismatch\n";
    case DISP_E_OVERFLOW:
        return u"CNbString::ToSystemTime() Failed - Overflow\n";
    default:
        return u"CNbString::ToSystemTime() Failed\n";
    }
}

} // namespace

CNbString::CNbString(const WCHAR* text) : m_pBuffer(nullptr), m_nLength(0), m_nCapacity(0) {
    *this = text;
}

CNbString::CNbString(const CNbString& other) : m_pBuffer(nullptr), m_nLength(0), m_nCapacity(0) {
    *this = other;
}

CNbString::~CNbString() {
    delete[] m_pBuffer;
}

void CNbString::Release() {
    delete[] m_pBuffer;
    m_pBuffer = nullptr;
    m_nLength = 0;
    m_nCapacity = 0;
}

bool CNbString::Owns(const WCHAR* text) const {
    return m_pBuffer && text >= m_pBuffer && text < m_pBuffer + m_nCapacity;
}

int CNbString::SetMinBufferSize(unsigned long n) {
    if (m_nCapacity >= n + 1)
        return 1;
    unsigned long capacity = n + 16;
    WCHAR* buffer = new WCHAR[capacity]();
    if (m_pBuffer)
        std::copy(m_pBuffer, m_pBuffer + m_nCapacity, buffer);
    delete[] m_pBuffer;
    m_pBuffer = buffer;
    m_nCapacity = capacity;
    return 1;
}

// A text inside this string's own buffer stays valid: the buffer only grows
// when the text needs more room than it already has.
CNbString& CNbString::operator=(const WCHAR* text) {
    if (!text) {
        Release();
        return *this;
    }
    unsigned long length = wcslen(text);
    SetMinBufferSize(length);
    std::char_traits<WCHAR>::move(m_pBuffer, text, length);
    m_pBuffer[length] = 0;
    m_nLength = length;
    return *this;
}

CNbString& CNbString::operator=(const CNbString& other) {
    return *this = other.m_pBuffer ? static_cast<const WCHAR*>(other.m_pBuffer) : u"";
}

CNbString::operator const WCHAR*() const {
    return m_pBuffer;
}

unsigned long CNbString::GetLength() const {
    return m_nLength;
}

WCHAR CNbString::GetAt(long index) const {
    if (index < 0 || static_cast<unsigned long>(index) >= m_nLength)
        return 0;
    return m_pBuffer[index];
}

WCHAR* CNbString::GetBuffer(unsigned long n) {
    SetMinBufferSize(n + 1);
    return m_pBuffer;
}

unsigned long CNbString::ReleaseBuffer(long n) {
    if (!m_pBuffer || m_nCapacity == 0)
        return 0;
    unsigned long last = m_nCapacity - 1;
    if (n < 0)
        m_nLength = std::find(m_pBuffer, m_pBuffer + last, u'\0') - m_pBuffer;
    else
        m_nLength = std::min(static_cast<unsigned long>(n), last);
    m_pBuffer[m_nLength] = 0;
    return m_nLength;
}

int CNbString::Format(const WCHAR* format, ...) {
    if (!format) {
        *this = u"";
        return 0;
    }
    // Formatted aside first: an argument may be this string's own text,
    // which growing the buffer would release.
    WCHAR text[FormatLimit + 1];
    va_list args;
    va_start(args, format);
    _vsnwprintf(text, FormatLimit + 1, format, args);
    va_end(args);
    std::copy_n(text, FormatLimit + 1, GetBuffer(FormatLimit));
    return static_cast<int>(ReleaseBuffer(-1));
}

const WCHAR* CNbString::operator+=(const WCHAR* text) {
    if (!text)
        return m_pBuffer;
    if (!m_pBuffer) {
        *this = text;
        return m_pBuffer;
    }
    // Appending the string to itself: keep a copy, the buffer may move.
    std::u16string own;
    if (Owns(text)) {
        own = text;
        text = own.c_str();
    }
    unsigned long length = wcslen(text);
    SetMinBufferSize(m_nLength + length);
    std::copy_n(text, length, m_pBuffer + m_nLength);
    m_nLength += length;
    m_pBuffer[m_nLength] = 0;
    return m_pBuffer;
}

const WCHAR* CNbString::operator+=(WCHAR ch) {
    SetMinBufferSize(m_nLength + 2);
    m_pBuffer[m_nLength] = ch;
    m_pBuffer[m_nLength + 1] = 0;
    ++m_nLength;
    return m_pBuffer;
}

CNbString CNbString::operator+(const WCHAR* text) const {
    CNbString result(*this);
    result += text;
    return result;
}

bool CNbString::operator==(const WCHAR* text) const {
    if (!m_pBuffer)
        return !text || !text[0];
    return _wcsicmp(m_pBuffer, text ? text : u"") == 0;
}

bool CNbString::operator==(const CNbString& other) const {
    if (!m_pBuffer)
        return other.m_nLength == 0;
    if (!other.m_pBuffer)
        return false;
    return _wcsicmp(m_pBuffer, other.m_pBuffer) == 0;
}

bool CNbString::operator!=(const WCHAR* text) const {
    return !(*this == text);
}

bool CNbString::operator!=(const CNbString& other) const {
    return !(*this == other);
}

int CNbString::CompareNoCase(const WCHAR* text) const {
    if (!m_pBuffer)
        return text ? -1 : 0;
    if (!text)
        return 1;
    return _wcsicmp(m_pBuffer, text);
}

// `count` characters from `start`; the caller keeps both inside the string.
CNbString CNbString::Span(unsigned long start, unsigned long count) const {
    CNbString result;
    if (count == 0)
        return result;
    std::copy_n(m_pBuffer + start, count, result.GetBuffer(count));
    result.ReleaseBuffer(static_cast<long>(count));
    return result;
}

CNbString CNbString::Left(long n) const {
    if (n < 0)
        return CNbString();
    if (static_cast<unsigned long>(n) >= m_nLength)
        return *this;
    return Span(0, static_cast<unsigned long>(n));
}

CNbString CNbString::Mid(long start, long n) const {
    start = std::max(start, 0L);
    unsigned long from = static_cast<unsigned long>(start);
    if (from > m_nLength || n < -1)
        return CNbString();
    if (n == -1 || from + static_cast<unsigned long>(n) > m_nLength)
        return Span(from, m_nLength - from);
    return Span(from, static_cast<unsigned long>(n));
}

CNbString CNbString::Right(long n) const {
    long length = static_cast<long>(m_nLength);
    if (length < n)
        return *this;
    return Mid(length - n, -1);
}

long CNbString::Find(const WCHAR* text, long start) const {
    start = std::max(start, 0L);
    if (!m_pBuffer || !text || static_cast<unsigned long>(start) > m_nLength)
        return -1;
    const WCHAR* found = wcsstr(m_pBuffer + start, text);
    return found ? static_cast<long>(found - m_pBuffer) : -1;
}

long CNbString::Find(WCHAR ch, long start) const {
    const WCHAR text[2] = {ch, 0};
    return Find(text, start);
}

long CNbString::ReverseFind(const WCHAR* text) const {
    long last = -1;
    for (long found = Find(text, 0); found != -1; found = Find(text, found + 1))
        last = found;
    return last;
}

long CNbString::FindOneOf(const WCHAR* characters) const {
    if (!m_pBuffer || m_nCapacity == 0 || !characters)
        return -1;
    size_t position = wcscspn(m_pBuffer, characters);
    return m_pBuffer[position] ? static_cast<long>(position) : -1;
}

const CNbString& CNbString::TrimLeft() {
    unsigned long spaces = 0;
    while (spaces < m_nLength && m_pBuffer[spaces] == Space)
        ++spaces;
    if (spaces > 0) {
        std::copy(m_pBuffer + spaces, m_pBuffer + m_nLength + 1, m_pBuffer);
        m_nLength -= spaces;
    }
    return *this;
}

const CNbString& CNbString::TrimRight() {
    while (m_nLength > 0 && m_pBuffer[m_nLength - 1] == Space)
        m_pBuffer[--m_nLength] = 0;
    return *this;
}

void CNbString::MakeUpper() {
    for (unsigned long i = 0; i < m_nLength; ++i) {
        if (m_pBuffer[i] >= u'a' && m_pBuffer[i] <= u'z')
            m_pBuffer[i] = static_cast<WCHAR>(m_pBuffer[i] - (u'a' - u'A'));
    }
}

// The search resumes one character after the start of the last replacement.
// A replacement that contains the searched text is refused, which keeps the
// loop finite.
unsigned long CNbString::Replace(const WCHAR* oldText, const WCHAR* newText) {
    if (!oldText)
        return 0;
    CNbString replacement(newText ? newText : u"");
    if (wcsstr(static_cast<const WCHAR*>(replacement), oldText))
        return 0;
    CNbString searched(oldText);
    long oldLength = static_cast<long>(searched.GetLength());
    unsigned long count = 0;
    for (long position = Find(searched, 0); position != -1;
         position = Find(searched, position + 1)) {
        CNbString tail = Mid(position + oldLength, -1);
        *this = Left(position) + replacement + tail;
        ++count;
    }
    return count;
}

CNbString CNbString::AddQuotes(const WCHAR* text) {
    CNbString result(u"\"");
    for (const WCHAR* c = text ? text : u""; *c; ++c) {
        if (*c == Quote)
            result += EncodedQuote;
        else
            result += *c;
    }
    result += Quote;
    return result;
}

CNbString CNbString::RemoveQuotes(const WCHAR* text) {
    CNbString result(text ? text : u"");
    unsigned long length = result.GetLength();
    if (length < 2)
        return result;
    if (result.GetAt(0) == Quote && result.GetAt(static_cast<long>(length) - 1) == Quote)
        result = result.Mid(1, static_cast<long>(length) - 2);
    result.Replace(EncodedQuote, u"\"");
    return result;
}

CNbString CNbString::EncodeHex(const WCHAR* text) {
    CNbString result;
    for (const WCHAR* c = text ? text : u""; *c; ++c) {
        result += HexDigits[(*c >> 4) & 0xF];
        result += HexDigits[*c & 0xF];
    }
    return result;
}

CNbString CNbString::DecodeHex(const WCHAR* text) {
    CNbString digits(text ? text : u"");
    digits.MakeUpper();
    CNbString result;
    unsigned long length = digits.GetLength();
    if (length % 2 != 0)
        return result;
    for (unsigned long i = 0; i < length; i += 2) {
        int high = HexValue(digits.GetAt(static_cast<long>(i)));
        int low = HexValue(digits.GetAt(static_cast<long>(i + 1)));
        result += static_cast<WCHAR>(high * 16 + low);
    }
    return result;
}

CNbString CNbString::DescribeErrorMessage(unsigned long) {
    DWORD error = GetLastError();
    LPWSTR text = nullptr;
    DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, error,
                       LANG_USER_DEFAULT, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    CNbString result;
    if (length > 0 && text)
        result = text;
    if (text)
        LocalFree(text);
    return result;
}

int CNbString::ToSystemTime(SYSTEMTIME& time, unsigned long flags) {
    DATE date = 0;
    HRESULT status = VarDateFromStr(m_pBuffer ? m_pBuffer : u"", LOCALE_USER_DEFAULT, flags, &date);
    SYSTEMTIME converted{};
    if (SUCCEEDED(status) && VariantTimeToSystemTime(date, &converted)) {
        time = converted;
        return 1;
    }
    OutputDebugStringW(DateFailureLine(status));
    return 0;
}

int CNbString::ParseSystemTime(SYSTEMTIME& time, unsigned long flags) {
    DATE date = 0;
    if (!SystemTimeToVariantTime(&time, &date))
        return 0;
    BSTR text = nullptr;
    HRESULT status = VarBstrFromDate(date, LOCALE_USER_DEFAULT, flags, &text);
    int converted = SUCCEEDED(status) && text ? 1 : 0;
    if (converted)
        *this = text;
    if (text)
        SysFreeString(text);
    return converted;
}
