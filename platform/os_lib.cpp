/*
 * Wraps dlopen, dlsym and dlclose, building the file name before a load; failed loads and closes
 * are reported on stderr, a failed symbol lookup only by its null result.
 */
#include "platform/os_lib.h"

#include <dlfcn.h>
#include <string.h>

#include <cstdio>

namespace {
constexpr size_t kLibNameBytes = 512;  // the name, "lib" and the terminator
}

OS_LIB_HANDLE OS_LibOpen(const char* name) {
    if (name == nullptr) return nullptr;
    const size_t length = strlen(name);
    // Three bytes for "lib" and one for the terminator leave room for a name of at most 508
    // characters.
    if (length + 3 + 1 > kLibNameBytes) {
        fprintf(stderr, "OS_LibOpen: dlopen: %s\n", "library name too long");
        return nullptr;
    }
    char file[kLibNameBytes];
    const char* slash = strrchr(name, '/');
    // Counts the characters up to and including the last slash: "ports/abc" gives 6 and becomes
    // "ports/libabc"; without a slash it is 0.
    const size_t folder = slash ? static_cast<size_t>(slash - name) + 1 : 0;
    memcpy(file, name, folder);
    memcpy(file + folder, "lib", 3);
    memcpy(file + folder + 3, name + folder, length - folder + 1);

    void* handle = dlopen(file, RTLD_NOW);
    if (handle == nullptr) fprintf(stderr, "OS_LibOpen: dlopen: %s\n", dlerror());
    return handle;
}

void* OS_LibGetSymbol(OS_LIB_HANDLE handle, const char* name) {
    if (handle == nullptr || name == nullptr) return nullptr;
    return dlsym(handle, name);
}

int OS_LibClose(OS_LIB_HANDLE handle) {
    if (dlclose(handle) != 0) {
        fprintf(stderr, "OS_LibClose: dlclose: %s\n", dlerror());
        return 1;
    }
    return 0;
}
