// The base of the application screens: a window component with a name and
// version of its own.
#pragma once

#include "Mox_Toolkit.h"

class Mox_Application : public Mox_Toolkit {
public:
    explicit Mox_Application(Mox_Base* parent);
};
