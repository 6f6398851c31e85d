#pragma once

#include <climits>
#include <string>

#include <dlfcn.h>

// Keeps Mesa's GL drivers loaded until the process ends. SDL unloads them
// when its video stops, and their lasting allocations then lose the
// library that made them: the leak checker reports those without a stack
// it could pass over. Idempotent; a no-op where the drivers are missing.
// Header only, so that the GL test fixture uses it without this library.
inline void nyxKeepGLDriversLoaded() {
    static bool const done = [] {
        int const flags = RTLD_NOW | RTLD_NODELETE;
        void* egl = dlopen("libEGL_mesa.so.0", flags);
        dlopen("libGLX_mesa.so.0", flags);
        // The software driver lives in dri/ beside Mesa's libraries.
        char dir[PATH_MAX] = {};
        if (egl && dlinfo(egl, RTLD_DI_ORIGIN, dir) == 0)
            dlopen((std::string(dir) + "/dri/swrast_dri.so").c_str(), flags);
        return true;
    }();
    (void)done;
}

// The same, only in a build with the leak checker: a program in normal use
// lets its drivers go as SDL decides.
inline void nyxKeepGLDriversLoadedForLeakCheck() {
#if defined(__SANITIZE_ADDRESS__)
    nyxKeepGLDriversLoaded();
#endif
}
