// A plain shared library placed among the plug-ins: no plug-in metadata at all.
extern "C" __attribute__((visibility("default"))) int amityTestNotAPlugin()
{
    return 42;
}
