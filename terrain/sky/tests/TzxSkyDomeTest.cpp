// The dome's mesh: vertices on the sphere at their rings, a fan and one
// strip per ring that together cover the whole sphere but the hole under
// the skirt, every triangle facing the centre; 16-bit indices that never
// wrap, however many segments are asked for.

#include <GL/gl.h>

#include <climits>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "NyxIndexArray.h"
#include "NyxIndexRender.h"
#include "NyxScene.h"
#include "TzxSky.h"

namespace {

constexpr double pi = std::numbers::pi;

struct V {
    double x, y, z;
};
V unit(AmxPoint3f const& p) {
    double const l = std::sqrt(double(p.x) * p.x + double(p.y) * p.y + double(p.z) * p.z);
    return {p.x / l, p.y / l, p.z / l};
}
double dot(V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V cross(V a, V b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// Signed solid angle of a triangle seen from the origin (Van Oosterom and
// Strackee 1983); negative when its corners turn counter-clockwise seen
// from the origin, i.e. when GL draws it as a front face from there.
double solidAngle(V a, V b, V c) { return 2 * std::atan2(dot(a, cross(b, c)), 1 + dot(a, b) + dot(b, c) + dot(c, a)); }

struct Coverage {
    double total = 0;     // summed signed solid angle
    int back_facing = 0;  // triangles not facing the centre
    int triangles = 0;
    long max_index = -1;
};

// Every triangle of the dome's index arrays, as GL builds them.
Coverage cover(TzxSky const& sky) {
    Coverage c;
    auto const& points = sky.getVertexArray()->points();
    auto add = [&](int a, int b, int d) {
        double const w = solidAngle(unit(points[size_t(a)]), unit(points[size_t(b)]), unit(points[size_t(d)]));
        c.total += w;
        c.back_facing += w >= 0;
        ++c.triangles;
    };
    for (auto const& child : sky.getSkyGroup()->getChildren()) {
        auto const* node = dynamic_cast<NyxIndexRender const*>(child.get());
        if (!node) continue;
        for (auto const& array : node->getIndexArrays()) {
            c.max_index = std::max(c.max_index, array->maxIndex());
            int const n = array->getSize();
            for (int i = 2; i < n; ++i) {
                if (array->mode_ == GL_TRIANGLE_FAN)
                    add(array->getIndex(0), array->getIndex(i - 1), array->getIndex(i));
                else if (i % 2 == 0)
                    add(array->getIndex(i - 2), array->getIndex(i - 1), array->getIndex(i));
                else
                    add(array->getIndex(i - 1), array->getIndex(i - 2), array->getIndex(i));
            }
        }
    }
    return c;
}

// The sphere but the hole under the skirt ring, a regular polygon 5 degrees
// from the nadir: the pyramid over it spans the cap of that angle less the
// slivers between its sides and the circle.
double expectedCoverage(int segments) {
    double const a = 5 * pi / 180;
    double const cap = 2 * pi * (1 - std::cos(a));
    double const polygon_share = segments * std::sin(2 * pi / segments) / (2 * pi);  // area ratio in the plane
    return 4 * pi - cap * polygon_share;
}

TEST(TzxSkyDomeTest, DefaultDome) {
    NyxScene scene;
    TzxSky sky(&scene, 64, 32, 19000.0);
    EXPECT_EQ(sky.getNumSkyPoints(), 2113);
    EXPECT_EQ(sky.getVertexArray()->getSize(), 2113);
    EXPECT_EQ(sky.getColorArray()->getSize(), 2113);
    NyxVertexArrayGroup* group = sky.getSkyGroup();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->name_, "Sky Dome");
    EXPECT_EQ(group->vertex_array_.get(), sky.getVertexArray());
    EXPECT_EQ(group->color_array_.get(), sky.getColorArray());

    auto const& children = group->getChildren();
    ASSERT_EQ(children.size(), 33u);
    for (size_t i = 0; i < children.size(); ++i) {
        auto const* node = dynamic_cast<NyxIndexRender const*>(children[i].get());
        ASSERT_NE(node, nullptr);
        ASSERT_EQ(node->getIndexArrays().size(), 1u);
        NyxIndexArray const& a = *node->getIndexArrays()[0];
        if (i == 0) {
            EXPECT_EQ(node->name_, "Sky Dome Top");
            EXPECT_EQ(a.mode_, unsigned(GL_TRIANGLE_FAN));
            EXPECT_EQ(a.getSize(), 66);
        } else {
            EXPECT_EQ(node->name_, "Sky Dome Layer " + std::to_string(i));
            EXPECT_EQ(a.mode_, unsigned(GL_TRIANGLE_STRIP));
            EXPECT_EQ(a.getSize(), 130);
        }
    }

    // Each vertex on the sphere, at its ring's angle from the zenith.
    auto const& points = sky.getVertexArray()->points();
    for (int k = 0; k < 2113; ++k) {
        AmxPoint3f const p = points[size_t(k)];
        double const r = std::sqrt(double(p.x) * p.x + double(p.y) * p.y + double(p.z) * p.z);
        EXPECT_NEAR(r, 19000.0, 0.01) << k;
        int const ring = k == 0 ? 0 : (k - 1) / 64 + 1;
        double const want = ring <= 32 ? ring * 89.1 / 32 : 175.0;
        EXPECT_NEAR(std::acos(-p.z / r) * 180 / pi, want, 1e-3) << k;
    }

    Coverage const c = cover(sky);
    EXPECT_EQ(c.triangles, 64 + 32 * 128);
    EXPECT_EQ(c.back_facing, 0);
    EXPECT_NEAR(-c.total, expectedCoverage(64), 1e-4);
    EXPECT_EQ(c.max_index, 2112);
}

// Too many segments for 16-bit indices: the counts shrink together until
// the highest index fits; every array then reaches the last vertex
// without wrapping, and the dome still closes.
TEST(TzxSkyDomeTest, LargeCountsKeepIndicesIn16Bits) {
    struct Case {
        int segments, rings;
        bool clamped;
    };
    Case const cases[] = {
        {64, 32, false},          {360, 180, false},  {361, 181, true},
        {362, 181, true},         {1000, 500, true},  {100000, 1, true},
        {1, 100000, true},        {4096, 2048, true}, {INT_MAX, INT_MAX / 2, true},
        {INT_MAX, INT_MAX, true},
    };
    for (Case const& k : cases) {
        int w = k.segments, n = k.rings;
        EXPECT_EQ(TzxSky::clampCounts(w, n), k.clamped) << k.segments << "x" << k.rings;
        EXPECT_GE(w, 1);
        EXPECT_GE(n, 1);
        EXPECT_LE(static_cast<long long>(w) * (n + 1), TzxSky::max_index) << k.segments << "x" << k.rings;
        if (!k.clamped) {
            EXPECT_EQ(w, k.segments);
            EXPECT_EQ(n, k.rings);
        } else if (k.segments >= 2LL * k.rings && k.rings > 1) {
            // Proportions kept: still about two segments per ring, and most
            // of the index range used.
            EXPECT_NEAR(double(w) / n, double(k.segments) / k.rings, 0.05 * k.segments / k.rings);
            EXPECT_GT(static_cast<long long>(w) * (n + 1), TzxSky::max_index * 9 / 10);
        }
    }

    NyxScene scene;
    for (auto [segments, rings] : {std::pair{1000, 500}, std::pair{INT_MAX, INT_MAX / 2}, std::pair{100000, 1}}) {
        TzxSky sky(&scene, segments, rings, 19000.0);
        int const w = sky.getSkyWidth(), n = sky.getNumRings();
        EXPECT_EQ(sky.getNumSkyPoints(), w * (n + 1) + 1);
        ASSERT_LE(sky.getNumSkyPoints(), 65536);
        Coverage const c = cover(sky);
        EXPECT_EQ(c.max_index, sky.getNumSkyPoints() - 1) << segments;
        EXPECT_EQ(c.back_facing, 0) << segments;
        EXPECT_NEAR(-c.total, expectedCoverage(w), 1e-3) << segments;
    }
}

TEST(TzxSkyDomeTest, NoDomeFromCountsBelowOne) {
    NyxScene scene;
    int const counts[][2] = {{0, 0}, {0, 5}, {5, 0}, {-4, -2}, {-1, 3}, {1, -1}};
    for (auto const& c : counts) {
        TzxSky sky(&scene, c[0], c[1], 100.0);
        EXPECT_EQ(sky.getSkyGroup(), nullptr) << c[0] << "x" << c[1];
        EXPECT_EQ(sky.getColorArray(), nullptr);
        EXPECT_EQ(sky.getNumSkyPoints(), 0);
        // The sun still moves and has its colour.
        sky.setTurbidity(3);
        sky.setSunPosition(90, 30);
        EXPECT_NEAR(sky.getSunVector().y, -std::cos(30 * pi / 180), 1e-12);
        EXPECT_GT(sky.calculateSunColor().r, 0);
    }
}

TEST(TzxSkyDomeTest, NodesOutliveTheSky) {
    NyxScene scene;
    {
        TzxSky sky(&scene, 8, 4, 100.0);
        scene.root_->addChild(sky.getSkyGroup());
    }
    NyxNode* dome = scene.root_->findNode("Sky Dome");
    ASSERT_NE(dome, nullptr);
    auto* group = dynamic_cast<NyxVertexArrayGroup*>(dome);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->vertex_array_->getSize(), 8 * 5 + 1);
    EXPECT_EQ(group->color_array_->getSize(), 8 * 5 + 1);
}

}  // namespace
