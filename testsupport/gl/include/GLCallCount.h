#pragma once
// Counts the fixed-function state calls a program makes: glEnable,
// glDisable, glActiveTexture, glBindTexture, glBlendFunc, glAlphaFunc,
// glDepthMask, glColor4fv, glMaterialf(v), glTexEnvi, glTexEnvfv,
// glTexGeni and glTexGenfv, and the client-array calls glEnableClientState,
// glDisableClientState, glClientActiveTexture and the vertex, normal,
// colour and texture-coordinate pointers. A program that uses the counter links this
// file's wrappers, which count and then call the GL library's functions.

#include <cstdint>

namespace vttest {

// Calls of the functions above since the program started.
std::uint64_t glStateCalls();

// Calls made while an instance lived.
class GLCallCounter {
public:
    GLCallCounter() : start_(glStateCalls()) {}
    std::uint64_t calls() const { return glStateCalls() - start_; }

private:
    std::uint64_t start_;
};

}  // namespace vttest
