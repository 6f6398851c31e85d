// Picking the terrain through a pixel: the visitor's hits against a
// Moller-Trumbore intersection, written here, of the triangles the last
// frame drew, over a ray made here from the camera's frustum. The nearest
// hit in front of the near point comes first; what lies behind, or only
// sky, gives nothing.

#include <cmath>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "LogCapture.h"
#include "NyxGroup.h"
#include "NyxTransform.h"
#include "RayTriangle.h"
#include "TestSupport.h"
#include "TileScenery.h"
#include "objects/TzxRayIntersectVisitor.h"

using namespace tiletest;

namespace {

using Tri = TzxRayIntersectVisitor::Triangle;

std::optional<double> mollerTrumbore(AmxPoint3d const& o, AmxVector3d const& d, Tri const& t) {
    return vttest::mollerTrumbore(o, d, t.a, t.b, t.c);
}

// The line through pixel (x, y): from the eye at curr_origin_ through the
// near-plane point of the pixel's corner, as the camera's frustum places it.
void pixelRay(View const& v, int x, int y, AmxPoint3d& eye, AmxVector3d& dir) {
    NyxCamera const& c = v.camera;
    double const sx = double(x - c.viewport_[0]) / c.viewport_[2];
    double const sy = double(y - c.viewport_[1]) / c.viewport_[3];
    double const ex = c.getLeft() + sx * (c.getRight() - c.getLeft());
    double const ey = c.getBottom() + sy * (c.getTop() - c.getBottom());
    double const ez = -c.getNear();
    // Eye axes in the drawing frame: the rows of the view's rotation.
    float const* m = c.view_matrix_.m_;
    dir = AmxVector3d(m[0] * ex + m[1] * ey + m[2] * ez, m[4] * ex + m[5] * ey + m[6] * ez,
                      m[8] * ex + m[9] * ey + m[10] * ez);
    dir.normalize();
    eye = TzxTerrain::curr_origin_;
}

double northDeg(double metres) { return metres / (Tzx::earth_radius * Amx::deg_to_rad); }

class TzxRayIntersectVisitorTest : public ::testing::Test {
protected:
    // A ridge running east-west through the centre, flat ground around it.
    void SetUp() override {
        TzxRidgeField const ridge(lat_c, lon_c, 300.0, 600.0, 2000.0);
        ASSERT_TRUE(s_.open(ridge, params(8000.0, 3, 3)));
        s_.loadAll();
    }

