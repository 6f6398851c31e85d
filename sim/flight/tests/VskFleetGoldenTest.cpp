// The demo fleet flies the same flight as before the step was made faster:
// each type trimmed, then 5000 steps (100 s) of scripted stick, rudder and
// airbrake inputs through shear, a thermal column it passes off-centre and
// light turbulence, motors running where the type has one. The state at
// the end must match the golden state in data/fleet_golden.txt, which was
// captured from the step before any speed work and is only ever rewritten
// on purpose (when the physics changes), never to make this test pass:
//
//   VT_FLEET_GOLDEN_WRITE=$PWD/sim/flight/tests/data/fleet_golden.txt
//     build/sim/flight/VskFlight_tests --gtest_filter='FleetGolden.*'
// (one command line).
//
// The flight is well conditioned: a relative change of 1e-13 in the
// thermal's strength moves the end state by about 1e-12 m and 1e-13 m/s.
// The tolerances (0.1 mm, 1e-6 m/s, ...) leave room for reordered
// arithmetic (shared terms, trigonometry from geometry instead of libm) and
// for nothing that changes a law, a table or a coefficient.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Amx.h"
#include "FakeFlightModule.h"
#include "FakeSimulation.h"
#include "SteadyFlight.h"
#include "VskAircraft.h"
#include "VskAircraftControls.h"
#include "VskDataDir.h"

namespace {

std::string const demo_data_dir = std::string(VT_TEST_DATA) + "/../../../../data";
std::string const golden_path = std::string(VT_TEST_DATA) + "/fleet_golden.txt";

constexpr int steps = 5000;
constexpr double dt = 0.02;

struct Type {
    char const* name;
    double eas_kmh;
    double throttle;  // > 0: the motor is started and runs at this setting
};
Type const fleet[] = {{"stdcirrus", 90.0, 0.0}, {"twin2", 95.0, 0.0},      {"ls8", 90.0, 0.0},
                      {"ventus2", 90.0, 0.0},   {"antares18s", 90.0, 0.0}, {"antares20e", 100.0, 0.9},
                      {"pawnee", 110.0, 0.8}};

// The end state: position, velocity, rates, attitude, the accelerations the
// last forces gave, the wing's flex and the variometer.
struct EndState {
    double lat, lon, alt;
    double vn, ve, vd;
    double p, q, r;
    double qx, qy, qz, qw;
    double an, ae, ad;
    double flex;
    double te;
};
constexpr int fields = sizeof(EndState) / sizeof(double);

// Gentle enough never to stall a type (the stall buffet draws random
// numbers), busy enough to move every control surface and both wings
// through the air differently.
// A wing leveller (as a hands-off test flight has) keeps the types out of
// the spiral dive that they would otherwise enter.
void script(double t, VskAircraft const& ac, VskAircraftControls& c, double trim_ailerons) {
    double const w = 2.0 * Amx::pi;
    c.ailerons_ = trim_ailerons - 2.0 * ac.roll_ - 0.5 * ac.omega_.x;
    c.elevator_ = 0.0;
    c.rudder_ = 0.0;
    c.airbrakes_ = 0.0;
    if (t >= 10.0 && t < 30.0) {
        c.ailerons_ += 0.2 * std::sin(w * t / 8.0);
        c.rudder_ = 0.1 * std::sin(w * t / 8.0 + 0.5);
    } else if (t >= 30.0 && t < 50.0) {
        c.elevator_ = -0.08 * std::sin(w * t / 6.0);
    } else if (t >= 50.0 && t < 60.0) {
        c.airbrakes_ = 0.5;
    } else if (t >= 60.0 && t < 63.0) {
        c.ailerons_ += 0.15;
        c.rudder_ = 0.05;
    }
    c.ailerons_ = std::fmax(-1.0, std::fmin(1.0, c.ailerons_));
}

struct FleetGolden : ::testing::Test {
    FleetGolden() : saved_data_dir(Vsk::data_dir) { Vsk::data_dir = demo_data_dir; }
    ~FleetGolden() override { Vsk::data_dir = saved_data_dir; }

    // Still air for the trim; then a shear, a thermal column 60 m east of
    // the track 400 m ahead (so that its edge crosses the span) and
    // turbulence.
    void setAir(bool moving) {
        vttest::FakeAtmosphere& air = module.atmosphere_;
        double const k = moving ? 1.0 : 0.0;
        air.wind_ = AmxVector3d(3.0, -2.0, 0.0) * k;
        air.shear_ = AmxVector3d(0.004, 0.002, 0.0) * k;
        air.updraft_ = 2.5 * k;
        air.updraft_radius_ = 150.0;
        air.updraft_lat_ = 47.0 + 400.0 / (6378000.0 * Amx::deg_to_rad);
        air.updraft_lon_ = 8.0 + 60.0 / (6378000.0 * Amx::deg_to_rad * std::cos(47.0 * Amx::deg_to_rad));
        air.turbulence_ = 0.002 * k;
    }

