#include <cmath>

#include <gtest/gtest.h>

#include "Amx.h"
#include "KbxRef.h"
#include "TzxGeo.h"
#include "VskSink.h"

namespace {

constexpr double lat0 = -20.0;
constexpr double lon0 = 130.0;

double east(double m, double alt) {
    return lon0 + m / (Tzx::earth_radius + alt) / Amx::deg_to_rad / std::cos(lat0 * Amx::deg_to_rad);
}

class VskSinkTest : public ::testing::Test {
protected:
    // Bottom 1000 m, top 5000 m, radius 500 m, strength 2 m/s, 1000 s.
    VskSinkTest() : clock_(new VskWeatherClock(5000)) {
        sink_ = new VskSink(clock_.get(), lat0, lon0, 1000.0, 5000.0, 500.0f, 2.0f, 1000.0f);
    }
    void setLife(double fraction) { clock_->set(5000 + static_cast<std::int64_t>(fraction * 1000000.0)); }

    KbxRef<VskWeatherClock> clock_;
    KbxRef<VskSink> sink_;
};

TEST_F(VskSinkTest, ProfileSwellsStaysAndDiesAway) {
    struct Case {
        double life, q, value;
    };
    Case const cases[] = {{0.0, 0.0, 0.0},   {0.1, 0.0, -0.5},  {0.2, 0.0, -1.0}, {0.5, 0.3, -0.6},
                          {0.5, 0.45, -0.75}, {0.8, 0.7, -0.7}, {0.9, 0.0, -0.5}, {1.0, 0.6, 0.0},
                          {0.5, 1.0, 0.0},   {0.5, 1.2, 0.0}};
    for (auto const& c : cases)
        EXPECT_NEAR(VskSink::evalProfile(c.life, c.q), c.value, 1e-12) << c.life << " " << c.q;
}

TEST_F(VskSinkTest, BoxAndTypeFollowTheRadius) {
    EXPECT_EQ(sink_->type_, 5);
    EXPECT_NEAR(sink_->max_lat_ - sink_->min_lat_, 1000.0 * Tzx::meters_to_deg, 1e-12);
    EXPECT_NEAR(sink_->max_lon_ - sink_->min_lon_, 1000.0 * Tzx::meters_to_deg / std::cos(lat0 * Amx::deg_to_rad),
                1e-12);
}

TEST_F(VskSinkTest, SinkingAirInsideTheCylinderWithFringesAtBottomAndTop) {
    struct Case {
        double life, east_m, alt, lift;
    };
    Case const cases[] = {
        {0.1, 0.0, 3000.0, -1.0},     // half of the full row on the axis
        {0.5, 0.0, 3000.0, -2.0},     // full strength
        {0.5, 150.0, 3000.0, -1.2},   // q = 0.3
        {0.5, 499.0, 3000.0, -0.01},  // near the rim
        {0.5, 501.0, 3000.0, 0.0},    // outside the cylinder
        {0.5, 0.0, 1000.0, 0.0},      // on the bottom
        {0.5, 0.0, 1020.0, -1.0},     // 20 m above the bottom
        {0.5, 0.0, 4990.0, -0.5},     // 10 m below the top
        {0.5, 0.0, 5001.0, 0.0},      // above the top
        {0.95, 0.0, 3000.0, -0.5},    // dying away
        {1.5, 0.0, 3000.0, 0.0},      // after its duration
    };
    for (auto const& c : cases) {
        setLife(c.life);
        EXPECT_NEAR(sink_->eval(lat0, east(c.east_m, c.alt), c.alt), c.lift, 1e-6) << c.life << " " << c.east_m;
    }
    EXPECT_EQ(sink_->eval(lat0 + 0.01, lon0, 3000.0), 0.0);
    EXPECT_EQ(sink_->eval(NAN, lon0, 3000.0), 0.0);
    EXPECT_EQ(sink_->eval(lat0, lon0, NAN), 0.0);
}

TEST_F(VskSinkTest, TurbulenceIsTheRadialSlope) {
    setLife(0.5);
    // On the axis both samples fall at q = 0.1.
    EXPECT_NEAR(sink_->evalTurbulence(lat0, lon0, 3000.0), 0.0, 1e-12);
    // q = 0.45: samples -0.85 and -0.65.
    EXPECT_NEAR(sink_->evalTurbulence(lat0, east(225.0, 3000.0), 3000.0), 1.0 * 2.0, 1e-5);
    EXPECT_NEAR(sink_->evalTurbulence(lat0, east(225.0, 1020.0), 1020.0), 1.0, 1e-5);
    EXPECT_EQ(sink_->evalTurbulence(lat0, east(600.0, 3000.0), 3000.0), 0.0);
}

TEST_F(VskSinkTest, AgesOnTheWeatherClockAcrossMidnight) {
    // Born at 23:50 of the simulated day; the clock runs on past 24:00.
    std::int64_t const born = (23 * 60 + 50) * 60 * 1000;
    clock_->set(born);
    KbxRef<VskSink> late = new VskSink(clock_.get(), lat0, lon0, 0.0, 4000.0, 500.0f, 2.0f, 1200.0f);
    clock_->advance(15 * 60.0);  // 00:05
    EXPECT_NEAR(late->lifeFraction(), 0.75, 1e-9);
    EXPECT_NEAR(late->eval(lat0, lon0, 2000.0), -2.0, 1e-9);
    EXPECT_FALSE(late->hasExpired());
    clock_->advance(5 * 60.0);  // exactly the duration
    EXPECT_FALSE(late->hasExpired());
    clock_->advance(0.001);
    EXPECT_TRUE(late->hasExpired());
    EXPECT_EQ(late->eval(lat0, lon0, 2000.0), 0.0);
}

TEST_F(VskSinkTest, ANegativeStrengthLiftsAndStillReportsTurbulence) {
    KbxRef<VskSink> odd = new VskSink(clock_.get(), lat0, lon0, 0.0, 4000.0, 500.0f, -1.0f, 1000.0f);
    clock_->set(5000 + 500000);
    EXPECT_NEAR(odd->eval(lat0, lon0, 2000.0), 1.0, 1e-9);
    EXPECT_NEAR(odd->evalTurbulence(lat0, east(225.0, 2000.0), 2000.0), 1.0, 1e-5);
}

}  // namespace
