// Vantor: the program the user starts.
#include <platform/start.h>

#include "Launcher.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPWSTR commandLine, int) {
    return launcher::Launcher::Run(instance, commandLine);
}
