#pragma once
// Room for one more element in a log that many objects append to on the
// same step (the fixes of a fleet all fall due on one timer). Left to
// doubling, every log of the fleet reallocates, copies and touches fresh
// pages in that one step, which then costs several frames. Each log grows
// a little early instead, by a lead that differs from log to log, so the
// reallocations fall on different steps. Only capacity changes.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace VskGrowth {

// A seed for the next log; consecutive seeds give distinct leads.
unsigned nextLeadSeed();

// The lead (elements before a full buffer) at which a log of the capacity
// grows; below half the capacity, so a log at most quadruples its length.
inline std::size_t lead(unsigned seed, std::size_t capacity) {
    if (capacity < 16) return 0;  // small logs copy cheaply
    std::uint32_t const h = static_cast<std::uint32_t>(seed) * 2654435761u;
    return static_cast<std::size_t>(h) % (capacity / 2);
}

// Call before appending one element.
template <class T>
void makeRoom(std::vector<T>& log, unsigned seed) {
    std::size_t const cap = log.capacity();
    if (cap > 0 && log.size() + lead(seed, cap) >= cap) log.reserve(2 * cap);
}

}  // namespace VskGrowth
