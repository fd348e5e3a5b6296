// The leak check's default suppressions, linked into every program of a sanitizer build
// (morvane_apply_options): the runtime asks the program itself for them, and with clang's
// runtime, linked into the program, a library's answer is never seen.
//
// Not leaks of ours: fontconfig keeps its font caches for the life of the process, and the JACK
// library leaves its metadata store's (Berkeley DB) environment behind when a client cannot
// reach a server before any server made the store (the MIDI and audio layers ask for one).
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n"
           "leak:libdb-\n";
}
