#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "Amx.h"
#include "FakeSimulation.h"
#include "KbxRef.h"
#include "TzxGeo.h"
#include "VskAtmosphere.h"
#include "VskQuadTree.h"
#include "VskSink.h"
#include "VskSituation.h"
#include "VskThermal.h"
#include "WeatherDoubles.h"

namespace {

constexpr double lat0 = 45.0;
constexpr double lon0 = 6.0;

// Metres north and east of the reference point at an altitude, in degrees.
double north(double m, double alt = 0.0) { return lat0 + m / (Tzx::earth_radius + alt) / Amx::deg_to_rad; }
double east(double m, double alt = 0.0) {
    return lon0 + m / (Tzx::earth_radius + alt) / Amx::deg_to_rad / std::cos(lat0 * Amx::deg_to_rad);
}

class VskThermalTest : public ::testing::Test {
protected:
    VskThermalTest() : atm_(nullptr, VskGeoBounds{44.0, 5.0, 46.0, 7.0}) {
        atm_.setWeatherTime(1000000);
    }

    // A still layer, or one wind from the direction at the speed everywhere.
    void setWind(double from, double speed) {
        VskSituation stn;
        stn.wind_layers.push_back({0.0, from, speed});
        atm_.initialize(stn);
    }

    KbxRef<VskThermal> make(double height, double radius, double strength, double lifetime,
                            double start = -1.0, double foot = 500.0) {
        return new VskThermal(atm_, lat0, lon0, foot, static_cast<float>(height), static_cast<float>(radius),
                              static_cast<float>(strength), 1.0f, static_cast<float>(lifetime),
                              static_cast<float>(start));
    }

    void advance(double seconds) { atm_.clock().advance(seconds); }

    vttest::FakeSimulation sim_;
    VskAtmosphere atm_;
};

TEST_F(VskThermalTest, ProfileRowsAndTheirInterpolation) {
    VskThermal::initProfile();
    struct Case {
        double life, q, value;
    };
    Case const cases[] = {
        {0.0, 0.0, 0.0},   {0.1, 0.0, 0.9},   {0.1, 0.55, 0.0}, {0.2, 0.0, 0.95},  {0.3, 0.85, -0.9},
        {0.3, 1.0, 0.0},   {0.9, 0.3, -0.6},  {0.6, 0.0, 0.35}, {1.0, 0.3, 0.0},   {0.1, 1.0, 0.0},
        {0.3, 1.3, 0.0},
    };
    for (auto const& c : cases)
        EXPECT_NEAR(VskThermal::evalProfile(c.life, c.q), c.value, 1e-12) << c.life << " " << c.q;
}

TEST_F(VskThermalTest, ThePathDriftsDownwindWhileTheAirRises) {
    setWind(180.0, 10.0);  // from the south: drift 7.5 m/s north
    auto t = make(1000.0, 400.0, 2.0, 1200.0);
    ASSERT_EQ(t->path_.size(), 6u);
    // Slices of 200 m at 2 m/s: 100 s each, 750 m of drift per slice.
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR((t->path_[i].x - lat0) / Tzx::meters_to_deg, 750.0 * i, 1e-6) << i;
        EXPECT_NEAR(t->path_[i].y, lon0, 1e-12) << i;
        EXPECT_NEAR(t->path_[i].z, 500.0 + 200.0 * i, 1e-9) << i;
    }
    // The box holds the path and the foot with twice the radius around.
    EXPECT_NEAR(t->min_lat_, lat0 - 800.0 * Tzx::meters_to_deg, 1e-12);
    EXPECT_NEAR(t->max_lat_, north(3750.0 + 800.0), 1e-12);
    EXPECT_NEAR(t->max_lon_, east(800.0), 1e-12);

