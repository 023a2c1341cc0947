// Fontconfig keeps pattern caches that it never frees once cairo has drawn
// text; the leak checker would report them at exit of this program. They are
// the library's, not ours, so they are suppressed here.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
