// A test library without DllMain. It links the plug-in, so the plug-in's
// exports are reachable through it without being its own.
extern "C" int AttachCount();

extern "C" int PlainAnswer() {
    return 42;
}
extern "C" int PluginAttachCount() {
    return AttachCount();
}
