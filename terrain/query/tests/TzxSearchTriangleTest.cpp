#include <cmath>

#include <gtest/gtest.h>

#include "Amx.h"
#include "TzxGeo.h"
#include "TzxGroundQuery.h"
#include "TzxSearchTriangle.h"

namespace {

AmxPoint3d earthPoint(double lat, double lon, double h) {
    double const r = Tzx::earth_radius + h;
    return AmxPoint3d(r * std::cos(lat * Amx::deg_to_rad) * std::cos(lon * Amx::deg_to_rad),
                      r * std::cos(lat * Amx::deg_to_rad) * std::sin(lon * Amx::deg_to_rad),
                      r * std::sin(lat * Amx::deg_to_rad));
}

// Corners SW, SE, N of (lat, lon), anticlockwise seen from above, with
// heights h0..h2.
void setCorners(TzxSearchTriangle& t, double lat, double lon, double h0, double h1, double h2) {
    double const d = 0.001;
    t.p0_ = earthPoint(lat - d, lon - d, h0);
    t.p1_ = earthPoint(lat - d, lon + d, h1);
    t.p2_ = earthPoint(lat + d, lon, h2);
    t.normal_dirty_ = true;
}

class FixedNormalTile : public TzxQueryTile {
public:
    AmxVector3d vertexNormal(int vertex) const override {
        switch (vertex) {
        case 0: return AmxVector3d(0.0, 0.0, -1.0);
        case 1: return AmxVector3d(0.6, 0.0, -0.8);
        case 2: return AmxVector3d(0.0, -0.6, -0.8);
        default: return AmxVector3d(0.0, 0.0, -1.0);
        }
    }
};

TEST(TzxSearchTriangleTest, FreshRecordHasNoAnswer) {
    TzxSearchTriangle t(12.5f);
    EXPECT_EQ(t.resolution_, 12.5f);
    EXPECT_EQ(t.level_, -1);
    EXPECT_EQ(t.v0_, -1);
    EXPECT_EQ(t.strip_level_, -1);
    EXPECT_EQ(t.height_, 0.0);
    EXPECT_FALSE(t.normal_dirty_);
    EXPECT_FALSE(t.tile_.valid());
    EXPECT_EQ(t.getSmoothNormal(), AmxVector3d(0.0, 0.0, 0.0));
}

TEST(TzxSearchTriangleTest, PlanarInterpolationGivesBarycentricWeights) {
    AmxPoint3d const a(0.0, 0.0, 100.0), b(10.0, 0.0, 200.0), c(0.0, 20.0, 300.0);
    struct Case {
        double x, y, w1, w2, w3;
    } const cases[] = {
        {0.0, 0.0, 1.0, 0.0, 0.0},
        {10.0, 0.0, 0.0, 1.0, 0.0},
        {0.0, 20.0, 0.0, 0.0, 1.0},
        {5.0, 0.0, 0.5, 0.5, 0.0},
        {2.5, 5.0, 0.5, 0.25, 0.25},
    };
    for (auto const& k : cases) {
        double w1 = -1, w2 = -1, w3 = -1;
        double const z = TzxSearchTriangle::evalTriang(k.x, k.y, a, b, c, w1, w2, w3);
        EXPECT_NEAR(w1, k.w1, 1e-12) << k.x << "," << k.y;
        EXPECT_NEAR(w2, k.w2, 1e-12);
        EXPECT_NEAR(w3, k.w3, 1e-12);
        // The plane through the corners: z = 100 + 10 x + 10 y.
        EXPECT_NEAR(z, 100.0 + 10.0 * k.x + 10.0 * k.y, 1e-9);
    }
}

TEST(TzxSearchTriangleTest, FlatNormalPointsUpInBothFrames) {
    for (auto [lat, lon] : {std::pair{0.0, 0.0}, {47.5, 8.3}, {-33.0, 151.0}, {70.0, -120.0}}) {
        TzxSearchTriangle t;
        setCorners(t, lat, lon, 500.0, 500.0, 500.0);
        AmxVector3d const n = t.getSmoothNormal();
        EXPECT_FALSE(t.normal_dirty_);
        EXPECT_NEAR(n.x, 0.0, 1e-4) << lat << "," << lon;
        EXPECT_NEAR(n.y, 0.0, 1e-4);
        EXPECT_NEAR(n.z, -1.0, 1e-6);
        AmxVector3d radial = earthPoint(lat, lon, 0.0) - AmxPoint3d::origin;
        radial.normalize();
        EXPECT_NEAR(t.normal_.dot(radial), 1.0, 1e-6);
        EXPECT_NEAR(t.normal_.length(), 1.0, 1e-12);
    }
}

TEST(TzxSearchTriangleTest, SlopeTiltsTheNormalDownhill) {
    // Ground rising to the north: the normal leans south (negative north).
    TzxSearchTriangle t;
    setCorners(t, 45.0, 10.0, 0.0, 0.0, 22.26);  // 10 % over the 222.6 m to the north corner
    t.calcNormal();
    EXPECT_NEAR(t.local_normal_.x, -0.0995, 2e-3);
    EXPECT_NEAR(t.local_normal_.y, 0.0, 1e-3);
    EXPECT_LT(t.local_normal_.z, -0.9);
}

TEST(TzxSearchTriangleTest, TinAnswerBlendsVertexNormalsAndHoldsItsTile) {
    KbxRef<FixedNormalTile> tile(new FixedNormalTile);
    {
        TzxSearchTriangle t;
        t.tile_ = tile.get();
        EXPECT_EQ(tile->numRef(), 2);
        t.strip_level_ = 3;
        t.v0_ = 0;
        t.v1_ = 1;
        t.v2_ = 2;
        t.w0_ = 0.5;
        t.w1_ = 0.25;
        t.w2_ = 0.25;
        setCorners(t, 0.0, 0.0, 0.0, 0.0, 0.0);  // flat corners do not matter here
        AmxVector3d const n = t.getSmoothNormal();
        EXPECT_NEAR(n.x, 0.15, 1e-12);
        EXPECT_NEAR(n.y, -0.15, 1e-12);
        EXPECT_NEAR(n.z, -0.9, 1e-12);
        EXPECT_LT(n.length(), 1.0);
        // A quad-tile answer uses the flat normal even with a tile.
        t.strip_level_ = -1;
        EXPECT_NEAR(t.getSmoothNormal().z, -1.0, 1e-6);
    }
    EXPECT_EQ(tile->numRef(), 1);
}

// A level plane at 100 m for the default operations of the interface.
class LevelGround : public TzxGroundQuery {
public:
    bool findTriangle(double lat, double lon, TzxSearchTriangle& tri) const override {
        if (lat > 10.0) return false;
        setCorners(tri, lat, lon, 100.0, 100.0, 100.0);
        tri.height_ = 100.0;
        return true;
    }
    double calcElevation(double lat, double, double) const override {
        return lat > 10.0 ? no_data : 100.0;
    }
    bool intersectRay(AmxPoint3d const&, AmxVector3d const&, double, AmxPoint3d&) const override {
        return false;
    }
};

TEST(TzxGroundQueryTest, DefaultsAnswerFromTheTriangleSearch) {
    LevelGround g;
    TzxSearchTriangle t;
    EXPECT_EQ(g.calcElevationGuaranteed(5.0, 5.0, t), 100.0);
    EXPECT_EQ(g.calcElevationGuaranteed(20.0, 5.0, t), TzxGroundQuery::no_data);
    EXPECT_EQ(t.height_, 100.0);  // a failed search keeps the previous answer

    AmxVector3d n;
    ASSERT_TRUE(g.calcNormal(5.0, 5.0, n));
    EXPECT_NEAR(n.z, -1.0, 1e-6);
    EXPECT_FALSE(g.calcNormal(20.0, 5.0, n));
}

}  // namespace
