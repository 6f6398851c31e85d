/*
 * Checks cloud templates from file to particles: writing and reading back, refusing damaged files,
 * scattering boxes into clouds and looking up colours by height. A template holds boxes, a
 * particle size range and a colour table; createCloud() lets each box add its particles to a fresh
 * cloud. Random draws decide positions, sizes and texture cells, so the tests check ranges, counts
 * and shares, or compare two runs from one seed. Heights grow towards negative z throughout, which
 * explains the signs in the expected values.
 */
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CloudTemplateFiles.h"
#include "FakeSimulation.h"
#include "NyxScene.h"
#include "TestSupport.h"
#include "VskCloud.h"
#include "VskCloudGen.h"
#include "VskCloudGroup.h"

namespace {

using cloudtest::smallTemplate;

// The group is there as the owner a cloud needs and as the source of the detail factor. It has no
// templates of its own.
class VskCloudTemplateTest : public ::testing::Test {
protected:
    VskCloudTemplateTest() : group_(&scene_) { srandom(4711); }

    // The particles one box scatters into a fresh cloud.
    std::vector<VskCloudParticle> scatter(VskCloudBox const& box, double detail = 1.0, float min = 10.0f,
                                          float range = 5.0f) {
        VskCloud cloud(&scene_, &group_);
        // The detail is passed in directly, so the group's own factor plays no part here. The
        // particles are returned as a copy, because the cloud ends with this function.
        box.genParticles(min, range, cloud, detail);
        return cloud.particles_;
    }

