// Settings that let the sanitizers judge our code beside Qt's web engine.
// The web engine frees some of its own objects through a base of another
// size, which AddressSanitizer would stop the binary for; the mismatch lies
// inside the library, so that one check is off here. Every other check (and
// ASAN_OPTIONS from the environment) stays as it is.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }

// The software GL driver that the web engine loads is kept loaded by the
// shared Qt test main, so that its memory is not taken for a leak.