    // The centre follows the lean; below the foot it is the foot, above the
    // top the top.
    AmxPoint3d c = t->calcCenter(800.0);
    EXPECT_NEAR((c.x - lat0) / Tzx::meters_to_deg, 1125.0, 1e-6);
    EXPECT_EQ(t->calcCenter(100.0).x, lat0);
    EXPECT_EQ(t->calcCenter(100.0).z, 500.0);
    EXPECT_EQ(t->calcCenter(9000.0).z, 1500.0);

    // The foot still answers though the top stands 3.75 km downwind.
    advance(300.0);
    EXPECT_GT(t->eval(lat0, lon0, 520.0), 0.0);
    EXPECT_GT(t->eval(north(3750.0), lon0, 1450.0), 0.0);
    EXPECT_EQ(t->eval(lat0, lon0, 1450.0), 0.0);
}

TEST_F(VskThermalTest, ThePathRampsTheClimbNearFootAndTop) {
    setWind(270.0, 4.0);  // drift 3 m/s east
    auto t = make(300.0, 300.0, 3.0, 1200.0);
    // Slices of 60 m; middles at 30, 90, 150, 210, 270 m: ramps 0.3, 0.9,
    // 1, 0.9, 0.3 (the upper ones measured from the top).
    double const ramps[] = {0.3, 0.9, 1.0, 0.9, 0.3};
    double e = 0.0;
    for (int i = 0; i < 5; ++i) {
        e += 60.0 / (3.0 * ramps[i]) * 3.0;
        EXPECT_NEAR((t->path_[i + 1].y - lon0) / (Tzx::meters_to_deg / std::cos(lat0 * Amx::deg_to_rad)), e, 1e-6) << i;
    }
}

TEST_F(VskThermalTest, AStillPlaceholderIsAPointThatNeverLifts) {
    setWind(270.0, 10.0);
    auto t = make(0.0, 0.0, 0.0, 900.0);
    for (auto const& p : t->path_) {
        EXPECT_EQ(p.x, lat0);
        EXPECT_EQ(p.y, lon0);
        EXPECT_EQ(p.z, 500.0);
    }
    EXPECT_EQ(t->min_lat_, lat0);
    EXPECT_EQ(t->max_lat_, lat0);
    EXPECT_EQ(t->min_lon_, lon0);
    EXPECT_EQ(t->max_lon_, lon0);
    advance(300.0);
    EXPECT_EQ(t->eval(lat0, lon0, 500.0), 0.0);
    EXPECT_EQ(t->evalTurbulence(lat0, lon0, 500.0), 0.0);
    EXPECT_EQ(t->getStrength(500.0), 0.0);
}

TEST_F(VskThermalTest, StrengthFactorRampsWithHeightAndAge) {
    auto t = make(1000.0, 500.0, 4.0, 1000.0);
    struct Case {
        double age, alt, factor;
    };
    // Foot 500 m, top 1500 m, life 1000 s.
    Case const cases[] = {
        {30.0, 550.0, 0.25},  {30.0, 1000.0, 0.5},  {60.0, 1000.0, 1.0}, {500.0, 1450.0, 0.5},
        {500.0, 499.0, 0.0},  {500.0, 1501.0, 0.0}, {970.0, 1000.0, 0.5}, {1000.0, 1000.0, 0.0},
        {1001.0, 1000.0, 0.0}, {1001.0, 500.0, 0.0},
    };
    double now = 0.0;
    for (auto const& c : cases) {
        advance(c.age - now);
        now = c.age;
        EXPECT_NEAR(t->getStrength(c.alt), c.factor, 1e-9) << c.age << " " << c.alt;
    }
}

