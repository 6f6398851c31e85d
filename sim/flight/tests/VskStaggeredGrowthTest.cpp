#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "VskStaggeredGrowth.h"

namespace {

// A fleet of logs appended to in lock-step, as the fixes of aircraft that
// share one fix timer: how many reallocate on the worst step once the logs
// are past the small sizes, whose doublings are cheap and left alone.
struct LockStep {
    int worst_reallocations = 0;
    int steps_with_reallocation = 0;
    bool contents_kept = true;
    bool capacity_bounded = true;
};

LockStep appendInLockStep(int logs, int steps, bool staggered) {
    std::vector<std::vector<int>> fleet(static_cast<std::size_t>(logs));
    std::vector<unsigned> seeds;
    for (int i = 0; i < logs; ++i) seeds.push_back(VskGrowth::nextLeadSeed());
    LockStep r;
    for (int s = 0; s < steps; ++s) {
        int moved = 0;
        for (std::size_t i = 0; i < fleet.size(); ++i) {
            auto& log = fleet[i];
            int const* before = log.data();
            if (staggered) VskGrowth::makeRoom(log, seeds[i]);
            log.push_back(s);
            if (before && log.data() != before) ++moved;
            if (log.capacity() > 4 * log.size() + 16) r.capacity_bounded = false;
        }
        if (s >= 16) r.worst_reallocations = std::max(r.worst_reallocations, moved);
        r.steps_with_reallocation += moved > 0 ? 1 : 0;
    }
    for (auto const& log : fleet) {
        bool ok = static_cast<int>(log.size()) == steps;
        for (int s = 0; ok && s < steps; ++s) ok = log[static_cast<std::size_t>(s)] == s;
        r.contents_kept = r.contents_kept && ok;
    }
    return r;
}

TEST(VskStaggeredGrowthTest, AFleetOfLogsGrowsOnDifferentSteps) {
    // The fault: plain doubling moves all hundred logs on the same step.
    LockStep const plain = appendInLockStep(100, 3000, false);
    EXPECT_EQ(plain.worst_reallocations, 100);

    LockStep const spread = appendInLockStep(100, 3000, true);
    EXPECT_TRUE(spread.contents_kept);
    EXPECT_TRUE(spread.capacity_bounded);
    // Leads of 0..7 at a capacity of 16, and ever more room after.
    EXPECT_LE(spread.worst_reallocations, 14);
    EXPECT_GT(spread.steps_with_reallocation, plain.steps_with_reallocation * 4);
}

TEST(VskStaggeredGrowthTest, LeadStaysBelowHalfTheCapacity) {
    struct Case {
        unsigned seed;
        std::size_t capacity;
    };
    for (Case c : {Case{0, 0}, Case{7, 8}, Case{1, 16}, Case{99, 16}, Case{12345, 1024}, Case{~0u, 1u << 20}}) {
        std::size_t const lead = VskGrowth::lead(c.seed, c.capacity);
        EXPECT_LE(lead, c.capacity / 2) << c.seed << " " << c.capacity;
        if (c.capacity < 16) {
            EXPECT_EQ(lead, 0u);
        }
    }
    // Consecutive seeds: distinct leads while there is room for them.
    std::vector<std::size_t> leads;
    for (unsigned s = 500; s < 628; ++s) leads.push_back(VskGrowth::lead(s, 256));
    std::sort(leads.begin(), leads.end());
    EXPECT_EQ(std::unique(leads.begin(), leads.end()), leads.end());
}

}  // namespace
