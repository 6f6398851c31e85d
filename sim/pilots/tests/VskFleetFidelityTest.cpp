// The demo sailplanes against the published figures of their types (the
// test data file, copied from the publications): the polar test pilot
// measures each one's polar in sea-level air, dry and at maximum ballast,
// against the published three-point polar scaled with the root of the mass;
// a slow wings-level deceleration finds its stall, which lies at the
// published stalling speed or at a lift coefficient its wing sections can
// give; and it circles at 40 degrees of bank just above that stall.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Amx.h"
#include "CirclingFlight.h"
#include "PilotFlight.h"
#include "TestSupport.h"
#include "VskAircraftConfig.h"
#include "VskTestPilot.h"
#include "aero/VskAeroModel.h"
#include "aero/VskPmAeroModel.h"
#include "aero/VskPmAirfoil.h"
#include "aero/VskPmWingPanel.h"
#include "mass/VskAircraftMass.h"
#include "mass/VskAircraftMassElementWaterballast.h"

namespace {

using namespace vttest;

// One type's published figures, as the test data file holds them.
struct Published {
    std::string id;
    double mass = 0.0;   // kg, of the polar
    double water = 0.0;  // l, maximum ballast; negative where none is published
    double v[3] = {};    // km/h
    double w[3] = {};    // m/s, sinking positive
    double stall = 0.0;  // km/h; 0 where none is published
    double a = 0.0, b = 0.0, c = 0.0;  // the quadratic through the points

    // Sink (m/s, positive) at v km/h flown at mass kg.
    double sink(double v_kmh, double kg) const {
        double const k = std::sqrt(kg / mass);
        double const u = v_kmh / k;
        return k * (a * u * u + b * u + c);
    }
    double leastSinkSpeed(double kg) const { return std::sqrt(kg / mass) * b / (-2.0 * a); }
    double bestGlideSpeed(double kg) const { return std::sqrt(kg / mass) * std::sqrt(c / a); }
};

double readNumber(std::string const& word) {
    return word == "-" ? 0.0 : std::strtod(word.c_str(), nullptr);
}

std::vector<Published> readPublished() {
    std::vector<Published> all;
    std::ifstream in(std::string(VT_TEST_DATA) + "/published_polars.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string id, type, mass, water, v[3], w[3], stall;
        if (!(words >> id >> type >> mass >> water >> v[0] >> w[0] >> v[1] >> w[1] >> v[2] >> w[2] >> stall)) continue;
        Published p;
        p.id = id;
        p.mass = readNumber(mass);
        p.water = water == "-" ? -1.0 : readNumber(water);
        for (int i = 0; i < 3; ++i) {
            p.v[i] = readNumber(v[i]);
            p.w[i] = readNumber(w[i]);
        }
        p.stall = readNumber(stall);
        double const d01 = (p.w[1] - p.w[0]) / (p.v[1] - p.v[0]);
        double const d12 = (p.w[2] - p.w[1]) / (p.v[2] - p.v[1]);
        p.a = (d12 - d01) / (p.v[2] - p.v[0]);
        p.b = d01 - p.a * (p.v[0] + p.v[1]);
        p.c = p.w[0] - p.a * p.v[0] * p.v[0] - p.b * p.v[0];
        all.push_back(p);
    }
    return all;
}

std::vector<Published> const& published() {
    static std::vector<Published> const all = readPublished();
    return all;
}

std::vector<std::string> fleet() {
    std::vector<std::string> ids;
    for (Published const& p : published()) ids.push_back(p.id);
    return ids;
}

struct FleetFidelity : ::testing::TestWithParam<std::string> {
    DemoData data;
    FakeSimulation sim;
    FakeFlightModule module{sim};
    TempDir dir;

