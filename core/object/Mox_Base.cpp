#include "Mox_Base.h"

#include <cstring>

#include <platform/kernel.h>

HINSTANCE Mox_Base::TIV_hInstance = nullptr;
WCHAR Mox_Base::VantorPath[1025] = {};
MoxS_Vantor_Configuration Mox_Base::VantorCfg = {};
Mox_Base* Mox_Base::eSounds = nullptr;

namespace {

void CopyText(char (&field)[51], const char* text) {
    std::memset(field, 0, sizeof field);
    if (text)
        std::strncpy(field, text, sizeof field - 1);
}

// Clears `size` bytes of `destination`, then copies `source` into it up to
// its terminator, one converted character at a time; the count copied.
template <typename To, typename From, typename Convert>
int CopyCharacters(To* destination, const From* source, int size, Convert convert) {
    if (!destination)
        return 0;
    std::memset(destination, 0, size > 0 ? size_t(size) : 0);
    int count = 0;
    for (; source && source[count]; ++count)
        destination[count] = convert(source[count]);
    destination[count] = 0;
    return count;
}

} // namespace

Mox_Base::Mox_Base(Mox_Base* parent) : m_pParent(parent), m_lKind(MOX_KIND_FRAMEWORK) {
    CopyText(m_szVersion, "4.0.4.5-0");
    CopyText(m_szName, "Mox_Base");
}

Mox_Base::Mox_Base(const Mox_Base& other) = default;

Mox_Base& Mox_Base::operator=(const Mox_Base& other) = default;

Mox_Base::~Mox_Base() = default;

void Mox_Base::SetIdentity(const char* name, const char* version, long kind) {
    CopyText(m_szName, name);
    CopyText(m_szVersion, version);
    m_lKind = kind;
}

void Mox_Base::Event(long, void*, Mox_Base*) {
}

long Mox_Base::Setup(long, void*) {
    return 1;
}

long Mox_Base::Init(long, void*) {
    return 1;
}

long Mox_Base::cmd(long code, void*) {
    if (code == 3 && m_pParent)
        m_pParent->cmd(3, this);
    return 1;
}

void* Mox_Base::Features(long code, void*) {
    switch (code) {
    case 1:
        return m_szName;
    case 6:
        return m_szVersion;
    case 8:
        return reinterpret_cast<void*>(m_lKind);
    default:
        return nullptr;
    }
}

const char* Mox_Base::GetName() {
    return static_cast<const char*>(Features(1, nullptr));
}

const char* Mox_Base::GetVersion() {
    return static_cast<const char*>(Features(6, nullptr));
}

long Mox_Base::GetKind() {
    return m_lKind;
}

char* Mox_Base::GetPath(char* buffer, const char* file) {
    if (!buffer)
        return nullptr;
    size_t length = 0;
    for (; VantorPath[length]; ++length)
        buffer[length] = static_cast<char>(VantorPath[length] & 0xFF);
    buffer[length] = 0;
    if (file) {
        buffer[length++] = '\\';
        std::strcpy(buffer + length, file);
    }
    return buffer;
}

WCHAR* Mox_Base::GetPath(WCHAR* buffer, const WCHAR* file) {
    if (!buffer)
        return nullptr;
    wcscpy(buffer, VantorPath);
    if (file) {
        wcscat(buffer, u"\\");
        wcscat(buffer, file);
    }
    return buffer;
}

int CharToTChar(WCHAR* destination, const char* source, int size) {
    return CopyCharacters(destination, source, size,
                          [](char c) { return WCHAR(static_cast<unsigned char>(c)); });
}

int TCharToChar(char* destination, const WCHAR* source, int size) {
    return CopyCharacters(destination, source, size,
                          [](WCHAR c) { return static_cast<char>(c & 0xFF); });
}
