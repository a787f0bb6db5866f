// Settings that let the sanitizers judge our code beside Qt's web engine.
#include <dlfcn.h>

// The web engine frees some of its own objects through a base of another
// size, which AddressSanitizer would stop the binary for; the mismatch lies
// inside the library, so that one check is off here. Every other check (and
// ASAN_OPTIONS from the environment) stays as it is.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }

namespace {

// The web engine makes an OpenGL context, which loads Mesa's software driver
// and unloads it again when the context goes; memory that only the unloaded
// driver still pointed at then looks leaked. Keeping the driver loaded for
// the life of the binary keeps the leak check meaningful.
[[maybe_unused]] const void* const keepSoftwareGlDriver =
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_LAZY | RTLD_NODELETE);

}  // namespace
