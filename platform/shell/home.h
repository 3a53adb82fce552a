// The home screen below every window.
#pragma once

namespace platform::shell {

void StartHome();

} // namespace platform::shell
