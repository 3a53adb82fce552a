// The root of every object of the system: a name, a version text, a kind and
// a parent, and five operations whose first argument is a numeric code.
#pragma once

#include <platform/types.h>

#include "MoxS_Vantor_Configuration.h"

// Kinds, as the launcher and the list screens read them.
enum Mox_Kind : long {
    MOX_KIND_FRAMEWORK = 0,
    MOX_KIND_APPLICATION = 1,
    MOX_KIND_DRIVER = 4,
    MOX_KIND_DEVICE = 5,
    MOX_KIND_PHONE = 6,
    MOX_KIND_SERVICE = 7,
    MOX_KIND_ARCHIVE = 8,
};

class Mox_Base {
public:
    explicit Mox_Base(Mox_Base* parent);
    Mox_Base(const Mox_Base& other);
    Mox_Base& operator=(const Mox_Base& other);

    // Virtual operations, in slot order.
    virtual void Event(long code, void* data, Mox_Base* sender);
    virtual ~Mox_Base();
    virtual long Setup(long code, void* data);
    virtual long Init(long code, void* data);
    virtual long cmd(long code, void* data);
    virtual void* Features(long code, void* data);

    const char* GetName();
    const char* GetVersion();
    long GetKind();

    static HINSTANCE TIV_hInstance;
    static WCHAR VantorPath[1025];
    static MoxS_Vantor_Configuration VantorCfg;

protected:
    char* GetPath(char* buffer, const char* file);
    WCHAR* GetPath(WCHAR* buffer, const WCHAR* file);

    // Sets name, version and kind; the texts are cut at 50 characters.
    void SetIdentity(const char* name, const char* version, long kind);

    static Mox_Base* eSounds;

    Mox_Base* m_pParent;
    char m_szVersion[51];
    char m_szName[51];
    long m_lKind;
};

// Module factory exported by every plug-in under the plain name "Create".
typedef Mox_Base* (*Mox_CreateFunction)(Mox_Base* parent);

// Narrow <-> wide text, one byte to one character (Latin-1). `size` is the
// number of bytes of the destination to clear first, not a copy limit.
// Exported under their plain names, like the modules' Create.
extern "C" {
int CharToTChar(WCHAR* destination, const char* source, int size);
int TCharToChar(char* destination, const WCHAR* source, int size);
}