    bool fly(Type const& type, EndState& end) {
        VskAircraft aircraft;
        std::string const dir = demo_data_dir + "/aircraft/" + type.name;
        if (!aircraft.initialize(dir.c_str(), "aircraft.cfg", module)) {
            ADD_FAILURE() << type.name << " not loaded: " << sim.logText();
            return false;
        }
        srandom(4711);
        setAir(false);
        vttest::TrimPoint trim;
        bool trimmed = vttest::trimStraightFlight(aircraft, module, type.eas_kmh / 3.6, 800.0, 47.0, 8.0, trim);
        if (trimmed && type.throttle > 0.0) {
            // The motor starts in flight, as a pilot starts it.
            aircraft.controls_->throttle_ = type.throttle;
            vttest::startEngine(aircraft, module);
            trimmed = vttest::trimStraightFlight(aircraft, module, type.eas_kmh / 3.6, 800.0, 47.0, 8.0, trim);
        }
        if (!trimmed) {
            ADD_FAILURE() << type.name << " not trimmed";
            return false;
        }
        setAir(true);
        for (int i = 0; i < steps; ++i) {
            script(i * dt, aircraft, *aircraft.controls_, trim.ailerons);
            aircraft.timeStep(dt, module);
            sim.advance(dt);
        }
        if (!aircraft.active_) {
            ADD_FAILURE() << type.name << " did not fly to the end";
            return false;
        }
        end = EndState{aircraft.lat_,        aircraft.lon_,         aircraft.alt_,         aircraft.v_ned_.x,
                       aircraft.v_ned_.y,    aircraft.v_ned_.z,     aircraft.omega_.x,     aircraft.omega_.y,
                       aircraft.omega_.z,    aircraft.quat_.x,      aircraft.quat_.y,      aircraft.quat_.z,
                       aircraft.quat_.w,     aircraft.accel_ned_.x, aircraft.accel_ned_.y, aircraft.accel_ned_.z,
                       aircraft.wing_flex_,  aircraft.te_vario_};
        return true;
    }

    std::string saved_data_dir;
    vttest::FakeSimulation sim;
    vttest::FakeFlightModule module{sim};
};

double const* values(EndState const& s) { return &s.lat; }

std::map<std::string, EndState> readGolden() {
    std::map<std::string, EndState> golden;
    std::ifstream in(golden_path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream row(line);
        std::string name;
        EndState s{};
        double* v = &s.lat;
        row >> name;
        int n = 0;
        while (n < fields && row >> v[n]) ++n;
        if (n == fields) golden[name] = s;
    }
    return golden;
}

TEST_F(FleetGolden, FleetEndsWhereItEndedBeforeTheStepWasMadeFaster) {
    if (char const* out = std::getenv("VT_FLEET_GOLDEN_WRITE")) {
        std::FILE* f = std::fopen(out, "w");
        ASSERT_NE(f, nullptr) << out;
        std::fputs("# End state of the demo fleet after the scripted flight of VskFleetGoldenTest.cpp:\n"
                   "# type lat lon alt vn ve vd p q r qx qy qz qw an ae ad flex te\n",
                   f);
        for (Type const& type : fleet) {
            EndState s{};
            ASSERT_TRUE(fly(type, s));
            std::fprintf(f, "%s", type.name);
            for (int i = 0; i < fields; ++i) std::fprintf(f, " %.17g", values(s)[i]);
            std::fputc('\n', f);
        }
        ASSERT_EQ(std::fclose(f), 0);
        GTEST_SKIP() << "golden state written to " << out;
    }

    std::map<std::string, EndState> const golden = readGolden();
    ASSERT_EQ(golden.size(), std::size(fleet)) << golden_path;
    double const m_per_deg = 6378000.0 * Amx::deg_to_rad;
    // Field by field: how far it may move, in its own unit.
    struct Tolerance {
        char const* what;
        int first, count;
        double tol;
    } const tolerances[] = {{"altitude (m)", 2, 1, 1e-4},
                            {"velocity (m/s)", 3, 3, 1e-6},
                            {"body rates (rad/s)", 6, 3, 1e-7},
                            {"attitude quaternion", 9, 4, 1e-8},
                            {"acceleration (m/s2)", 13, 3, 1e-5},
                            {"wing flex", 16, 1, 1e-6},
                            {"total-energy vario (m/s)", 17, 1, 1e-6}};
    for (Type const& type : fleet) {
        SCOPED_TRACE(type.name);
        EndState s{};
        ASSERT_TRUE(fly(type, s));
        ASSERT_EQ(golden.count(type.name), 1u);
        EndState const& g = golden.at(type.name);
        // Where the flight ended, in metres.
        double const north = (s.lat - g.lat) * m_per_deg;
        double const east = (s.lon - g.lon) * m_per_deg * std::cos(g.lat * Amx::deg_to_rad);
        EXPECT_NEAR(north, 0.0, 1e-4) << "north (m)";
        EXPECT_NEAR(east, 0.0, 1e-4) << "east (m)";
        // Each group's largest departure in its own unit: 0 when the
        // arithmetic is unchanged.
        std::printf("%-10s north %.1e m, east %.1e m", type.name, north, east);
        for (Tolerance const& t : tolerances) {
            double worst = 0.0;
            for (int i = t.first; i < t.first + t.count; ++i) {
                EXPECT_NEAR(values(s)[i], values(g)[i], t.tol) << t.what << ", field " << i;
                worst = std::fmax(worst, std::fabs(values(s)[i] - values(g)[i]));
            }
            std::printf(", %.1e", worst);
        }
        std::printf("\n");
    }
}

}  // namespace
