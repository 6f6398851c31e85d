#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "Amx.h"
#include "AmxGeo.h"
#include "FakeShapedTerrain.h"
#include "FakeSimulation.h"
#include "LocalGrid.h"
#include "TestSupport.h"
#include "TzxGeo.h"
#include "TzxSearchTriangle.h"
#include "VskAtmosphere.h"
#include "VskGeoMath.h"
#include "VskQuadTree.h"
#include "VskSink.h"
#include "VskSituation.h"
#include "VskThermal.h"
#include "WeatherDoubles.h"

namespace {

constexpr double lat0 = 45.0;
constexpr double lon0 = 6.0;

constexpr vttest::LocalGrid grid{lat0, lon0};

// Weather over ground around (45N, 6E) reaching 60 km each way, so that the
// whole 20 km square of weather items lies over ground; sun overhead.
class VskWeatherPopulationTest : public ::testing::Test {
protected:
    VskWeatherPopulationTest() : ground_(lat0, lon0, 300.0) {
        srandom(12345);
        bounds_ = grid.square(60000.0);
        atm_ = std::make_unique<VskAtmosphere>(&ground_, bounds_, &clouds_);
        VskSituation stn;
        stn.thermal_area = 10.0;
        stn.max_num_thermals = 0;
        stn.max_num_sink = 0;
        stn.cumulus_prob = 0.5;
        atm_->initialize(stn);
        atm_->setWeatherTime(10 * 3600 * 1000);
    }

    ~VskWeatherPopulationTest() override { err_.text(); }

    int thermalCount() const { return static_cast<int>(atm_->thermals().size()); }
    int sinkCount() const { return static_cast<int>(atm_->sinks().size()); }

    vttest::FakeSimulation sim_;
    vttest::StderrCapture err_;
    vttest::FakeShapedTerrain ground_;
    weathertest::RecordingClouds clouds_;
    VskGeoBounds bounds_;
    std::unique_ptr<VskAtmosphere> atm_;
};

TEST_F(VskWeatherPopulationTest, CloudsGoToStrongThermalsWithRoomBelowTheirBase) {
    atm_->thermal_strength_ = 5.0;
    atm_->thermal_ceiling_ = 2100.0;
    atm_->cumulus_base_ = 1800.0;
    struct Case {
        double prob, strength, height;
        bool cloud;
    };
    // Base 1800 m; room d = height - 300.
    Case const cases[] = {
        {1.0, 1.0, 1600.0, true},  {1.0, 1.0, 500.0, false}, {1.0, 1.0, 501.0, true},
        {0.0, 9.0, 1600.0, false}, {0.5, 5.0, 1600.0, false}, {0.5, 5.1, 1600.0, true},
        {0.8, 2.1, 1600.0, true},  {0.8, 1.9, 1600.0, false},
    };
    for (auto const& c : cases) {
        atm_->cumulus_prob_ = c.prob;
        std::size_t const before = clouds_.made_.size();
        VskThermal* t = atm_->addThermal(lat0, lon0, 500.0, c.height, 600.0, c.strength, 1.0, 900.0, -1.0);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->cloud_.valid(), c.cloud) << c.prob << " " << c.strength << " " << c.height;
        EXPECT_EQ(clouds_.made_.size(), before + (c.cloud ? 1 : 0));
        EXPECT_EQ(t->climb_top_, 500.0 + c.height - 300.0);
        if (c.cloud) {
            auto const& m = clouds_.made_.back();
            EXPECT_EQ(m.radius, 600.0f);
            EXPECT_EQ(m.alt, 500.0 + c.height - 300.0);
            EXPECT_EQ(t->cloud_->visibility_, 0.0f);
        }
    }
}

