#pragma once
// Which GL context the program draws with, as a number that changes each
// time a context is made. GL names (textures, display lists) belong to the
// context that made them: an object kept across contexts (a cached font)
// compares the number it made its names under with this one, and makes
// them again instead of using, or deleting, another context's.
//
// The program draws with one context at a time, the one made last: whoever
// makes a context calls glContextMade() once it is current (the window
// layer, and the test fixture that makes one per test).

#include <atomic>

namespace Nyx {

inline std::atomic<unsigned> gl_context_serial{0};

inline void glContextMade() { gl_context_serial.fetch_add(1, std::memory_order_relaxed); }
inline unsigned glContextSerial() { return gl_context_serial.load(std::memory_order_relaxed); }

}  // namespace Nyx
