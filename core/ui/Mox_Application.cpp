#include "Mox_Application.h"

Mox_Application::Mox_Application(Mox_Base* parent) : Mox_Toolkit(parent) {
    SetIdentity("TIV_Application", "4.0.0.3-0", GetKind());
}