    vttest::FakeSimulation sim_;
    vttest::TempDir dir_;
    NyxScene scene_;
    VskCloudGroup group_;
};

TEST_F(VskCloudTemplateTest, WrittenTemplateReadsBackWhole) {
    KbxRef<VskCloudGen> const written = smallTemplate();
    std::string const path = dir_.file("t.clo");
    ASSERT_TRUE(written->saveCloud(path));
    // 20 bytes up to and including the colour count, 8 per colour entry, 4 for the box count, and
    // 52 per box: six floats and seven ints of 4 bytes each.
    EXPECT_EQ(vttest::readFile(path).size(), 20u + 3 * 8 + 4 + 2 * 52);

    KbxRef<VskCloudGen> read = new VskCloudGen(path, 250.0f);
    // The radius is what the constructor was given, not something read from the file.
    EXPECT_EQ(read->radius_, 250.0f);
    EXPECT_EQ(read->min_size_, 20);
    EXPECT_EQ(read->size_range_, 10);
    EXPECT_EQ(read->extra_, 300);
    ASSERT_EQ(read->boxes_.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        VskCloudBox const& a = *written->boxes_[i];
        VskCloudBox const& b = *read->boxes_[i];
        EXPECT_EQ(std::vector<float>({a.x0_, a.y0_, a.z0_, a.x1_, a.y1_, a.z1_}),
                  std::vector<float>({b.x0_, b.y0_, b.z0_, b.x1_, b.y1_, b.z1_}));
        EXPECT_EQ(std::vector<int>({a.base_in_, a.base_out_, a.core_in_, a.core_out_, a.fluff_in_, a.fluff_out_,
                                    a.count_}),
                  std::vector<int>({b.base_in_, b.base_out_, b.core_in_, b.core_out_, b.fluff_in_, b.fluff_out_,
                                    b.count_}));
    }
    // Heights are stored as floats and come back exactly. Colours are stored as bytes, so each
    // channel may be off by up to one step of 1/255.
    ASSERT_EQ(read->color_tab_.heights_, written->color_tab_.heights_);
    for (std::size_t i = 0; i < 3; ++i) {
        NyxColor4f const& a = written->color_tab_.colors_[i];
        NyxColor4f const& b = read->color_tab_.colors_[i];
        EXPECT_NEAR(a.r, b.r, 1.0 / 255) << i;
        EXPECT_NEAR(a.g, b.g, 1.0 / 255) << i;
        EXPECT_NEAR(a.b, b.b, 1.0 / 255) << i;
        EXPECT_NEAR(a.a, b.a, 1.0 / 255) << i;
    }
    // A second load appends its boxes; clearBoxes empties the list.
    EXPECT_TRUE(read->loadCloud(path));
    EXPECT_EQ(read->boxes_.size(), 4u);
    read->clearBoxes();
    EXPECT_TRUE(read->boxes_.empty());
}

TEST_F(VskCloudTemplateTest, ChannelsAreStoredAsTheirIntegerPartTimes255) {
    VskColorTab table;
    table.heights_ = {0.0f, 1.0f, 2.0f};
    table.colors_ = {NyxColor4f(1.0f, 0.5f, 0.0f, 0.999f), NyxColor4f(2.0f, -1.0f, 0.1f, 1.0f),
                     NyxColor4f(0.0f, 0.0f, 0.0f, 0.0f)};
    std::string const path = dir_.file("table.bin");
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(table.writeData(f));
    std::fclose(f);
    std::string const bytes = vttest::readFile(path);
    ASSERT_EQ(bytes.size(), 4u + 3 * 8);
    // Channels beyond 0..1 are held to the byte's range.
    std::vector<int> got;
    // An entry is a 4-byte height followed by four channel bytes, after a 4-byte count. The first
    // colour thus starts at 4 + 4 = 8 and the second at 8 + 8 = 16.
    for (std::size_t at : {8u, 9u, 10u, 11u, 16u, 17u, 18u})
        got.push_back(static_cast<unsigned char>(bytes[at]));
    // The fraction is cut, not rounded: 0.5 * 255 = 127.5 gives 127 and 0.999 * 255 = 254.7 gives
    // 254. The 2.0 is held at 255 and the -1.0 at 0.
    EXPECT_EQ(got, std::vector<int>({255, 127, 0, 254, 255, 0, 25}));
}

TEST_F(VskCloudTemplateTest, EmptyBoxListLoadsAndBuildsCloudsWithoutParticles) {
    KbxRef<VskCloudGen> gen = smallTemplate();
    gen->boxes_.clear();
    std::string const path = dir_.file("none.clo");
    ASSERT_TRUE(gen->saveCloud(path));
    // Cleared after saving, so the log checked below comes from the load.
    sim_.clearLog();
    KbxRef<VskCloudGen> read = new VskCloudGen(path, 150.0f);
    EXPECT_TRUE(read->boxes_.empty());
    std::string const log = sim_.logText();
    EXPECT_NE(log.find(" - 0 boxes"), std::string::npos) << log;
    EXPECT_NE(log.find(" - ok"), std::string::npos) << log;
    EXPECT_TRUE(read->createCloud(group_)->particles_.empty());
}

TEST_F(VskCloudTemplateTest, MissingOrForeignFilesLeaveAnEmptyTemplate) {
    // Long enough to hold a whole header, so it is the leading mark that gets it refused and not
    // its length.
    std::string const foreign = dir_.write("foreign.clo", std::string("NYX2") + std::string(60, '\0'));
    struct Case {
        std::string path, message;
    };
    Case const cases[] = {{dir_.file("absent.clo"), "error: failed to open input file "},
                          {foreign, "error: not a cloud file: "}};
    for (Case const& c : cases) {
        sim_.clearLog();
        // The constructor reports a failed load in the log alone. The template it leaves can still
        // be used and makes clouds with no particles.
        KbxRef<VskCloudGen> gen = new VskCloudGen(c.path, 150.0f);
        EXPECT_TRUE(gen->boxes_.empty());
        EXPECT_TRUE(gen->color_tab_.heights_.empty());
        EXPECT_NE(sim_.logText().find(c.message + c.path), std::string::npos) << sim_.logText();
        EXPECT_TRUE(gen->createCloud(group_)->particles_.empty());
    }
}

// Every damage is refused and the template keeps what it had, so a cloud
// never gets a table it cannot draw from or boxes read from garbage.
TEST_F(VskCloudTemplateTest, DamagedFilesAreRefusedAndChangeNothing) {
    using namespace cloudtest;
    std::string const good = templateBytes(*smallTemplate(), dir_);
    ASSERT_FALSE(good.empty());
    struct Case {
        char const* what;
        std::string bytes;
    };
    std::vector<Case> cases;
    // The cuts fall in the leading fields, just before and inside the colour count, inside the
    // colour table, before and inside the box count, one byte short of the first box's end, and
    // one byte short of the whole file.
    for (std::size_t cut : std::vector<std::size_t>{5, 16, 19, 30, box_count_at, box_count_at + 2, first_box_at + 51,
                                                     good.size() - 1})
        cases.push_back({"cut short", good.substr(0, cut)});
    // Works on a copy, so every case damages the good file in one way. The edits are passed as
    // plain function pointers and therefore can't capture anything.
    auto changed = [&good](void (*edit)(std::string&)) {
        std::string b = good;
        edit(b);
        return b;
    };
    // The lambda is called on the spot. Heights and colours are cleared together, as they are
    // parallel lists.
    cases.push_back({"empty colour table", [] {
                         KbxRef<VskCloudGen> g = smallTemplate();
                         g->color_tab_.heights_.clear();
                         g->color_tab_.colors_.clear();
                         vttest::TempDir d;
                         return templateBytes(*g, d);
                     }()});
    cases.push_back({"negative colour count", changed([](std::string& b) { putInt(b, table_count_at, -1); })});
    // At 8 bytes an entry this count claims 2 GiB, so it has to be checked against the file's
    // length before memory is set aside.
    cases.push_back({"colour count past the end", changed([](std::string& b) { putInt(b, table_count_at, 1 << 28); })});
    cases.push_back({"negative box count", changed([](std::string& b) { putInt(b, box_count_at, -3); })});
    // The file holds two boxes, so the third would start right at its end.
    cases.push_back({"box count past the end", changed([](std::string& b) { putInt(b, box_count_at, 3); })});
    // Times 52 bytes this overflows 32 bits, so a size check done in int could wrap round and let
    // it through.
    cases.push_back({"huge box count", changed([](std::string& b) { putInt(b, box_count_at, 0x7fffffff); })});
    // The count is the last field of a box, after six floats and six ints: 48 bytes in. One more
    // than the allowed maximum must already fail.
    cases.push_back({"huge particle count",
                     changed([](std::string& b) { putInt(b, first_box_at + 48, VskCloudGen::max_box_particles + 1); })});
    cases.push_back({"corner not a number", changed([](std::string& b) {
                         putFloat(b, first_box_at + 4, std::numeric_limits<float>::quiet_NaN());
                     })});
    // Each corner is a valid float, but their distance of 6e38 exceeds the largest float, about
    // 3.4e38, so checking the corners one at a time would miss it.
    cases.push_back({"extent beyond floats", changed([](std::string& b) {
                         putFloat(b, first_box_at, -3e38f);
                         putFloat(b, first_box_at + 12, 3e38f);
                     })});
    cases.push_back({"infinite height", changed([](std::string& b) {
                         // Skips the 4-byte count and the first 8-byte entry to reach the height
                         // of the second.
                         putFloat(b, table_count_at + 4 + 8, std::numeric_limits<float>::infinity());
                     })});

    std::string const ok_path = dir_.file("ok.clo");
    ASSERT_TRUE(vttest::writeFile(ok_path, good));
    for (Case const& c : cases) {
        // A good template is loaded afresh for each case, so what remains afterwards can be
        // compared with known contents.
        KbxRef<VskCloudGen> gen = new VskCloudGen(ok_path, 150.0f);
        ASSERT_EQ(gen->boxes_.size(), 2u);
        std::string const path = dir_.file("damaged.clo");
        ASSERT_TRUE(vttest::writeFile(path, c.bytes));
        sim_.clearLog();
        EXPECT_FALSE(gen->loadCloud(path)) << c.what;
        EXPECT_NE(sim_.logText().find("error: damaged cloud file " + path), std::string::npos)
            << c.what << "\n" << sim_.logText();
        // A good load appends boxes, so a count of 3 or more here would mean that some were added
        // before the damage was noticed.
        EXPECT_EQ(gen->boxes_.size(), 2u) << c.what;
        EXPECT_EQ(gen->color_tab_.heights_.size(), 3u) << c.what;
        EXPECT_EQ(gen->min_size_, 20) << c.what;
        EXPECT_EQ(gen->extra_, 300) << c.what;
    }
}

TEST_F(VskCloudTemplateTest, EveryBoxYieldsItsCountTimesTheDetailAndAtLeastOne) {
    struct Case {
        int count;
        double detail;
        std::size_t particles;
    };
    // The product is cut to a whole number and then raised to at least one: 7 x 0.3 = 2.1 gives 2,
    // 1 x 0.5 gives 0 and so 1, and a negative count gives 1 as well.
    Case const cases[] = {{1, 0.5, 1}, {0, 1.0, 1}, {-5, 1.0, 1}, {50, 2.0, 100}, {50, 1.0, 50}, {7, 0.3, 2}};
    VskCloudBox box;
    box.setGeometry(0, 0, 0, 100, 100, 100);
    for (Case const& c : cases) {
        box.count_ = c.count;
        EXPECT_EQ(scatter(box, c.detail).size(), c.particles) << c.count << " x " << c.detail;
    }
}

TEST_F(VskCloudTemplateTest, ParticlesLieInTheirBoxWithSizesInRangeAndTheExtentFollows) {
    VskCloudBox box;
    // The first three values are the middle of the base, the others the full widths and the
    // height. x therefore runs over 100 ± 40 and y over -50 ± 30.
    box.setGeometry(100, -50, -200, 80, 60, 150);  // z from -200 up to -350
    box.count_ = 400;
    VskCloud cloud(&scene_, &group_);
    box.genParticles(10.0f, 5.0f, cloud);
    ASSERT_EQ(cloud.particles_.size(), 400u);
    float low = 1e9f, high = -1e9f;
    for (VskCloudParticle const& p : cloud.particles_) {
        EXPECT_GE(p.position_.x, 60.0f);
        EXPECT_LE(p.position_.x, 140.0f);
        EXPECT_GE(p.position_.y, -80.0f);
        EXPECT_LE(p.position_.y, -20.0f);
        EXPECT_LE(p.position_.z, -200.0f);
        EXPECT_GE(p.position_.z, -350.0f);
        EXPECT_GE(p.size_, 10.0f);
        EXPECT_LE(p.size_, 15.0f);
        EXPECT_EQ(p.alpha_, 1.0f);
        // Height is -z, and a particle reaches its size beyond its centre both ways. The cloud's
        // extent must cover the particles' edges, not just their centres.
        low = std::min(low, -p.position_.z - p.size_);
        high = std::max(high, p.size_ - p.position_.z);
    }
    EXPECT_EQ(cloud.lowest_, low);
    EXPECT_EQ(cloud.highest_, high);
    // Follows from the box: the lowest edge can't be under 200 - 15 = 185 and the highest not over
    // 350 + 15 = 365.
    EXPECT_GT(low, 180.0f);
    EXPECT_LT(high, 370.0f);
}

TEST_F(VskCloudTemplateTest, TextureClassesFollowTheWeightsInsideAndOutside) {
    // Tallies the particles that pass pick by texture cell. A cell that was not drawn has no
    // entry.
    auto cells = [](std::vector<VskCloudParticle> const& ps, auto pick) {
        std::map<int, int> n;
        for (auto const& p : ps)
            if (pick(p)) ++n[p.cell_];
        return n;
    };
    // Sums a range of cells, both ends included. Cells 0 and 1 are base, 4 to 7 core and 8 to 11
    // fluff.
    auto count = [](std::map<int, int> const& n, int first, int last) {
        int sum = 0;
        for (auto [cell, k] : n) sum += cell >= first && cell <= last ? k : 0;
        return sum;
    };
    // Default weights, box centre at (0, 0, -200): inside only core, outside
    // two thirds core and one third fluff.
    VskCloudBox box;
    box.setGeometry(0, 0, -100, 200, 200, 200);
    box.count_ = 3000;
    auto const ps = scatter(box);
    // Inside means nearer to the cloud's origin than the box centre is, here 200. It has nothing
    // to do with the walls of the box, which enclose every particle.
    auto inside = [](VskCloudParticle const& p) {
        return 200.0f > std::sqrt(p.position_.x * p.position_.x + p.position_.y * p.position_.y +
                                  p.position_.z * p.position_.z);
    };
    auto const in = cells(ps, inside);
    auto const out = cells(ps, [&inside](VskCloudParticle const& p) { return !inside(p); });
    int const n_in = count(in, 0, 15), n_out = count(out, 0, 15);
    // Both groups must be large enough for the shares below to mean something.
    ASSERT_GT(n_in, 300);
    ASSERT_GT(n_out, 300);
    EXPECT_EQ(count(in, 4, 7), n_in);
    // The share is a random result, so it gets a tolerance, while the purely core inside has to
    // match exactly.
    EXPECT_NEAR(count(out, 4, 7) / double(n_out), 2.0 / 3.0, 0.05);
    EXPECT_EQ(count(out, 8, 11), n_out - count(out, 4, 7));
    // Every cell of a class turns up.
    for (int c = 4; c <= 11; ++c) EXPECT_GT(in.count(c) + out.count(c), 0u) << c;

    // A box centred on the origin has nothing nearer: all outside. Here the
    // inside weights would give base, the outside ones (all 0) give fluff.
    VskCloudBox centred;
    // The base at z = 50 and a height of 100 put the centre at z = 0. The limit distance is then
    // 0, and no particle can be nearer than that.
    centred.setGeometry(0, 0, 50, 100, 100, 100);
    centred.base_in_ = 1;
    centred.core_in_ = centred.fluff_in_ = 0;
    // With no weight to choose by, the choice falls through to fluff instead of dividing by a zero
    // sum or leaving the cell unset.
    centred.base_out_ = centred.core_out_ = centred.fluff_out_ = 0;
    centred.count_ = 500;
    auto const all = cells(scatter(centred), [](VskCloudParticle const&) { return true; });
    EXPECT_EQ(count(all, 8, 11), 500);

    // Base cells are 0 and 1.
    VskCloudBox base;
    base.setGeometry(0, 0, 50, 100, 100, 100);
    base.base_out_ = 1;
    base.core_out_ = base.fluff_out_ = 0;
    base.count_ = 200;
    auto const b = cells(scatter(base), [](VskCloudParticle const&) { return true; });
    EXPECT_EQ(count(b, 0, 1), 200);
    // Two distinct cells, so both base pictures are in use and not just one of them.
    EXPECT_EQ(b.size(), 2u);
}

TEST_F(VskCloudTemplateTest, EachCloudOfATemplateIsScatteredAnew) {
    KbxRef<VskCloudGen> gen = smallTemplate();
    KbxRef<VskCloud> a = gen->createCloud(group_);
    KbxRef<VskCloud> b = gen->createCloud(group_);
    ASSERT_EQ(a->particles_.size(), 32u);
    ASSERT_EQ(b->particles_.size(), 32u);
    EXPECT_NE(a->particles_[0].position_.x, b->particles_[0].position_.x);
    EXPECT_EQ(a->color_tab_.heights_, gen->color_tab_.heights_);
    // The same seed scatters the same cloud.
    srandom(99);
    srand(99);
    KbxRef<VskCloud> c = gen->createCloud(group_);
    srandom(99);
    srand(99);
    KbxRef<VskCloud> d = gen->createCloud(group_);
    for (std::size_t i = 0; i < c->particles_.size(); ++i) {
        EXPECT_EQ(c->particles_[i].position_.z, d->particles_[i].position_.z);
        EXPECT_EQ(c->particles_[i].cell_, d->particles_[i].cell_);
    }
    // The group's detail factor reaches the boxes.
    group_.cloud_detail_ = 2.0;
    // Twice the detail doubles each box: 24 + 40 = 64 particles.
    EXPECT_EQ(gen->createCloud(group_)->particles_.size(), 64u);
}

TEST_F(VskCloudTemplateTest, BoxGeometryReachesUpFromItsBase) {
    VskCloudBox box;
    EXPECT_EQ(box.count_, 50);
    EXPECT_EQ(box.calcVolume(), 0.0f);
    box.setGeometry(10, -20, 30, 5, 8, 4);
    // x is 10 ± 2.5 and y is -20 ± 4, centred on the given point. z starts at the base, 30, and
    // goes up by 4 to 26.
    EXPECT_EQ(std::vector<float>({box.x0_, box.x1_, box.y0_, box.y1_, box.z0_, box.z1_}),
              std::vector<float>({7.5f, 12.5f, -24.0f, -16.0f, 30.0f, 26.0f}));
    // 5 * 8 * (26 - 30): the volume is signed and comes out negative for a box that reaches
    // upwards.
    EXPECT_EQ(box.calcVolume(), -160.0f);
}

TEST_F(VskCloudTemplateTest, ColoursAreInterpolatedByHeightAndHeldBeyondTheEnds) {
    VskColorTab table;
    // An empty table gives transparent black and must not read a first entry that isn't there.
    EXPECT_EQ(table.colorAt(10.0f), NyxColor4f(0, 0, 0, 0));
    table.heights_ = {100.0f, 200.0f, 400.0f};
    table.colors_ = {NyxColor4f(0.2f, 0.4f, 0.6f, 1.0f), NyxColor4f(0.6f, 0.8f, 1.0f, 1.0f),
                     NyxColor4f(1.0f, 1.0f, 1.0f, 0.5f)};
    struct Case {
        float h, r, g, b;
    };
    // 150 lies halfway from 100 to 200, so red is midway between 0.2 and 0.6. The steps are
    // uneven: 300 is halfway from 200 to 400, giving 0.8. Heights under 100 or over 400 take the
    // end colour and are not extrapolated.
    Case const cases[] = {{-50.0f, 0.2f, 0.4f, 0.6f}, {100.0f, 0.2f, 0.4f, 0.6f}, {150.0f, 0.4f, 0.6f, 0.8f},
                          {200.0f, 0.6f, 0.8f, 1.0f}, {300.0f, 0.8f, 0.9f, 1.0f}, {400.0f, 1.0f, 1.0f, 1.0f},
                          {9000.0f, 1.0f, 1.0f, 1.0f}};
    for (Case const& c : cases) {
        NyxColor4f const got = table.colorAt(c.h);
        EXPECT_NEAR(got.r, c.r, 1e-6) << c.h;
        EXPECT_NEAR(got.g, c.g, 1e-6) << c.h;
        EXPECT_NEAR(got.b, c.b, 1e-6) << c.h;
    }
}

}  // namespace
