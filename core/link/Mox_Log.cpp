#include "Mox_Log.h"

Mox_Log::Mox_Log(Mox_Base* parent) : Mox_Device(parent) {
}

Mox_Log::~Mox_Log() = default;
