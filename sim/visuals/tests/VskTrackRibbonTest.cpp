// Track ribbon: strips, time window, band height, base altitude, the gap
// before the aircraft, pieces out of view and samples that do not show,
// and a band drawn on llvmpipe.

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "Amx.h"
#include "GLTestSupport.h"
#include "NyxCamera.h"
#include "NyxGroup.h"
#include "NyxScene.h"
#include "TzxTerrain.h"
#include "VskAircraft.h"
#include "VskTrackRibbon.h"

namespace {

constexpr double R = 6378000.0;
constexpr double step_m = 10.0;  // along the equator per sample

double lonAt(double metres) { return metres / R * Amx::rad_to_deg; }

float length(float const (&a)[3], float const (&b)[3]) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// An aircraft flying east along the equator at 1000 m, one sample a second
// every 10 m; it sits on its last sample.
class VskTrackRibbonTest : public ::testing::Test {
protected:
    void SetUp() override { ribbon_->init(&aircraft_, 300, 0.0); }
    void fly(int samples) {
        for (int i = 0; i < samples; ++i) {
            int const n = static_cast<int>(aircraft_.fixes_.size());
            VskFix f;
            f.time = static_cast<float>(n);
            f.longitude = lonAt(n * step_m);
            f.altitude = 1000.0;
            aircraft_.fixes_.push_back(f);
        }
        aircraft_.lon_ = aircraft_.fixes_.back().longitude;
        aircraft_.alt_ = 1000.0;
    }
    // A 1024 x 768 camera with a 2-km far plane.
    static KbxRef<NyxCamera> lookingAt(AmxPoint3f eye, AmxPoint3f at, AmxVector3f up) {
        KbxRef<NyxCamera> c = new NyxCamera;
        c->viewport_ = {0, 0, 1024, 768};
        c->setPerspective(60, 4.0 / 3.0, 1, 2000);
        c->setLookAt(eye.x, eye.y, eye.z, at.x, at.y, at.z, up.x, up.y, up.z);
        return c;
    }
    std::size_t vertices() const {
        std::size_t n = 0;
        for (auto const& s : ribbon_->segments_) n += s.size();
        return n;
    }

