// Loads a module library and creates its object through its Create export.
#pragma once

#include "Mox_Base.h"

class Mox_Loader : public Mox_Base {
public:
    // Load and create.
    static constexpr long ModeCreate = 8;
    // Load, create and register the object with the registry.
    static constexpr long ModeCreateAndRegister = 10;

    explicit Mox_Loader(Mox_Base* parent);

    // `reserved` is not used. Every failure is a null result.
    Mox_Base* LoadModule(const char* path, const char* reserved, long mode);

private:
    Mox_Base* CreateFromLibrary(const char* path);
};