TEST_F(VskWeatherPopulationTest, ExpiredThermalsLeaveWithTheirClouds) {
    atm_->cumulus_prob_ = 1.0;
    VskThermal* shortlived = atm_->addThermal(lat0, lon0, 500.0, 1600.0, 600.0, 5.0, 1.0, 100.0, -1.0);
    VskThermal* longlived = atm_->addThermal(grid.north(5000.0), lon0, 500.0, 1600.0, 600.0, 5.0, 1.0, 1000.0, -1.0);
    VskThermalCloud* cloud = shortlived->cloud_.get();
    ASSERT_NE(cloud, nullptr);
    KbxRef<VskThermal> keep = shortlived;  // a pilot still flying in it

    // Searched from 3 km south: the short-lived one is the nearer.
    double const south = grid.north(-3000.0);
    double dist = 0.0;
    atm_->update(60.0, lat0, lon0);
    EXPECT_EQ(thermalCount(), 2);
    EXPECT_FLOAT_EQ(longlived->cloud_->visibility_, 1.0f);
    EXPECT_EQ(atm_->findNextThermal(south, lon0, 1000.0, dist, nullptr, -9999.0, 9999.0), shortlived);
    atm_->update(41.0, lat0, lon0);
    ASSERT_EQ(thermalCount(), 1);
    EXPECT_EQ(atm_->thermals().front().get(), longlived);
    // Gone from the searches too, though still held.
    EXPECT_EQ(atm_->findNextThermal(south, lon0, 1000.0, dist, nullptr, -9999.0, 9999.0), longlived);
    EXPECT_EQ(atm_->findNextThermalOnTrack(south, lon0, 1000.0, dist, 180.0, 30.0, nullptr, -9999.0, 9999.0),
              longlived);
    ASSERT_EQ(clouds_.deleted_.size(), 1u);
    EXPECT_EQ(clouds_.deleted_[0], cloud);
    std::vector<VskSpatialItem*> items;
    TzxSearchTriangle tri(5.0f);
    atm_->getItems(lat0, lon0, 1000.0, tri, items);
    EXPECT_TRUE(items.empty());
    // The kept thermal still reads a live clock.
    EXPECT_FALSE(keep->isAlive());
    EXPECT_EQ(keep->eval(lat0, lon0, 1000.0), 0.0);
}

TEST_F(VskWeatherPopulationTest, ThermalsAreRefilledTowardTheTimeOfDayTarget) {
    struct Case {
        int max, have;
        double tod;
        int most_attempts;
    };
    Case const cases[] = {{10, 9, 1.0, 2}, {10, 10, 1.0, 0}, {20, 0, 0.5, 20}, {25, 3, -0.2, 0}};
    for (auto const& c : cases) {
        atm_ = std::make_unique<VskAtmosphere>(&ground_, bounds_, &clouds_);
        VskSituation stn;
        stn.thermal_area = 10.0;
        atm_->initialize(stn);
        atm_->max_thermals_ = c.max;
        atm_->tod_scale_ = c.tod;
        for (int i = 0; i < c.have; ++i) atm_->addThermal(lat0, lon0, 500.0, 1000.0, 500.0, 4.0, 1.0, 3600.0, -1.0);
        ground_.triangle_queries_ = 0;
        atm_->updateThermals(lat0, lon0);
        EXPECT_LE(ground_.triangle_queries_, c.most_attempts) << c.max << " " << c.have;
        if (c.most_attempts > 0) {
            EXPECT_GT(ground_.triangle_queries_, 0);
        }
        int const target = static_cast<int>(c.max * c.tod);
        EXPECT_LE(thermalCount(), std::max(target, c.have));
    }
}