    Scenery s_;
};

TEST_F(TzxRayIntersectVisitorTest, NearestHitInFrontAgreesWithMollerTrumbore) {
    struct Case {
        char const* what;
        double north, alt;       // eye: metres north of the centre, altitude
        double look_n, look_up;  // a point ahead: metres north, metres up
        bool ground_behind;      // the line also meets ground behind the eye
    };
    // North of the ridge, low: the line's way back pierces the ridge. Above
    // the ridge looking along it: rays cross both flanks.
    Case const cases[] = {
        {"down the north side, ridge behind", 2500.0, 400.0, 3500.0, 400.0 - 176.0, true},
        {"across the ridge from the south", -3000.0, 700.0, 3000.0, 0.0, false},
        {"straight down on the crest", 0.0, 2500.0, 1.0, -2500.0, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        double const lat = lat_c + northDeg(c.north);
        View v(lat, lon_c, c.alt, lat_c + northDeg(c.look_n), lon_c, c.look_up);
        for (int frame = 0; frame < 4; ++frame) refine(s_, v);
        std::vector<Tri> const tris = TzxRayIntersectVisitor::drawnTriangles(s_.terrain_);
        ASSERT_FALSE(tris.empty());
        KbxRef<NyxCamera> cam = new NyxCamera(v.camera);
        int behind = 0, pixels_hit = 0;
        for (int y = 8; y < 256; y += 30)
            for (int x = 8; x < 256; x += 30) {
                AmxPoint3d eye;
                AmxVector3d dir;
                pixelRay(v, x, y, eye, dir);
                std::optional<double> nearest;
                for (Tri const& t : tris) {
                    std::optional<double> const h = mollerTrumbore(eye, dir, t);
                    if (!h) continue;
                    if (*h < 0.0) ++behind;
                    else if (*h >= v.camera.getNear() && (!nearest || *h < *nearest)) nearest = h;
                }
                TzxRayIntersectVisitor ray(cam.get(), x, y);
                ray.searchTerrain(s_.terrain_);
                if (!nearest) {
                    EXPECT_TRUE(ray.hits_.empty()) << x << ", " << y;
                    continue;
                }
                ++pixels_hit;
                ASSERT_FALSE(ray.hits_.empty()) << x << ", " << y;
                AmxPoint3d const want = eye + dir * *nearest;
                EXPECT_LT((ray.hits_.front().position - want).length(), 0.01 + 2e-5 * *nearest) << x << ", " << y;
                EXPECT_NE(ray.hits_.front().tile, nullptr);
                for (std::size_t i = 0; i < ray.hits_.size(); ++i) {
                    EXPECT_GE(ray.hits_[i].distance, 0.0);
                    if (i > 0) {
                        EXPECT_GE(ray.hits_[i].distance, ray.hits_[i - 1].distance);
                    }
                }
            }
        EXPECT_GT(pixels_hit, 20);
        EXPECT_EQ(behind > 0, c.ground_behind);
    }
}

TEST_F(TzxRayIntersectVisitorTest, SkyWithGroundBehindGivesNoHit) {
    // Just above the ridge's north flank looking up and away from it: only
    // sky ahead, while the line's way back goes through the ridge.
    double const lat = lat_c + northDeg(500.0);
    View v(lat, lon_c, 800.0, lat_c + northDeg(1500.0), lon_c, 800.0 + 700.0);
    for (int frame = 0; frame < 4; ++frame) refine(s_, v);
    std::vector<Tri> const tris = TzxRayIntersectVisitor::drawnTriangles(s_.terrain_);
    KbxRef<NyxCamera> cam = new NyxCamera(v.camera);
    int behind = 0;
    for (int y = 0; y < 256; y += 51)
        for (int x = 0; x < 256; x += 51) {
            AmxPoint3d eye;
            AmxVector3d dir;
            pixelRay(v, x, y, eye, dir);
            for (Tri const& t : tris) {
                std::optional<double> const h = mollerTrumbore(eye, dir, t);
                EXPECT_FALSE(h && *h > 0.0);
                if (h && *h < 0.0 && ((t.b - t.a).cross(t.c - t.a)).dot(dir) < 0.0) ++behind;
            }
            TzxRayIntersectVisitor ray(cam.get(), x, y);
            ray.searchTerrain(s_.terrain_);
            EXPECT_TRUE(ray.hits_.empty()) << x << ", " << y << ": " << ray.hits_.front().distance;
        }
    // Ground facing the ray's way lies behind the eye: a line test alone
    // would report it.
    EXPECT_GT(behind, 0);
}

TEST_F(TzxRayIntersectVisitorTest, SceneWalkReachesTheTerrainUnlessHidden) {
    // The group holds the terrain by a counted reference; the scenery owns it.
    s_.terrain_.incRef();
    KbxRef<NyxGroup> root = new NyxGroup(&s_.scene_);
    KbxRef<NyxTransform> place = new NyxTransform(&s_.scene_);
    root->addChild(place.get());
    place->addChild(&s_.terrain_);
    double const lat = lat_c + northDeg(-3000.0);
    View v(lat, lon_c, 700.0, lat_c + northDeg(3000.0), lon_c, 0.0);
    for (int frame = 0; frame < 4; ++frame) refine(s_, v);
    // The drawing origin moved: the terrain's sphere is relative to it.
    s_.terrain_.invalidateBSphere();
    KbxRef<NyxCamera> cam = new NyxCamera(v.camera);
    TzxRayIntersectVisitor direct(cam.get(), 128, 100);
    direct.searchTerrain(s_.terrain_);
    ASSERT_FALSE(direct.hits_.empty());
    TzxRayIntersectVisitor walked(cam.get(), 128, 100);
    root->accept(walked);
    ASSERT_EQ(walked.hits_.size(), direct.hits_.size());
    EXPECT_EQ(walked.hits_.front().tile, direct.hits_.front().tile);
    EXPECT_NEAR((walked.hits_.front().position - direct.hits_.front().position).length(), 0.0, 1e-6);
    EXPECT_TRUE(walked.state_stack_.empty());
    EXPECT_TRUE(walked.transform_stack_.empty());
    s_.terrain_.hidden_ = true;
    TzxRayIntersectVisitor hidden(cam.get(), 128, 100);
    root->accept(hidden);
    EXPECT_TRUE(hidden.hits_.empty());
    s_.terrain_.hidden_ = false;
    place->deleteChild(&s_.terrain_);
}

TEST_F(TzxRayIntersectVisitorTest, SharedEdgeIsReportedByBothTrianglesAndDegenerateOnesByNone) {
    TzxRayIntersectVisitor ray(nullptr, 0, 0);
    ray.ray_origin_ = AmxPoint3d(0.25, 0.25, 10.0);
    ray.ray_dir_ = AmxVector3d(0, 0, -1);
    // Anticlockwise seen from the ray's start; the ray runs down their
    // common edge from (0, 0) to (1, 1).
    AmxPoint3d const a(0, 0, 0), b(1, 0, 0), c(1, 1, 0), d(0, 1, 0);
    EXPECT_TRUE(ray.checkTriangle(a, b, c, false));
    EXPECT_TRUE(ray.checkTriangle(a, c, d, false));
    // Seen from behind, or wound the other way without the flip.
    EXPECT_FALSE(ray.checkTriangle(a, c, b, false));
    EXPECT_TRUE(ray.checkTriangle(a, c, b, true));
    // The repeated centre of a restarted fan: no area, no hit.
    EXPECT_FALSE(ray.checkTriangle(a, c, a, false));
    ASSERT_EQ(ray.hits_.size(), 3u);
    for (auto const& h : ray.hits_) {
        EXPECT_DOUBLE_EQ(h.distance, 10.0);
        EXPECT_NEAR((h.position - AmxPoint3d(0.25, 0.25, 0.0)).length(), 0.0, 1e-12);
    }
}

// A hit is one debug line of the log, never a line on standard error: a
// pick runs every frame the pointer moves.
TEST_F(TzxRayIntersectVisitorTest, HitsAreDebugLinesOfTheLog) {
    AmxPoint3d const a(0, 0, 0), b(1, 0, 0), c(1, 1, 0);
    auto pick = [&] {
        TzxRayIntersectVisitor ray(nullptr, 0, 0);
        ray.ray_origin_ = AmxPoint3d(0.75, 0.25, 10.0);
        ray.ray_dir_ = AmxVector3d(0, 0, -1);
        EXPECT_TRUE(ray.checkTriangle(a, b, c, false));
        ray.ray_origin_ = AmxPoint3d(5.0, 5.0, 10.0);
        EXPECT_FALSE(ray.checkTriangle(a, b, c, false));
    };
    for (Kbx::LogLevel level : {Kbx::LOG_DEBUG, Kbx::LOG_INFO}) {
        LogCapture log(level);
        vttest::StderrCapture err;
        pick();
        EXPECT_EQ(err.text(), "");
        std::string const text = log.text();
        std::string const line = "[debug]: Found quad tile containing ray";
        std::size_t const first = text.find(line);
        if (level == Kbx::LOG_DEBUG) {
            ASSERT_NE(first, std::string::npos) << text;
            EXPECT_EQ(text.find(line, first + line.size()), std::string::npos) << "one line for one hit";
        } else {
            EXPECT_EQ(first, std::string::npos) << text;
        }
    }
}

}  // namespace
