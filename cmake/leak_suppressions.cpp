// Linked into the programs a person runs, in address-sanitizer and fuzz
// builds: the leak checker leaves alone the memory that libraries keep
// until the process ends (fontconfig's parsed configuration, the C
// library's locale search path, SDL's D-Bus helpers), as it does for the
// tests, so that a clean run does not end with a false leak report and
// exit status 1.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n"
           "leak:__argz_add_sep\n"
           "leak:__argz_create_sep\n"
           "leak:libdbus\n";
}
