// Damaged cloud template files: whatever the bytes, loading ends, reads
// nothing beyond the file, and a template it accepts builds a cloud of
// finite particles within the particle limit. Run under the sanitizers to
// catch bad reads and undefined arithmetic.

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "AllocationWatch.h"
#include "CloudTemplateFiles.h"
#include "NyxScene.h"
#include "TestSupport.h"
#include "VskCloud.h"
#include "VskCloudGen.h"
#include "VskCloudGroup.h"

namespace {

// Values that make counts and corners take their less travelled paths.
std::int32_t const ints[] = {0, -1, 1, 2, 3, 0x7fffffff, static_cast<std::int32_t>(0x80000000), 100000, 100001,
                             1 << 20};
float const floats[] = {0.0f, -0.0f, 3e38f, -3e38f, NAN, INFINITY, -INFINITY, 1e-45f};

std::string mutate(std::string const& seed, std::mt19937& rng) {
    std::string s = seed;
    int const edits = 1 + static_cast<int>(rng() % 6);
    for (int e = 0; e < edits; ++e) {
        std::size_t const at = s.empty() ? 0 : rng() % s.size();
        switch (rng() % 6) {
        case 0:  // replace a byte
            if (at < s.size()) s[at] = static_cast<char>(rng() % 256);
            break;
        case 1:  // an aligned word becomes a telling integer
            if (at + 4 <= s.size()) cloudtest::putInt(s, at & ~std::size_t(3), ints[rng() % std::size(ints)]);
            break;
        case 2:  // or a telling float
            if (at + 4 <= s.size()) cloudtest::putFloat(s, at & ~std::size_t(3), floats[rng() % std::size(floats)]);
            break;
        case 3:  // delete a run
            s.erase(at, 1 + rng() % 12);
            break;
        case 4:  // duplicate a run
            s.insert(at, s.substr(at, 1 + rng() % 60));
            break;
        case 5:  // cut the file here
            s.resize(at);
            break;
        }
    }
    return s;
}

TEST(VskCloudFileFuzzTest, DamagedTemplatesLoadSafelyOrNotAtAll) {
    vttest::TempDir dir;
    NyxScene scene;
    VskCloudGroup group(&scene);
    std::string const good = cloudtest::templateBytes(*cloudtest::smallTemplate(), dir);
    ASSERT_FALSE(good.empty());
    std::mt19937 rng(vttest::fuzzSeed(0xC10D));
    srandom(rng());
    int const rounds = vttest::fuzzRounds(600);
    std::string const path = dir.file("fuzz.clo");
    int accepted = 0;
    for (int round = 0; round < rounds; ++round) {
        std::string const bytes = mutate(good, rng);
        ASSERT_TRUE(vttest::writeFile(path, bytes));
        KbxRef<VskCloudGen> gen = new VskCloudGen(150.0f);
        if (!gen->loadCloud(path)) {
            EXPECT_TRUE(gen->boxes_.empty()) << round;
            EXPECT_TRUE(gen->color_tab_.heights_.empty()) << round;
            continue;
        }
        ++accepted;
        ASSERT_FALSE(gen->color_tab_.heights_.empty()) << round;
        ASSERT_EQ(gen->color_tab_.heights_.size(), gen->color_tab_.colors_.size()) << round;
        std::int64_t budget = 0;
        for (auto const& box : gen->boxes_) {
            ASSERT_LE(box->count_, VskCloudGen::max_box_particles) << round;
            budget += std::max(1, box->count_);
        }
        ASSERT_LE(budget, VskCloudGen::max_particles) << round;
        // Building many thousand particles per round would make the run
        // slow, not safer.
        if (budget > 5000) continue;
        KbxRef<VskCloud> cloud = gen->createCloud(group);
        ASSERT_EQ(static_cast<std::int64_t>(cloud->particles_.size()), budget) << round;
        for (VskCloudParticle const& p : cloud->particles_) {
            ASSERT_TRUE(std::isfinite(p.position_.x) && std::isfinite(p.position_.y) && std::isfinite(p.position_.z))
                << round;
            ASSERT_TRUE(std::isfinite(p.size_)) << round;
            ASSERT_GE(p.cell_, 0);
            ASSERT_LE(p.cell_, 11);
        }
        (void)cloud->color_tab_.colorAt(cloud->highest_);
    }
    // The run reaches past the reader's checks often enough to matter.
    EXPECT_GT(accepted, rounds / 20);
}

// The small template (under 1 KB) with a huge count written over each of
// its bytes in turn: colour entries, boxes, particles per box. Reading none
// of them costs more than a small budget; the particles a template may ask
// for are capped apart (max_particles) and made only when a cloud is built.
TEST(VskCloudFileFuzzTest, HugeCountsAnywhereCostLittleToRead) {
    vttest::TempDir dir;
    std::string const good = cloudtest::templateBytes(*cloudtest::smallTemplate(), dir);
    ASSERT_FALSE(good.empty());
    ASSERT_LT(good.size(), 1024u);
    vttest::StderrCapture quiet;  // thousands of refusals
    int n = 0;
    vttest::Costliest const worst = vttest::costliestHugeCount(good, [&](std::string const& bytes) {
        KbxRef<VskCloudGen> gen = new VskCloudGen(150.0f);
        gen->loadCloud(dir.write("h" + std::to_string(n++) + ".clo", bytes));
    });
    quiet.text();
    EXPECT_LE(worst.total, 16u << 20) << "a count of " << worst.value << " at byte " << worst.offset;
}

}  // namespace
