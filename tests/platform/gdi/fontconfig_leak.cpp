// fontconfig leaks a few blocks while it parses its configuration, once per
// process, inside the library. The leak checker of sanitizer builds is told
// to leave them be. Weak, so that a suppression list of the test support
// library, once there is one, takes its place.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
