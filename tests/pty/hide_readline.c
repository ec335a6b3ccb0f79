// Preloaded into the program (LD_PRELOAD), makes a machine where GNU
// readline is not installed: no library of that name opens.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stddef.h>
#include <string.h>

void* dlopen(const char* name, int flags)
{
    static void* (*next_dlopen)(const char*, int);
    if (name && strstr(name, "libreadline")) return NULL;
    if (!next_dlopen) next_dlopen = (void* (*)(const char*, int))dlsym(RTLD_NEXT, "dlopen");
    return next_dlopen(name, flags);
}
