// The registry of the running system: a table of at most 32 objects, lookups
// by name, the connection commands forwarded to the engine, the installation
// folder, and the event bus that delivers every event to every object.
#pragma once

#include "Mox_Base.h"
#include "Mox_Codes.h"

class Mox_Land : public Mox_Base {
public:
    static constexpr long MaxObjects = 32;

    Mox_Land();

    void Event(long code, void* data, Mox_Base* sender) override;
    long Init(long code, void* data) override;
    long cmd(long code, void* data) override;

    Mox_Base* FindObject(const char* name);

protected:
    // VantorPath becomes the folder of `file` (a full handheld path), without
    // the trailing backslash; "\" when the file lies in the root.
    void SetVantorPathFromFile(const WCHAR* file);

    long m_lCount;
    Mox_Base* m_pObjects[MaxObjects];

private:
    long Register(Mox_Base* object);
    long ForwardToEngine(long code, void* data, long withoutEngine);
};
