// A byte-stream endpoint with one linked peer. Write means "push bytes into
// this object", in both directions of the link.
#pragma once

#include <atomic>

#include "Mox_Base.h"

class Mox_Driver : public Mox_Base {
public:
    explicit Mox_Driver(Mox_Base* parent);
    Mox_Driver(const Mox_Driver& other);
    Mox_Driver& operator=(const Mox_Driver& other);

    virtual long Close();
    virtual long Open();
    virtual long Read(char* buffer, long size);
    virtual long Write(const char* data, long length);
    virtual Mox_Driver* SetCallback(Mox_Driver* peer);

protected:
    // Both words are read and written from the engine, receive and window
    // threads, so they are atomic.
    std::atomic<Mox_Driver*> m_pPeer;
    std::atomic<long> m_lState;
};