    NyxScene scene_;
    VskAircraft aircraft_;
    KbxRef<VskTrackRibbon> ribbon_ = new VskTrackRibbon(&scene_);
};

TEST_F(VskTrackRibbonTest, WithoutSamplesNothingMovesOrIsDrawn) {
    aircraft_.lon_ = 1.0;
    ribbon_->init(&aircraft_, 300, 0.0);
    AmxPoint3d const origin = ribbon_->origin_;
    ribbon_->update(-600, 0);
    EXPECT_EQ(ribbon_->origin_.y, origin.y);
    EXPECT_EQ(ribbon_->sample_count_, 0);
    EXPECT_TRUE(ribbon_->drawnStrips().empty() || ribbon_->drawnStrips()[0].empty());
}

TEST_F(VskTrackRibbonTest, AFullStripHandsItsLastVertexToTheNext) {
    fly(299);
    ribbon_->update(-600, 300);
    ASSERT_EQ(ribbon_->segments_.size(), 1u);
    fly(1);
    ribbon_->update(-600, 300);
    ASSERT_EQ(ribbon_->segments_.size(), 2u);
    EXPECT_EQ(ribbon_->segments_[0].size(), 300u);
    ASSERT_EQ(ribbon_->segments_[1].size(), 1u);
    EXPECT_EQ(ribbon_->segments_[1][0].time, 299.0f);
    EXPECT_EQ(ribbon_->segments_[1][0].lower[1], ribbon_->segments_[0].back().lower[1]);
    EXPECT_EQ(ribbon_->current_segment_, 1);
    // The origin is the first sample: its lower point 1 m under it.
    EXPECT_NEAR(ribbon_->segments_[0][0].lower[0], -1.0f, 1e-3);
    EXPECT_EQ(ribbon_->segments_[0][0].lower[1], 0.0f);
    // Samples already taken are not taken again.
    ribbon_->update(-600, 300);
    EXPECT_EQ(vertices(), 301u);
}

TEST_F(VskTrackRibbonTest, OnlyTheWindowIsDrawnAndOlderStripsAreSkipped) {
    fly(1001);  // 0 .. 1000 s
    ribbon_->update(400, 1000);
    ASSERT_EQ(ribbon_->segments_.size(), 4u);  // 0-299, 299-598, 598-897, 897-1000
    auto const strips = ribbon_->drawnStrips();
    // The first strip is all before 400 s; then three strips and the piece
    // up to the aircraft.
    ASSERT_EQ(strips.size(), 4u);
    // 400 .. 999 s (the 1000-s sample is under the aircraft), the shared
    // vertices at 598 and 897 s twice.
    EXPECT_EQ(strips[0].size() + strips[1].size() + strips[2].size(), 2u * (600 + 2));
    // Along the equator y is the distance flown: the first drawn point is
    // at 400 s, the last at 999 s.
    EXPECT_NEAR(strips[0].front().y, 4000.0, 1.0);
    EXPECT_NEAR(strips[2].back().y, 9990.0, 2.0);
    EXPECT_EQ(strips[3].size(), 4u);
}

// The window by halving against the plain answer: every vertex of a strip
// whose time lies in [from, to] and that is more than 5 m from the
// aircraft, strip by strip. Fixes come at uneven times, with a pause.
TEST_F(VskTrackRibbonTest, TheWindowFoundByHalvingIsTheWindowScannedInFull) {
    for (int i = 0; i < 700; ++i) {
        VskFix f;
        f.time = static_cast<float>(i < 400 ? 1.5 * i : 1.5 * i + 100.0);
        f.longitude = lonAt(i * step_m);
        f.altitude = 1000.0;
        aircraft_.fixes_.push_back(f);
    }
    aircraft_.lon_ = aircraft_.fixes_.back().longitude;
    aircraft_.alt_ = 1000.0;
    ribbon_->update(0, 0);
    ASSERT_EQ(ribbon_->segments_.size(), 3u);
    struct Window {
        float from, to;
    };
    for (Window const w : {Window{-600, 0}, {0, 0}, {-10, -1}, {0.5f, 1.0f}, {448.5f, 448.5f}, {448.4f, 449.0f},
                           {300, 900}, {598.5f, 700.0f}, {599.0f, 699.0f}, {700, 1148.5f}, {897, 2000}, {1148, 1149},
                           {1148.5f, 1148.5f}, {2000, 3000}, {-1e6f, 1e6f}}) {
        SCOPED_TRACE(::testing::Message() << w.from << " .. " << w.to);
        ribbon_->update(w.from, w.to);
        std::vector<std::vector<AmxPoint3f>> want;
        for (auto const& seg : ribbon_->segments_) {
            if (seg.front().time > w.to || seg.back().time < w.from) continue;
            std::vector<AmxPoint3f> strip;
            for (auto const& v : seg)
                if (v.time >= w.from && v.time <= w.to && v.lower[1] < 6990.0f - 5.0f) {
                    strip.emplace_back(v.lower[0], v.lower[1], v.lower[2]);
                    strip.emplace_back(v.upper[0], v.upper[1], v.upper[2]);
                }
            want.push_back(std::move(strip));
        }
        auto got = ribbon_->drawnStrips();
        // The piece up to the aircraft comes last when anything is drawn.
        bool const any = std::any_of(want.begin(), want.end(), [](auto const& s) { return !s.empty(); });
        ASSERT_EQ(got.size(), want.size() + (any ? 1 : 0));
        for (std::size_t s = 0; s < want.size(); ++s) {
            ASSERT_EQ(got[s].size(), want[s].size()) << "strip " << s;
            for (std::size_t n = 0; n < want[s].size(); ++n) {
                EXPECT_EQ(got[s][n].x, want[s][n].x);
                EXPECT_EQ(got[s][n].y, want[s][n].y);
            }
        }
    }
}

// From 5 km along a 10-km track, looking on along it: the pieces behind
// the camera are left out, samples on the straight band in view are left
// out too, and the band in view has no gap.
TEST_F(VskTrackRibbonTest, PiecesOutOfViewAndSamplesOnAStraightBandAreNotDrawn) {
    fly(1001);
    ribbon_->update(-600, 1000);
    TzxTerrain::curr_origin_ = ribbon_->origin_;
    KbxRef<NyxCamera> const camera = lookingAt({10, 5000, 0}, {0, 6000, 0}, {1, 0, 0});
    auto const all = ribbon_->drawnStrips();
    auto const seen = ribbon_->drawnStrips(camera.get(), camera->view_matrix_);
    TzxTerrain::curr_origin_ = AmxPoint3d(0, 0, 0);
    std::size_t drawn = 0;
    float nearest = 1e9f, farthest = -1e9f;
    for (std::size_t s = 0; s + 1 < seen.size(); ++s)
        for (auto const& p : seen[s]) {
            nearest = std::min(nearest, p.y);
            farthest = std::max(farthest, p.y);
            ++drawn;
        }
    // A piece is 15 samples, 150 m: the one under the camera stays whole.
    EXPECT_GT(nearest, 5000.0f - 160.0f);
    EXPECT_LT(farthest, 7000.0f + 160.0f);
    // Every quad with a corner in view lies within one drawn quad (the
    // band runs along y).
    AmxTransform3f const& view = camera->view_matrix_;
    auto in_view = [&](AmxPoint3f const& p) {
        AmxPoint3f const e = view.transform(p);
        return camera->frustumTest(e.x, e.y, e.z, 0.0f) != NyxCamera::OUTSIDE;
    };
    std::size_t visible = 0;
    for (std::size_t s = 0; s + 1 < all.size(); ++s)
        for (std::size_t n = 0; n + 3 < all[s].size(); n += 2) {
            AmxPoint3f const& p = all[s][n];
            AmxPoint3f const& q = all[s][n + 2];
            if (!in_view(p) && !in_view(q) && !in_view(all[s][n + 1]) && !in_view(all[s][n + 3])) continue;
            ++visible;
            bool found = false;
            for (std::size_t t = 0; t + 1 < seen.size() && !found; ++t)
                for (std::size_t m = 0; m + 3 < seen[t].size() && !found; m += 2)
                    found = seen[t][m].y <= p.y && seen[t][m + 2].y >= q.y;
            EXPECT_TRUE(found) << p.y;
        }
    EXPECT_GT(visible, 150u);
    EXPECT_LT(drawn, visible);
    // The piece up to the aircraft is kept.
    EXPECT_EQ(seen.back().size(), 4u);
}

// A right-angle turn seen from above: its corner is drawn, and so is
// every sample where the band bends by more than half a pixel.
TEST_F(VskTrackRibbonTest, ATurnInViewKeepsItsCorner) {
    for (int i = 0; i <= 60; ++i) {
        VskFix f;
        f.time = static_cast<float>(i);
        int const east = std::min(i, 30), north = std::max(i - 30, 0);
        f.longitude = lonAt(east * step_m);
        f.latitude = lonAt(north * step_m);
        f.altitude = 1000.0;
        aircraft_.fixes_.push_back(f);
    }
    aircraft_.lon_ = lonAt(300.0);
    aircraft_.lat_ = lonAt(300.0);
    aircraft_.alt_ = 1000.0;
    ribbon_->update(-600, 60);
    TzxTerrain::curr_origin_ = ribbon_->origin_;
    KbxRef<NyxCamera> const camera = lookingAt({600, 300, 0}, {0, 300, 0}, {0, 0, 1});
    auto const seen = ribbon_->drawnStrips(camera.get(), camera->view_matrix_);
    TzxTerrain::curr_origin_ = AmxPoint3d(0, 0, 0);
    auto const& corner = ribbon_->segments_[0][30].lower;
    bool found = false;
    std::size_t drawn = 0;
    for (std::size_t s = 0; s + 1 < seen.size(); ++s)
        for (auto const& p : seen[s]) {
            found = found || (p.x == corner[0] && p.y == corner[1] && p.z == corner[2]);
            ++drawn;
        }
    EXPECT_TRUE(found);
    // The two straight legs need few of their samples.
    EXPECT_LT(drawn, 2u * 30u);
    EXPECT_GE(drawn, 2u * 3u);
}

TEST_F(VskTrackRibbonTest, ThicknessAppliesToNewSamplesOnly) {
    fly(5);
    ribbon_->update(-600, 10);
    ribbon_->setThickness(3);
    fly(5);
    ribbon_->update(-600, 10);
    auto const& s = ribbon_->segments_[0];
    ASSERT_EQ(s.size(), 10u);
    EXPECT_NEAR(length(s[4].lower, s[4].upper), 2.0f, 1e-3);
    EXPECT_NEAR(length(s[5].lower, s[5].upper), 6.0f, 1e-3);
}

TEST_F(VskTrackRibbonTest, BaseAltitudeRebuildsOnlyWhenItMovesMoreThanHalfAMetre) {
    // Height of a vertex's lower point above the sphere.
    auto height = [this](VskTrackRibbon::Vertex const& v) {
        AmxPoint3d const& o = ribbon_->origin_;
        double const x = o.x + v.lower[0], y = o.y + v.lower[1], z = o.z + v.lower[2];
        return std::sqrt(x * x + y * y + z * z) - R;
    };
    fly(400);
    ribbon_->update(-600, 400);
    ribbon_->setBaseAlt(100.3);
    EXPECT_EQ(vertices(), 0u);
    EXPECT_EQ(ribbon_->time_to_, 0.0f);
    ribbon_->update(-600, 400);
    EXPECT_NEAR(height(ribbon_->segments_[0][0]), 1099.3, 1e-3);

    ribbon_->setBaseAlt(100.0);  // within half a metre: nothing
    EXPECT_EQ(vertices(), 401u);
    EXPECT_EQ(ribbon_->base_alt_, 100.3);

    ribbon_->setBaseAlt(101.0);
    EXPECT_EQ(ribbon_->sample_count_, 0);
    ribbon_->update(-600, 400);
    EXPECT_EQ(vertices(), 401u);
    EXPECT_NEAR(height(ribbon_->segments_[0][0]), 1100.0, 1e-3);
    EXPECT_NEAR(height(ribbon_->segments_[1].back()), 1100.0, 1e-2);

    // A colour puts the base back to 0 without a rebuild; later samples
    // are 101 m lower, and 101 again rebuilds everything.
    ribbon_->setColor(NyxColor4f(1, 0, 0, 1));
    EXPECT_EQ(ribbon_->base_alt_, 0.0);
    fly(1);
    ribbon_->update(-600, 401);
    EXPECT_NEAR(height(ribbon_->segments_.back().back()), 999.0, 1e-2);
    EXPECT_NEAR(height(ribbon_->segments_[0][0]), 1100.0, 1e-3);
    ribbon_->setBaseAlt(101.0);
    ribbon_->update(-600, 401);
    EXPECT_NEAR(height(ribbon_->segments_.back().back()), 1100.0, 1e-2);
}

TEST_F(VskTrackRibbonTest, TheBandEndsFiveMetresBeforeTheAircraft) {
    fly(10);  // last sample at 90 m
    ribbon_->update(-600, 10);
    // The aircraft 3 m past its last sample: that one is too near.
    aircraft_.lon_ = lonAt(93.0);
    auto strips = ribbon_->drawnStrips();
    ASSERT_EQ(strips.size(), 2u);
    EXPECT_EQ(strips[0].size(), 18u);
    ASSERT_EQ(strips[1].size(), 4u);
    // From the 80-m sample to 5 m short of the aircraft's lower point.
    double const lon = aircraft_.lon_ * Amx::deg_to_rad;
    AmxPoint3f const lower(static_cast<float>((R + 999.0) * std::cos(lon) - (R + 1000.0)),
                           static_cast<float>((R + 999.0) * std::sin(lon)), 0.0f);
    auto dist = [](AmxPoint3f const& a, AmxPoint3f const& b) {
        return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
    };
    EXPECT_NEAR(dist(strips[1][0], lower), 13.0f, 1e-2);
    EXPECT_NEAR(dist(strips[1][2], lower), 5.0f, 1e-3);
    EXPECT_NEAR(strips[1][3].x - strips[1][2].x, 2.0f, 1e-3);
    EXPECT_NEAR(strips[1][3].y, strips[1][2].y, 1e-3);

    // Within 5 m of every sample: nothing at all.
    ribbon_->init(&aircraft_, 300, 0.0);
    aircraft_.fixes_.resize(1);
    aircraft_.lon_ = lonAt(4.0);
    ribbon_->update(-600, 10);
    strips = ribbon_->drawnStrips();
    ASSERT_EQ(strips.size(), 1u);
    EXPECT_TRUE(strips[0].empty());
}

TEST_F(VskTrackRibbonTest, TheRibbonIsNeverCulledAndLeavesTheSceneWithItsHook) {
    ribbon_->recalcBSphere();
    EXPECT_TRUE(std::isinf(ribbon_->bs_radius_));
    KbxRef<NyxGroup> group = new NyxGroup(&scene_);
    {
        VskRibbonVisual hook(&scene_, aircraft_, 2.0);
        group->addChild(hook.node_.get());
        EXPECT_EQ(hook.node_->alt_offset_, 2.0);
        hook.setColor(VskColor4f(0.2f, 0.4f, 0.6f, 1.0f));
        EXPECT_EQ(hook.getColor(), VskColor4f(0.2f, 0.4f, 0.6f, 1.0f));
    }
    EXPECT_TRUE(group->getChildren().empty());
}

// The band seen from above the equator: y (east) to the right, x (up)
// down the screen, 2 pixels per metre, (0, 0) at pixel (20, 128).
class VskTrackRibbonDrawTest : public vttest::GLContextTest {
protected:
    void draw(bool followed, int max_strip_vertices = 300) {
        aircraft_.alt_ = 1000.0;
        for (int i = 0; i <= 10; ++i) {
            VskFix f;
            f.time = static_cast<float>(i);
            f.longitude = lonAt(i * step_m);
            f.altitude = 1000.0;
            aircraft_.fixes_.push_back(f);
        }
        aircraft_.lon_ = aircraft_.fixes_.back().longitude;
        auto* ribbon = new VskTrackRibbon(&scene_);
        ribbon->init(&aircraft_, max_strip_vertices, 0.0);
        ribbon->setColor(NyxColor4f(1, 0, 0, 1));
        ribbon->setThickness(3);
        ribbon->followed_ = [followed](VskAircraft const&) { return followed; };
        ribbon->update(-600, 10);
        scene_.root_->addChild(ribbon);
        TzxTerrain::curr_origin_ = ribbon->origin_;
        camera_->viewport_ = {0, 0, width, height};
        camera_->setLookAt(0, 0, 10, 0, 0, 0, -1, 0, 0);
        camera_->setOrtho(-10, 118, -64, 64, 0.1, 100.0);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene_.redraw(camera_.get());
        TzxTerrain::curr_origin_ = AmxPoint3d(0, 0, 0);
    }
    static std::array<uint8_t, 4> at(double east, double up) {
        return readPixel(static_cast<int>((east + 10) * 2), static_cast<int>(128 - up * 2));
    }

