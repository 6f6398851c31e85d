#pragma once
// Precondition checks of the math toolkit: a failed check is a programming
// error, reported on standard error in the toolkit's usual form and fatal.

#include <cstdio>
#include <cstdlib>

namespace Amx {

[[noreturn]] inline void assertFailed(char const* source, unsigned line, char const* expr)
{
    std::fprintf(stderr, "%s:%u: failed assertion `%s'\n", source, line, expr);
    std::fflush(stderr);
    std::abort();
}

}  // namespace Amx

// AMX_ASSERT(cond, SourceName): SourceName is the class that checks.
#define AMX_ASSERT(cond, source)                                 \
    do {                                                         \
        if (!(cond)) [[unlikely]]                                \
            ::Amx::assertFailed(#source, __LINE__, #cond);       \
    } while (0)