TEST_F(VskWeatherPopulationTest, NewThermalsRiseFromHillTopsToTheCeiling) {
    ground_.setCone(800.0, 3000.0);
    atm_->thermal_ceiling_ = 2500.0;
    // On the cone's eastern flank the walk goes west, up to the summit.
    VskThermal* t = atm_->createThermal(lat0, grid.east(1500.0));
    ASSERT_NE(t, nullptr);
    AmxPoint3d const& foot = t->foot();
    EXPECT_NEAR((foot.y - lon0) / (Tzx::meters_to_deg / std::cos(lat0 * Amx::deg_to_rad)), 0.0, 60.0);
    EXPECT_NEAR(foot.x, lat0, 60.0 * Tzx::meters_to_deg);
    EXPECT_NEAR(foot.z, ground_.elevationAt(foot.x, foot.y), 1e-6);
    EXPECT_GT(foot.z, 1050.0);
    EXPECT_NEAR(t->topAltitude(), 2500.0, 1e-3);
    EXPECT_GE(t->radius_, 150.0f);
    EXPECT_GE(t->strength_, 1.0f);
    EXPECT_GE(t->lifetime_, 600000);
    EXPECT_LE(t->lifetime_, 1800000);

    // On level ground the foot stays, 5 m above the ground.
    ground_.setPlain();
    VskThermal* flat = atm_->createThermal(grid.north(2000.0), lon0);
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(flat->foot().x, grid.north(2000.0));
    EXPECT_EQ(flat->foot().z, 305.0);
    // The ground has no tiles: told once, then counted until the weather goes
    // (five thermals in all, the cone's included).
    for (int i = 1; i <= 3; ++i) EXPECT_NE(atm_->createThermal(grid.north(2000.0 + 100 * i), lon0), nullptr);
    auto lines = [&](std::string const& text) {
        int n = 0;
        for (std::size_t at = sim_.logText().find(text); at != std::string::npos;
             at = sim_.logText().find(text, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(lines("creatThermal: No tile found at ("), 1) << sim_.logText();

    // No ground, no thermal.
    ground_.setExtent(1000.0);
    EXPECT_EQ(atm_->createThermal(grid.north(5000.0), lon0), nullptr);
    atm_.reset();
    EXPECT_EQ(lines("No tile found"), 2);
    EXPECT_EQ(lines("(repeated 4 more times)"), 1) << sim_.logText();
}

TEST_F(VskWeatherPopulationTest, DegenerateSettingsStillMakeThermals) {
    atm_->thermal_radius_ = 0.0;
    atm_->thermal_strength_ = 0.0;
    VskThermal* t = atm_->createThermal(lat0, lon0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->radius_, 150.0f);
    EXPECT_EQ(t->strength_, 1.0f);
}

TEST_F(VskWeatherPopulationTest, InitialPopulationFollowsTheTargetAndTheSun) {
    struct Case {
        int max;
        double tod;
        int attempts;
    };
    for (Case c : {Case{25, 0.4, 20}, Case{25, -0.3, 0}}) {
        atm_->max_thermals_ = c.max;
        atm_->tod_scale_ = c.tod;
        ground_.triangle_queries_ = 0;
        atm_->initThermals(lat0, lon0);
        EXPECT_EQ(ground_.triangle_queries_, c.attempts) << c.tod;
    }
    // Sun overhead: p = 0.5, so about half of the 20 attempts make one.
    EXPECT_GT(thermalCount(), 3);
    EXPECT_LT(thermalCount(), 17);
    // Aged at birth: some are well into their lives.
    bool aged = false;
    for (auto const& t : atm_->thermals()) aged = aged || t->lifeFraction() > 0.1;
    EXPECT_TRUE(aged);

    // A sun behind every slope leaves no chance for thermals.
    auto dark = std::make_unique<VskAtmosphere>(&ground_, bounds_, &clouds_);
    dark->initialize(VskSituation());
    dark->max_thermals_ = 100;
    dark->sun_dir_ = AmxVector3d(0.0, 0.0, 1.0);
    dark->initThermals(lat0, lon0);
    EXPECT_TRUE(dark->thermals().empty());
}

TEST_F(VskWeatherPopulationTest, SinkAreasFillUpAndRenewPastMidnight) {
    atm_->max_sinks_ = 60;
    // A sun on the horizon gives thermals no chance, so sink goes anywhere.
    atm_->sun_dir_ = AmxVector3d(1.0, 0.0, 0.0);
    atm_->setWeatherTime((23 * 60 + 30) * 60 * 1000);  // 23:30
    atm_->initThermals(lat0, lon0);
    EXPECT_EQ(sinkCount(), 60);
    for (auto const& s : atm_->sinks()) {
        EXPECT_EQ(s->bottom_, 305.0);
        EXPECT_EQ(s->top_, 4305.0);
        EXPECT_GE(s->radius_, 200.0f);
        EXPECT_LE(s->radius_, 1000.0f);
    }
    std::int64_t const start = atm_->clock().now();
    // Sink areas by birth time and place (addresses of dead ones get reused).
    std::set<std::tuple<std::int64_t, double, double>> seen;
    auto note = [&] {
        for (auto const& s : atm_->sinks()) seen.insert({s->created_, s->lat_, s->lon_});
    };
    note();

    // Three hours of frames across midnight: the areas live their durations,
    // are retired and replaced, and keep sinking the air.
    for (int i = 0; i < 3 * 3600 * 10; ++i) {
        atm_->update(0.1, lat0, lon0);
        if (i % 50 == 0) note();
    }
    // Areas expire between refreshes; a refresh retires and replaces them.
    atm_->updateSink(lat0, lon0);
    EXPECT_GT(seen.size(), 60u + 60u);
    EXPECT_GT(sinkCount(), 40);
    EXPECT_LE(sinkCount(), 60);
    int sinking = 0;
    for (auto const& s : atm_->sinks()) {
        // Every area of the first hour is gone.
        EXPECT_GT(s->created_, start + 3600 * 1000);
        EXPECT_FALSE(s->hasExpired());
        if (s->eval(s->lat_, s->lon_, 2000.0) < 0.0) ++sinking;
    }
    EXPECT_GT(sinking, sinkCount() / 2);
}

// Counts near the int limit once wrapped "twice the count" into a negative
// number, so that no weather was drawn at all.
TEST_F(VskWeatherPopulationTest, AbsurdCountsAreCappedAndStillFillTheSky) {
    int const big = std::numeric_limits<int>::max();
    struct Case {
        int setting, kept;
        bool warned;
    };
    Case const cases[] = {{big, VskAtmosphere::max_item_count, true},
                          {VskAtmosphere::max_item_count + 1, VskAtmosphere::max_item_count, true},
                          {-7, 0, true},
                          {250, 250, false}};
    for (auto const& c : cases) {
        sim_.clearLog();
        VskSituation stn;
        stn.thermal_area = 10.0;
        stn.max_num_thermals = c.setting;
        stn.max_num_sink = c.setting;
        ASSERT_TRUE(atm_->initialize(stn));
        std::string const text = sim_.logText();
        EXPECT_EQ(atm_->max_thermals_, c.kept) << c.setting;
        EXPECT_EQ(atm_->max_sinks_, c.kept) << c.setting;
        EXPECT_EQ(text.find("max_num_thermals") != std::string::npos, c.warned) << text;
        EXPECT_EQ(text.find("max_num_sink") != std::string::npos, c.warned) << text;
    }

    // Counts set past the cap directly are held to it by the population code.
    atm_->max_thermals_ = big;
    atm_->max_sinks_ = big;
    atm_->tod_scale_ = 1.0;
    atm_->sun_dir_ = AmxVector3d(0.0, 0.0, -1.0);
    ground_.triangle_queries_ = 0;
    atm_->updateThermals(lat0, lon0);
    EXPECT_GT(ground_.triangle_queries_, 0);
    EXPECT_GT(thermalCount(), 0);
    EXPECT_LE(thermalCount(), VskAtmosphere::max_item_count);
    ground_.triangle_queries_ = 0;
    atm_->updateThermals(lat0, lon0);
    EXPECT_LE(ground_.triangle_queries_, 2 * VskAtmosphere::max_item_count);

    atm_->initThermals(lat0, lon0);
    EXPECT_GT(sinkCount(), 0);
    EXPECT_LE(sinkCount(), VskAtmosphere::max_item_count);
}

TEST_F(VskWeatherPopulationTest, MultiplayerFlightsMakeNoRandomWeather) {
    atm_->multiplayer_ = true;
    atm_->max_thermals_ = 50;
    atm_->max_sinks_ = 10;
    atm_->addThermal(lat0, lon0, 500.0, 1000.0, 500.0, 4.0, 1.0, 10.0, -1.0);
    atm_->createSink(lat0, lon0);
    for (int i = 0; i < 2000; ++i) atm_->update(1.0, lat0, lon0);
    EXPECT_EQ(thermalCount(), 0);
    EXPECT_EQ(sinkCount(), 0);
}

TEST_F(VskWeatherPopulationTest, OffTheTerrainPlaceholdersKeepTheCount) {
    ground_.setExtent(-1.0);
    // Weather square reaching beyond the terrain's edge.
    double const edge_lat = bounds_.north - 0.5 * atm_->area_lat_;
    atm_->max_thermals_ = 200;
    atm_->updateThermals(edge_lat, lon0);
    int placeholders = 0;
    for (auto const& t : atm_->thermals()) {
        if (t->foot().x > bounds_.north) {
            ++placeholders;
            EXPECT_EQ(t->strength_, 0.0f);
            EXPECT_EQ(t->radius_, 0.0f);
            EXPECT_FALSE(t->cloud_.valid());
        }
    }
    EXPECT_GT(placeholders, 0);
}

TEST_F(VskWeatherPopulationTest, NextThermalPrefersCloudsAndSkipsNearAndAbandonedOnes) {
    atm_->cumulus_prob_ = 1.0;
    atm_->thermal_strength_ = 5.0;
    // Too little room below the cloud base for a cloud: 400 m columns.
    VskThermal* near = atm_->addThermal(grid.north(1000.0), lon0, 500.0, 400.0, 500.0, 4.0, 1.0, 3600.0, -1.0);
    VskThermal* clouded = atm_->addThermal(lat0, grid.east(4500.0), 500.0, 1600.0, 500.0, 6.0, 1.0, 3600.0, -1.0);
    VskThermal* close = atm_->addThermal(grid.north(-400.0), lon0, 500.0, 400.0, 500.0, 4.0, 1.0, 3600.0, -1.0);
    ASSERT_FALSE(near->cloud_.valid());
    ASSERT_FALSE(close->cloud_.valid());
    ASSERT_TRUE(clouded->cloud_.valid());
    // Distances count an arc minute as a nautical mile.
    double const nm = Amx::meters_per_radian / Tzx::earth_radius;
    double dist = 0.0;
    EXPECT_EQ(atm_->findNextThermal(lat0, lon0, 800.0, dist, nullptr, -9999.0, 9999.0), clouded);
    EXPECT_NEAR(dist, 4500.0 * nm, 0.5);
    EXPECT_EQ(atm_->findNextThermal(lat0, lon0, 800.0, dist, clouded, -9999.0, 9999.0), near);
    EXPECT_NEAR(dist, 1000.0 * nm, 0.5);
    near->given_up_ = true;
    EXPECT_EQ(atm_->findNextThermal(lat0, lon0, 800.0, dist, clouded, -9999.0, 9999.0), nullptr);
    EXPECT_EQ(dist, std::numeric_limits<double>::max());
}

TEST_F(VskWeatherPopulationTest, OnTrackSearchOnlyTakesThermalsInGlidingReach) {
    // From 1000 m at 30:1 onto feet at 500 m: 14.4 km of reach.
    VskThermal* far_ahead = atm_->addThermal(grid.north(15000.0), lon0, 500.0, 1000.0, 500.0, 4.0, 1.0, 3600.0, -1.0);
    VskThermal* aside = atm_->addThermal(lat0, grid.east(5000.0), 500.0, 1000.0, 500.0, 4.0, 1.0, 3600.0, -1.0);
    double dist = 0.0;
    EXPECT_EQ(atm_->findNextThermalOnTrack(lat0, lon0, 1000.0, dist, 0.0, 30.0, nullptr, -9999.0, 9999.0), aside);
    EXPECT_NEAR(dist, 5000.0 * Amx::meters_per_radian / Tzx::earth_radius, 0.5);
    // Higher up the thermal straight ahead wins.
    EXPECT_EQ(atm_->findNextThermalOnTrack(lat0, lon0, 1100.0, dist, 0.0, 30.0, nullptr, -9999.0, 9999.0),
              far_ahead);
    // Nothing in reach: the nearest thermal.
    EXPECT_EQ(atm_->findNextThermalOnTrack(lat0, lon0, 520.0, dist, 0.0, 30.0, nullptr, -9999.0, 9999.0), aside);
}

// A thermal on track just inside the gliding reach is taken before one
// near by but far off the track; just beyond the reach it is not. All
// round the compass, the short searches that pass far thermals over by a
// cheap distance floor must agree with the exact distance at the edge.
TEST_F(VskWeatherPopulationTest, GlidingReachHoldsToTheMetreAllRound) {
    double const reach = (1000.0 - 500.0 - 20.0) * 30.0;  // m
    for (double bearing = 0.0; bearing < 360.0; bearing += 15.0) {
        for (double edge : {-3.0, 3.0}) {
            SCOPED_TRACE(::testing::Message() << "bearing " << bearing << ", " << edge << " m from the edge");
            for (auto const& t : atm_->thermals()) t->given_up_ = true;  // the pair of the case before
            double la = 0.0, lo = 0.0;
            VskGeo::destination(lat0 * Amx::deg_to_rad, lon0 * Amx::deg_to_rad, bearing * Amx::deg_to_rad,
                                reach + edge, la, lo);
            VskThermal* ahead =
                atm_->addThermal(la * Amx::rad_to_deg, lo * Amx::rad_to_deg, 500.0, 1000.0, 300.0, 4.0, 1.0, 3600.0, -1.0);
            VskGeo::destination(lat0 * Amx::deg_to_rad, lon0 * Amx::deg_to_rad, (bearing + 170.0) * Amx::deg_to_rad,
                                2000.0, la, lo);
            VskThermal* behind =
                atm_->addThermal(la * Amx::rad_to_deg, lo * Amx::rad_to_deg, 500.0, 1000.0, 300.0, 4.0, 1.0, 3600.0, -1.0);
            ASSERT_TRUE(ahead && behind);
            double dist = 0.0;
            VskThermal* got =
                atm_->findNextThermalOnTrack(lat0, lon0, 1000.0, dist, bearing, 30.0, nullptr, -9999.0, 9999.0);
            EXPECT_EQ(got, edge < 0.0 ? ahead : behind);
        }
    }
}

// The nearest thermal (clouded ones at a tenth of their distance) of a
// field spread over a hundred kilometres, from points all over it, is the
// one an exact look at every thermal finds.
TEST_F(VskWeatherPopulationTest, NextThermalIsTheNearestOfAWideField) {
    atm_->cumulus_prob_ = 1.0;
    std::vector<VskThermal*> field;
    for (int i = 0; i < 300; ++i) {
        double const lat = lat0 - 0.5 + (std::rand() % 1000) / 1000.0;
        double const lon = lon0 - 0.7 + (std::rand() % 1000) / 714.0;
        // Half of them tall enough to carry a cloud.
        double const height = i % 2 ? 400.0 : 1600.0;
        field.push_back(atm_->addThermal(lat, lon, 500.0, height, 500.0, 6.0, 1.0, 3600.0, -1.0));
    }
    for (int k = 0; k < 60; ++k) {
        double const lat = lat0 - 0.6 + (std::rand() % 1000) / 833.0;
        double const lon = lon0 - 0.8 + (std::rand() % 1000) / 625.0;
        VskThermal* want = nullptr;
        double best = std::numeric_limits<double>::max(), want_dist = best;
        for (VskThermal* t : field) {
            AmxPoint3d const c = t->calcCenter(800.0);
            double course = 0.0, s = 0.0;
            Amx::courseAndDistance(lat * Amx::deg_to_rad, lon * Amx::deg_to_rad, c.x * Amx::deg_to_rad,
                                   c.y * Amx::deg_to_rad, course, s);
            double const score = t->cloud_ ? 0.1 * s : s;
            if (s > 500.0 && score < best) {
                best = score;
                want = t;
                want_dist = s;
            }
        }
        double dist = 0.0;
        EXPECT_EQ(atm_->findNextThermal(lat, lon, 800.0, dist, nullptr, -9999.0, 9999.0), want) << lat << " " << lon;
        EXPECT_EQ(dist, want_dist);
    }
}

}  // namespace
