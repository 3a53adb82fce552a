// The objects behind the contacts interfaces.
#pragma once

#include "platform/poom.h"

namespace platform {

// A new application object, not logged on, holding one reference.
IPOutlookApp* NewApplication();

} // namespace platform
