#include "Mox_Archive.h"

#include <algorithm>
#include <iterator>

Mox_Archive::Mox_Archive(Mox_Base* parent) : Mox_Driver(parent), m_lValue(0), m_abData{} {
    SetIdentity("TIV_Archive", "4.0.0.2-0", MOX_KIND_ARCHIVE);
}

Mox_Archive::Mox_Archive(const Mox_Archive& other) : Mox_Driver(other), m_lValue(other.m_lValue) {
    std::copy(std::begin(other.m_abData), std::end(other.m_abData), m_abData);
}

Mox_Archive& Mox_Archive::operator=(const Mox_Archive& other) {
    Mox_Driver::operator=(other);
    m_lValue = other.m_lValue;
    std::copy(std::begin(other.m_abData), std::end(other.m_abData), m_abData);
    return *this;
}

Mox_Archive::~Mox_Archive() = default;
