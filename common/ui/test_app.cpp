// Read by LeakSanitizer at start: the font library keeps its cache until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }
