// The window classes every program may create without registering them
// (EDIT, BUTTON, COMBOBOX). The controls, a layer above the window manager,
// give the function that registers them when the platform's library loads;
// the window manager calls it once, when it starts.
#pragma once

namespace platform::user {

void SetSystemClasses(void (*registerClasses)());
// Registers them, when a function was given.
void RegisterSystemClasses();

} // namespace platform::user
