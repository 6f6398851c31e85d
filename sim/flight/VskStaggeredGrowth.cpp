#include "VskStaggeredGrowth.h"

#include <atomic>

unsigned VskGrowth::nextLeadSeed() {
    // Aircraft may be made on loader threads.
    static std::atomic<unsigned> next{0};
    return next.fetch_add(1, std::memory_order_relaxed);
}
