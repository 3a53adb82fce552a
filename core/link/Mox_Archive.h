// A byte-stream driver of kind 8 that modules may derive from; it adds no
// behaviour to Mox_Driver.
#pragma once

#include "Mox_Driver.h"

class Mox_Archive : public Mox_Driver {
public:
    explicit Mox_Archive(Mox_Base* parent);
    Mox_Archive(const Mox_Archive& other);
    Mox_Archive& operator=(const Mox_Archive& other);
    ~Mox_Archive() override;

protected:
    long m_lValue;
    BYTE m_abData[16];
};
