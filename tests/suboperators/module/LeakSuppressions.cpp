// Fontconfig keeps pattern caches that it never frees once the window layer
// has measured text in a dialog; the leak checker would report them at exit.
// They are the library's, not ours, so they are suppressed for this program.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
