// Linked into the test programs that start PortAudio. Where ALSA's plugins are installed
// (libasound2-plugins, which a PulseAudio desktop brings), ALSA loads them and the libraries
// they need while PortAudio looks for devices, and unloads them again when PortAudio ends; what
// their initialisers allocated is never freed. LeakSanitizer would report it from addresses in
// no module any more, and its fast unwinder stops in those libraries (they keep no frame
// pointers), so nothing in such a report names ALSA.
//
// So these programs take every allocation's stack in full, down through libasound (which stays
// loaded and named), and leaks whose stack passes through libasound are left out of the verdict.
// None of our code ever runs under libasound: PortAudio calls the stream back on a thread of
// its own. A leak in our code, or in PortAudio itself, still fails the program.
//
// JACK's client library keeps its metadata in a Berkeley DB environment of the user's own
// (/dev/shm/jack_db-<uid>); where that environment was left half made (a run stopped while it was
// being made), opening it fails on every start after, and libdb does not free what it allocated on
// the way. So leaks whose stack passes through libdb are left out too: nothing of ours runs below
// it.
//
// Both are the sanitizers' own hooks, read at start-up before the environment's options; a build
// without AddressSanitizer never calls them.

extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libasound.so\n"
           "leak:libdb-\n";
}
