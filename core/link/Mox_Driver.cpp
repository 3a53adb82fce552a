#include "Mox_Driver.h"

Mox_Driver::Mox_Driver(Mox_Base* parent) : Mox_Base(parent), m_pPeer(nullptr), m_lState(0) {
    SetIdentity("Driver", "4.0.1.2-0", MOX_KIND_DRIVER);
}

Mox_Driver::Mox_Driver(const Mox_Driver& other)
    : Mox_Base(other), m_pPeer(other.m_pPeer.load()), m_lState(other.m_lState.load()) {
}

Mox_Driver& Mox_Driver::operator=(const Mox_Driver& other) {
    Mox_Base::operator=(other);
    m_pPeer = other.m_pPeer.load();
    m_lState = other.m_lState.load();
    return *this;
}

long Mox_Driver::Close() {
    return 0;
}

long Mox_Driver::Open() {
    return 0;
}

long Mox_Driver::Read(char*, long) {
    return 0;
}

long Mox_Driver::Write(const char*, long) {
    return 0;
}

Mox_Driver* Mox_Driver::SetCallback(Mox_Driver* peer) {
    return m_pPeer.exchange(peer);
}
