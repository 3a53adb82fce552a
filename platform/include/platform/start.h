// The program's entry point. The platform's own main() reads the platform's
// options (host, phones, contacts, clock, debug output, demo) from the
// command line, applies them, and then calls WinMain with what is left.
#pragma once

#include "platform/types.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show);