    NyxScene scene_;
    KbxRef<NyxCamera> camera_ = new NyxCamera;
    VskAircraft aircraft_;
};

TEST_F(VskTrackRibbonDrawTest, DrawsASixMetreTranslucentBandEndingShortOfTheAircraft) {
    draw(false);
    auto const band = at(50, 0);
    EXPECT_NEAR(band[0], 102, 6) << "red at alpha 0.4";
    EXPECT_LT(band[1], 6);
    EXPECT_GT(at(50, 2.5)[0], 90);
    EXPECT_GT(at(50, -2.5)[0], 90);
    EXPECT_GT(at(93, 0)[0], 90);
    for (auto [east, up] : {std::pair{50.0, 4.0}, {50.0, -4.0}, {97.0, 0.0}, {-3.0, 0.0}})
        EXPECT_EQ(at(east, up)[0], 0) << east << " " << up;
    EXPECT_EQ(glErrors(), 0u);
}

// Strips of four vertices: every strip is found in the kept points and the
// shared vertices leave no gap and no doubly blended seam.
TEST_F(VskTrackRibbonDrawTest, ShortStripsDrawOneContinuousBand) {
    draw(false, 4);
    for (double east : {5.0, 15.0, 30.0, 45.0, 60.0, 75.0, 90.0, 93.0}) {
        auto const band = at(east, 0);
        EXPECT_NEAR(band[0], 102, 6) << east;
    }
    EXPECT_EQ(at(97.0, 0)[0], 0);
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(VskTrackRibbonDrawTest, TheFollowedAircraftsBandIsMoreOpaque) {
    draw(true);
    EXPECT_NEAR(at(50, 0)[0], 204, 6);
}

}  // namespace
