#if TAVRIMEN_HAVE_READLINE
#include "driver/readline_library.h"

#include <dlfcn.h>

namespace tav {

namespace {

#define TAVRIMEN_TEXT(x) #x
#define TAVRIMEN_VALUE_TEXT(x) TAVRIMEN_TEXT(x)
// The shared library is named for its major version: the one whose
// headers the program was built with.
constexpr char kReadlineLibraryName[] = "libreadline.so." TAVRIMEN_VALUE_TEXT(RL_VERSION_MAJOR);

}  // namespace

const ReadlineLibrary* rl = nullptr;

bool load_readline()
{
    void* handle = dlopen(kReadlineLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return false;
    static ReadlineLibrary library;
    bool whole = true;
#define TAVRIMEN_READLINE_LOAD(name)                                              \
    library.name = reinterpret_cast<decltype(library.name)>(dlsym(handle, #name)); \
    whole = whole && library.name;
    TAVRIMEN_READLINE_NAMES(TAVRIMEN_READLINE_LOAD)
#undef TAVRIMEN_READLINE_LOAD
    if (!whole) {
        dlclose(handle);
        return false;
    }
    rl = &library;
    return true;
}

}  // namespace tav
#endif