    FleetFidelity() {
        // Published polars hold in sea-level air at every height.
        module.atmosphere_.fixed_alt_ = true;
        module.atmosphere_.fixed_altitude_ = 0.0;
    }
    Published const& type() const {
        for (Published const& p : published())
            if (p.id == GetParam()) return p;
        static Published const none;
        return none;
    }
    ::testing::AssertionResult load(VskAircraft& aircraft) { return loadDemo(aircraft, type().id.c_str(), module, sim); }
};

std::vector<VskAircraftMassElementWaterballast*> tanks(VskAircraft& aircraft) {
    std::vector<VskAircraftMassElementWaterballast*> found;
    for (auto& e : aircraft.mass_model_->elements_)
        if (auto* tank = e->asWaterballast()) found.push_back(tank);
    return found;
}

// Fills the tanks with kg of water between them.
void fillWater(VskAircraft& aircraft, FakeFlightModule const& module, double kg) {
    std::vector<VskAircraftMassElementWaterballast*> const all = tanks(aircraft);
    for (auto* tank : all) tank->setMass(kg / static_cast<double>(all.size()));
    aircraft.mass_model_->timeStep(physics_dt, aircraft, module.atmosphere());
}

// The test pilot's speeds: the least-sink speed and every 10 km/h above it
// up to 180 km/h, inside the speeds the published points span (the slow end
// may lie a tenth below the first point: a little beyond it the quadratic
// still holds), with the best-glide speed among them; all scaled to the mass.
std::vector<double> testSpeeds(Published const& p, double kg) {
    double const k = std::sqrt(kg / p.mass);
    double const least_sink = p.leastSinkSpeed(kg), first_point = k * p.v[0];
    double const slowest = least_sink >= 0.9 * first_point ? least_sink : first_point;
    double const fastest = std::min(180.0, k * p.v[2]);
    std::vector<double> speeds{slowest, p.bestGlideSpeed(kg)};
    for (double v = 10.0 * std::floor(slowest / 10.0) + 10.0; v <= fastest + 1e-9; v += 10.0) speeds.push_back(v);
    std::sort(speeds.begin(), speeds.end());
    // A speed within 2 km/h of another adds nothing.
    std::vector<double> spaced;
    for (double v : speeds)
        if (spaced.empty() || v - spaced.back() > 2.0) spaced.push_back(v);
    return spaced;
}

// The polar test pilot's measurement of the aircraft at those speeds (km/h):
// the sinks it wrote (m/s, sinking positive), empty when it did not finish.
std::vector<double> measurePolar(VskAircraft& aircraft, FakeFlightModule& module, TempDir& dir,
                                 std::vector<double> const& speeds) {
    std::ostringstream cfg;
    cfg << "polar_x = [";
    for (double v : speeds) cfg << ' ' << v;
    cfg << " ]\npolar_file = " << dir.path() << "/polar.txt\nld_file = " << dir.path() << "/ld.txt\n";
    auto* pilot = new VskTestPilot;
    aircraft.autopilot_ = pilot;
    if (!pilot->initialize(dir.write("test.cfg", cfg.str()).c_str())) return {};
    if (!trimAt(aircraft, module, speeds.front(), 3000.0)) return {};
    StderrCapture quiet;
    for (int i = 0; i < 1200 * 50 && !pilot->polar_done_; ++i) aircraft.timeStep(physics_dt, module);
    quiet.text();
    if (!pilot->polar_done_) return {};
    std::vector<double> sinks;
    for (double s : pilot->sinks_) sinks.push_back(-s);
    return sinks;
}

// The vertex of the parabola through three points: (x, y) of the maximum.
void vertex(double const x[3], double const y[3], double& xm, double& ym) {
    double const d01 = (y[1] - y[0]) / (x[1] - x[0]), d12 = (y[2] - y[1]) / (x[2] - x[1]);
    double const a = (d12 - d01) / (x[2] - x[0]);
    double const b = d01 - a * (x[0] + x[1]);
    xm = -b / (2.0 * a);
    ym = y[1] + (xm - x[1]) * (a * (xm + x[1]) + b);
}

// Dry at the published mass and, where the type carries water, with the
// tanks full (the published maximum, or the aircraft's tanks where none is
// published): every speed within 3 % of the published sink, the best glide
// ratio and its speed within 3 %.
TEST_P(FleetFidelity, TestPilotMeasuresThePublishedPolar) {
    double const tolerance = 0.03;
    Published const& p = type();
    ASSERT_GT(p.mass, 0.0) << "no published figures for " << GetParam();
    double capacity = 0.0;
    {
        VskAircraft aircraft;
        ASSERT_TRUE(load(aircraft));
        EXPECT_NEAR(aircraft.mass_model_->total_mass_, p.mass, 0.5) << "dry, the mass of the published polar";
        for (auto* tank : tanks(aircraft)) capacity += tank->capacity_;
        if (p.water >= 0.0) {
            EXPECT_NEAR(capacity, p.water, 0.5) << "the published maximum water";
        }
    }
    std::vector<double> loads{0.0};
    if (capacity > 0.0) loads.push_back(capacity);
    for (double water : loads) {
        SCOPED_TRACE(testing::Message() << water << " kg of water");
        VskAircraft aircraft;
        ASSERT_TRUE(load(aircraft));
        if (water > 0.0) fillWater(aircraft, module, water);
        double const kg = aircraft.mass_model_->total_mass_;
        std::vector<double> const speeds = testSpeeds(p, kg);
        std::vector<double> const sinks = measurePolar(aircraft, module, dir, speeds);
        ASSERT_EQ(sinks.size(), speeds.size()) << "the test pilot did not finish";

        std::printf("%s, %.1f kg: km/h, sink m/s flown, published, error\n", p.id.c_str(), kg);
        std::vector<double> ratios;
        for (std::size_t i = 0; i < speeds.size(); ++i) {
            double const published = p.sink(speeds[i], kg);
            double const error = sinks[i] / published - 1.0;
            std::printf("  %6.1f %6.3f %6.3f %+6.1f %%\n", speeds[i], sinks[i], published, 100.0 * error);
            EXPECT_NEAR(error, 0.0, tolerance)
                << speeds[i] << " km/h: flies " << sinks[i] << " m/s, published " << published;
            ratios.push_back(speeds[i] / 3.6 / sinks[i]);
        }
        std::size_t best = 1;
        for (std::size_t i = 1; i + 1 < ratios.size(); ++i)
            if (ratios[i] > ratios[best]) best = i;
        ASSERT_LT(best + 1, ratios.size()) << "the best glide lies inside the speeds flown";
        double best_speed = 0.0, best_ratio = 0.0;
        vertex(&speeds[best - 1], &ratios[best - 1], best_speed, best_ratio);
        double const published_speed = p.bestGlideSpeed(kg);
        double const published_ratio = published_speed / 3.6 / p.sink(published_speed, kg);
        std::printf("  best glide %.1f at %.1f km/h, published %.1f at %.1f km/h\n", best_ratio, best_speed,
                    published_ratio, published_speed);
        EXPECT_NEAR(best_ratio, published_ratio, tolerance * published_ratio);
        EXPECT_NEAR(best_speed, published_speed, tolerance * published_speed);
    }
}

// Largest lift coefficient of the wing's sections, undeflected (finite-wing
// tables as the panels read them).
double sectionLiftLimit(VskAircraft const& aircraft, double& smallest) {
    auto const* model = dynamic_cast<VskPmAeroModel const*>(aircraft.aero_model_);
    double largest = 0.0;
    smallest = std::numeric_limits<double>::infinity();
    if (!model) return 0.0;
    for (VskPmAeroPanel const* panel : model->panels_) {
        auto const* wing = dynamic_cast<VskPmWingPanel const*>(panel);
        // The wing's strips: near the centre of gravity and off the fin.
        if (!wing || !wing->wingShape().airfoil || wing->point_.x < -2.0 || std::fabs(wing->shape().dihedral) > 0.5) continue;
        AmxTab2 const& cl = wing->wingShape().airfoil->cl_table_;
        for (int r = 0; r < cl.size(); ++r) {
            if (cl.x_[static_cast<std::size_t>(r)] != 0.0) continue;
            AmxTab1 const& row = cl.rows_[static_cast<std::size_t>(r)];
            double const top = *std::max_element(row.y_.begin(), row.y_.end());
            largest = std::max(largest, top);
            smallest = std::min(smallest, top);
        }
    }
    return largest;
}

struct StallRecord {
    double speed = 0.0;             // km/h, equivalent airspeed
    double lift_coefficient = 0.0;  // the largest, of the whole aircraft
};

// Slows the trimmed aircraft by 1 km/h every second with the wings level,
// as stalling speeds are measured, until it no longer follows. The largest
// lift coefficient it reached (over half-second means: the stall buffet
// shakes the lift) gives its slowest 1 g speed: a deceleration stalls below
// it, pulling less than its weight.
StallRecord decelerate(VskAircraft& aircraft, FakeFlightModule& module, double from_kmh) {
    StallRecord r;
    if (!trimAt(aircraft, module, from_kmh, 2000.0)) return r;
    srandom(1);  // the stall buffet's shaking
    BankSpeedHold hold(0.0, from_kmh / 3.6);
    double const area = aircraft.config_->wing_area_;
    double const dt = physics_dt;
    double slowest = from_kmh, cl = 0.0, cl_max = 0.0;
    for (double t = 0.0, target = from_kmh; t < 120.0; t += dt) {
        target = std::max(0.5 * from_kmh, target - dt);
        hold.setEas(target / 3.6);
        hold.apply(aircraft, module, dt);
        aircraft.timeStep(dt, module);
        // Lift: the aerodynamic force across the flight path in the plane
        // of symmetry (sea-level air: true airspeed is equivalent).
        AmxVector3d const& f = aircraft.aero_model_->force_;
        double const a = aircraft.alpha_;
        double const lift = f.x * std::sin(a) - f.z * std::cos(a);
        double const v = aircraft.tas_;
        cl += (lift / (0.5 * sea_level_density * v * v * area) - cl) * dt / 0.5;
        cl_max = std::max(cl_max, cl);
        slowest = std::min(slowest, v * 3.6);
        if (v * 3.6 > slowest + 10.0) break;  // stalled, the nose down
    }
    r.lift_coefficient = cl_max;
    if (cl_max > 0.0)
        r.speed = 3.6 * std::sqrt(aircraft.totalMass() * 9.81 / (0.5 * sea_level_density * area * cl_max));
    return r;
}

// The stall lies within 5 % of the published stalling speed where there is
// one, and for every type at 80 to 100 % of the largest lift coefficient of
// its wing sections. A pilot thermals at 40 degrees of bank 15 % above the
// stall of that turn (the 1 g stall times the root of its load factor):
// speed and bank hold there.
TEST_P(FleetFidelity, StallsWhereItsTypeDoesAndCirclesJustAbove) {
    Published const& p = type();
    ASSERT_GT(p.mass, 0.0) << "no published figures for " << GetParam();
    VskAircraft aircraft;
    ASSERT_TRUE(load(aircraft));
    double smallest = 0.0;
    double const largest = sectionLiftLimit(aircraft, smallest);
    // Where no stall is published, start from the speed of a lift
    // coefficient of 1.4.
    double const area = aircraft.config_->wing_area_;
    double const guess =
        p.stall > 0.0 ? p.stall : 3.6 * std::sqrt(p.mass * 9.81 / (0.5 * sea_level_density * area * 1.4));
    StallRecord const stall = decelerate(aircraft, module, 1.3 * guess);
    std::printf("%s, %.0f kg: stalls at %.1f km/h, CL %.2f; wing sections' cl max %.2f to %.2f", p.id.c_str(),
                aircraft.totalMass(), stall.speed, stall.lift_coefficient, smallest, largest);
    if (p.stall > 0.0) std::printf("; published stall %.0f km/h", p.stall);
    std::printf("\n");
    ASSERT_GT(stall.speed, 0.0);
    if (p.stall > 0.0) {
        EXPECT_NEAR(stall.speed, p.stall, 0.05 * p.stall);
    }
    EXPECT_GE(stall.lift_coefficient, 0.8 * smallest);
    EXPECT_LE(stall.lift_coefficient, largest);

    VskAircraft circling;
    ASSERT_TRUE(load(circling));
    double const bank = 40.0 * Amx::deg_to_rad;
    double const eas = 1.15 * stall.speed / 3.6 / std::sqrt(std::cos(bank));
    ASSERT_TRUE(trimAt(circling, module, eas * 3.6, 2000.0));
    BankSpeedHold hold(bank, eas);
    flyCircles(circling, module, hold, 30.0);
    CircleRecord const r = flyCircles(circling, module, hold, 60.0);
    std::printf("  circles at 40 degrees and %.1f km/h: %.1f km/h, bank error up to %.1f degrees, sinks %.2f m/s\n",
                eas * 3.6, r.mean_eas * 3.6, r.max_bank_error * Amx::rad_to_deg, -r.climb);
    EXPECT_NEAR(r.mean_eas, eas, 1.0 / 3.6);
    EXPECT_LT(r.max_bank_error, 2.0 * Amx::deg_to_rad);
}

INSTANTIATE_TEST_SUITE_P(Gliders, FleetFidelity, ::testing::ValuesIn(fleet()),
                         [](::testing::TestParamInfo<std::string> const& info) { return info.param; });

}  // namespace