TEST_F(VskThermalTest, LiftFollowsTheProfileAcrossTheWideningColumn) {
    auto t = make(2000.0, 500.0, 4.0, 1000.0);
    advance(300.0);  // life fraction 0.3: the mature row, full age factor
    // At 1500 m (1000 m above the foot) the radius is 600 m.
    struct Case {
        double east_m, lift;
    };
    Case const cases[] = {
        {0.0, 4.0}, {120.0, 3.6}, {450.0, 0.0}, {480.0, -3.0}, {510.0, -3.6}, {570.0, -1.5}, {620.0, 0.0},
    };
    for (auto const& c : cases)
        EXPECT_NEAR(t->eval(lat0, east(c.east_m, 1500.0), 1500.0), c.lift, 1e-6) << c.east_m;
    // The rim belongs to the column; the row is 0 there.
    EXPECT_NEAR(t->eval(lat0, east(599.999, 1500.0), 1500.0), 0.0, 1e-4);
    // Outside the box, below the foot and above the top: nothing.
    EXPECT_EQ(t->eval(north(1200.0), lon0, 1500.0), 0.0);
    EXPECT_EQ(t->eval(lat0, lon0, 499.0), 0.0);
    EXPECT_EQ(t->eval(lat0, lon0, 2501.0), 0.0);
    EXPECT_EQ(t->eval(lat0, lon0, NAN), 0.0);
}

TEST_F(VskThermalTest, TurbulenceIsTheSlopeOfTheProfile) {
    auto t = make(2000.0, 500.0, 4.0, 1000.0);
    advance(300.0);
    // The radius at 1500 m is 600 m.
    EXPECT_NEAR(t->evalTurbulence(lat0, lon0, 1500.0), 0.0, 1e-12);
    // q = 0.5: |P(0.6) - P(0.4)| / 0.2 = |0.9 - 0.8667| / 0.2.
    EXPECT_NEAR(t->evalTurbulence(lat0, east(300.0, 1500.0), 1500.0), 4.0 * (0.9 - (1.0 - 0.2 / 0.15 * 0.1)) / 0.2,
                1e-6);
    // q = 0.8: |P(0.9) - P(0.7)| / 0.2 = |-0.75 - 0.5| / 0.2.
    EXPECT_NEAR(t->evalTurbulence(lat0, east(480.0, 1500.0), 1500.0), 4.0 * 1.25 / 0.2, 1e-5);
    EXPECT_EQ(t->evalTurbulence(lat0, east(700.0, 1500.0), 1500.0), 0.0);
}

TEST_F(VskThermalTest, LiveStartsAtBirthAndEndsAfterTheLifetime) {
    // Born 100 s from now on the weather clock: not alive, no lift, and not
    // taken for very old.
    auto t = make(1000.0, 500.0, 4.0, 600.0, (1000000.0 + 100000.0) / 1000.0);
    EXPECT_FALSE(t->isAlive());
    EXPECT_EQ(t->eval(lat0, lon0, 1000.0), 0.0);
    EXPECT_EQ(t->getStrength(1000.0), 0.0);
    EXPECT_EQ(t->lifeFraction(), 0.0);
    advance(100.0);
    EXPECT_TRUE(t->isAlive());
    advance(600.0);
    EXPECT_TRUE(t->isAlive());
    EXPECT_EQ(t->eval(lat0, lon0, 1000.0), 0.0);
    advance(0.001);
    EXPECT_FALSE(t->isAlive());
    EXPECT_EQ(t->lifeFraction(), 1.0);
    EXPECT_EQ(t->eval(lat0, lon0, 1000.0), 0.0);
}

TEST_F(VskThermalTest, AThermalBornLateInTheDayLivesOnPastMidnight) {
    atm_.setWeatherTime(23 * 3600 * 1000 + 55 * 60 * 1000);
    auto t = make(1000.0, 500.0, 4.0, 1200.0);
    advance(10.0 * 60.0);  // 00:05: half its life
    EXPECT_TRUE(t->isAlive());
    EXPECT_NEAR(t->lifeFraction(), 0.5, 1e-9);
    EXPECT_NE(t->eval(lat0, lon0, 1000.0), 0.0);
}

TEST_F(VskThermalTest, StartTimesAndLifetimesFromSeconds) {
    auto later = make(1000.0, 500.0, 4.0, 600.5, 2000.0);
    EXPECT_EQ(later->start_time_, 2000000);
    EXPECT_EQ(later->lifetime_, 600500);
    auto now = make(1000.0, 500.0, 4.0, -5.0);
    EXPECT_EQ(now->start_time_, 1000000);
    EXPECT_EQ(now->lifetime_, 0);
    EXPECT_TRUE(now->circling_dir_ == 1 || now->circling_dir_ == -1);
}

TEST_F(VskThermalTest, CloudsFadeInAndOutWithTheThermal) {
    auto t = make(1000.0, 500.0, 4.0, 600.0);
    KbxRef<weathertest::RecordingCloud> cloud = new weathertest::RecordingCloud();
    t->cloud_ = cloud.get();
    struct Step {
        double seconds;
        float visibility;
        int dirty;
    };
    Step const steps[] = {{0.0, 0.0f, 0}, {30.0, 0.5f, 1}, {0.0, 0.5f, 1}, {100.0, 1.0f, 2},
                          {440.0, 0.5f, 3}, {30.0, 0.0f, 4}, {10.0, 0.0f, 4}};
    for (auto const& s : steps) {
        advance(s.seconds);
        t->updateCloud();
        EXPECT_FLOAT_EQ(cloud->visibility_, s.visibility);
        EXPECT_EQ(cloud->dirty_calls_, s.dirty);
    }
}

}  // namespace

namespace {

// Leaves of the tree holding the item.
int leavesHolding(VskQuadTile const* tile, VskSpatialItem const* item) {
    if (!tile) return 0;
    int n = 0;
    for (auto const* i : tile->items())
        if (i == item) ++n;
    for (int d = 0; d < 4; ++d) n += leavesHolding(tile->child(static_cast<VskQuadTile::ChildDir>(d)), item);
    return n;
}

// At a pole the longitude spread of a radius has no bound: such items once got
// boxes a hundred trillion degrees wide.
TEST_F(VskThermalTest, ItemsAtThePolesKeepBoxesOnTheGlobe) {
    setWind(270.0, 10.0);
    struct Case {
        double lat, lon;
    };
    Case const cases[] = {{90.0, 0.0}, {-90.0, 120.0}, {89.99999, -179.5}};
    for (auto const& c : cases) {
        KbxRef<VskThermal> t = new VskThermal(atm_, c.lat, c.lon, 0.0, 2000.0f, 500.0f, 3.0f, 1.0f, 900.0f, -1.0f);
        KbxRef<VskSink> s = new VskSink(&atm_.clock(), c.lat, c.lon, 0.0, 4000.0, 500.0f, 2.0f, 900.0f);
        for (VskSpatialItem* item : {static_cast<VskSpatialItem*>(t.get()), static_cast<VskSpatialItem*>(s.get())}) {
            EXPECT_GE(item->min_lat_, -90.0) << c.lat;
            EXPECT_LE(item->max_lat_, 90.0) << c.lat;
            EXPECT_GE(item->min_lon_, -180.0) << c.lat;
            EXPECT_LE(item->max_lon_, 180.0) << c.lat;
            EXPECT_LT(item->min_lat_, item->max_lat_);
            EXPECT_LT(item->min_lon_, item->max_lon_);

            // Filed in a tree of the whole globe, the item takes one row of
            // leaves at most, and is found near the pole at any longitude.
            short const levels = 8;
            VskQuadTree tree(-90.0, -180.0, 90.0, 180.0, levels);
            tree.addItem(item);
            EXPECT_LE(leavesHolding(tree.root(), item), 1 << levels);
            EXPECT_LE(tree.root()->countTiles(), 4 * (2 << levels));
            double const near = c.lat > 0.0 ? 89.9999 : -89.9999;
            for (double lon : {-179.0, -60.0, 0.0, 100.0, 179.9}) {
                std::vector<VskSpatialItem*> found;
                tree.findItems(near, lon, VskSpatialItem::ITEM, found);
                EXPECT_EQ(found.size(), 1u) << c.lat << " " << lon;
            }
            tree.removeItem(item);
        }
    }
}

}  // namespace
