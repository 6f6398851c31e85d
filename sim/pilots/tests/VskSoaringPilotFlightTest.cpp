// The AI pilot flies the demo sailplane round a triangle in a seeded
// thermal field, over flat ground and over a ridge across two legs, and
// is compared with the MacCready prediction for the thermals it used.
// VT_AI_TRIANGLE_KM sets the triangle's length (100 km by default; the
// flight takes a few seconds), VT_AI_SEED the weather's seed (31).

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "SoaringTaskFlight.h"
#include "VskAircraftConfig.h"
#include "VskAircraftControls.h"
#include "VskGeoMath.h"
#include "VskSoaringPilot.h"
#include "task/VskTask.h"

namespace {

using namespace vttest;

struct TaskResult {
    bool finished = false;
    double task_seconds = 0.0;
    double distance = 0.0;   // m
    double climb = 0.0;      // m gained while circling
    double climb_seconds = 0.0;
    int thermals = 0;
    double min_agl = 1e9;    // m, after the release
    double xc_kmh = 0.0;
    double mc_kmh = 0.0;     // MacCready prediction for the average climb
    double wall_seconds = 0.0;
    double start_margin = 0.0;  // m below the start altitude when it started
};

double triangleKm() {
    char const* env = std::getenv("VT_AI_TRIANGLE_KM");
    double const km = env ? std::atof(env) : 100.0;
    return km > 0.0 ? km : 100.0;
}

struct Flight {
    bool ridge;
    int search_interval;  // steps between the pilot's chances to search
};

// Flies the task; false with a message when set-up fails.
::testing::AssertionResult flyTriangle(Flight f, double km, unsigned seed, TaskResult& r) {
    DemoData data;
    SoaringDay day(field_lat, field_lon, seed, 4.0, 2500.0);
    day.search_interval_ = f.search_interval;
    if (f.ridge) day.ground_.setRidge(0.0, 600.0, 2500.0);  // north-south, across the first and last legs

    VskAircraft aircraft;
    std::string const dir = demo_data_dir + "/aircraft/stdcirrus";
    if (!aircraft.initialize(dir.c_str(), "aircraft.cfg", day)) return ::testing::AssertionFailure() << "no aircraft";
    TrimPoint trim;
    if (!trimStraightFlight(aircraft, day, 100.0 / 3.6, 1500.0, field_lat, field_lon, trim))
        return ::testing::AssertionFailure() << "no trim";

    VskTask task;
    double const side = km * 1000.0 / 3.0;
    task.tps_.push_back(pointAt(field_lat, field_lon, 0.0, 0.0, "Start"));
    task.tps_.push_back(pointAt(field_lat, field_lon, 30.0, side, "North-east"));
    task.tps_.push_back(pointAt(field_lat, field_lon, 90.0, side, "East"));
    task.tps_.push_back(pointAt(field_lat, field_lon, 0.0, 0.0, "Finish"));
    for (VskTaskPoint& tp : task.tps_) tp.elevation = day.ground_.elevationAt(tp.latitude, tp.longitude);
    task.curr_tp_ = 0;
    aircraft.task_ = &task;

    auto* pilot = new VskSoaringPilot;
    aircraft.autopilot_ = pilot;
    std::string const file = std::string(VT_TEST_DATA) + "/soaring_pilot.dat";
    if (!pilot->initialize(file.c_str())) return ::testing::AssertionFailure() << "pilot file";
    pilot->setSkillLevel(1.0);
    // A competition: released above the start altitude, it must lose height
    // at the gate before it may start.
    pilot->competition_ = true;
    pilot->start_height_ = 1300.0 + task.tps_.front().elevation;

    bool started = false, was_circling = false;
    double entry_alt = 0.0, t = 0.0;
    std::clock_t const wall0 = std::clock();
    double const limit = 6.0 * 3600.0 * km / 100.0 + 1800.0;
    while (t < limit && aircraft.active_) {
        day.step(physics_dt, aircraft.lat_, aircraft.lon_);
        aircraft.timeStep(physics_dt, day);
        t += physics_dt;
        if (t > 5.0) r.min_agl = std::min(r.min_agl, aircraft.alt_ - aircraft.calcElevation(day.terrain()));
        if (!started && pilot->task_started_ && pilot->waypoints_.size() == 3) {
            started = true;
            r.task_seconds = 0.0;
            r.start_margin = pilot->start_height_ - aircraft.alt_;
        }
        if (started) r.task_seconds += physics_dt;
        if (started && pilot->circling_ != was_circling) {
            if (pilot->circling_) {
                entry_alt = aircraft.alt_;
            } else {
                r.climb += aircraft.alt_ - entry_alt;
                ++r.thermals;
            }
        }
        if (started && pilot->circling_) r.climb_seconds += physics_dt;
        was_circling = pilot->circling_;
        if (pilot->task_ended_) {
            r.finished = true;
            break;
        }
    }
    r.wall_seconds = static_cast<double>(std::clock() - wall0) / CLOCKS_PER_SEC;
    r.distance = 3.0 * side;
    if (r.finished) r.xc_kmh = r.distance / r.task_seconds * 3.6;
    double const c = r.climb_seconds > 0.0 ? r.climb / r.climb_seconds : 0.0;
    if (c > 0.0 && aircraft.controls_) {
        aircraft.controls_->maccready_ = static_cast<float>(c);
        double const v = aircraft.calcVAvgMc();   // km/h
        double const s = -aircraft.calcVSinkMc();  // m/s
        r.mc_kmh = v * c / (c + s);
    }
    aircraft.autopilot_ = nullptr;
    delete pilot;
    aircraft.task_ = nullptr;
    return ::testing::AssertionSuccess();
}

class TriangleFlight : public ::testing::TestWithParam<Flight> {};

TEST_P(TriangleFlight, CompletesTheTaskClearOfTheGroundAtOverHalfTheMacCreadySpeed) {
    double const km = triangleKm();
    TaskResult r;
    char const* seed = std::getenv("VT_AI_SEED");
    ASSERT_TRUE(flyTriangle(GetParam(), km, seed ? static_cast<unsigned>(std::atoi(seed)) : 31u, r));
    double const c = r.climb_seconds > 0.0 ? r.climb / r.climb_seconds : 0.0;
    std::printf("%s %.0f km: %s in %.0f s, %.1f km/h; %d thermals, climb %.2f m/s, MacCready %.1f km/h; "
                "lowest %.0f m above ground; %.1f s wall\n",
                GetParam().ridge ? "ridge" : "flat", km, r.finished ? "finished" : "NOT finished", r.task_seconds,
                r.xc_kmh, r.thermals, c, r.mc_kmh, r.min_agl, r.wall_seconds);
    EXPECT_TRUE(r.finished);
    EXPECT_GT(r.start_margin, 0.0) << "started above the start altitude";
    EXPECT_GT(r.min_agl, 0.0) << "flew into the ground";
    EXPECT_GT(r.thermals, 0);
    EXPECT_GT(r.xc_kmh, 0.5 * r.mc_kmh);
}

// In a crowded flight the pilot waits its turn to search: in the last case
// only every 25th step (half a second) lets it start one.
INSTANTIATE_TEST_SUITE_P(Ground, TriangleFlight, ::testing::Values(Flight{false, 1}, Flight{true, 1}, Flight{false, 25}),
                         [](auto const& info) {
                             std::string name = info.param.ridge ? "Ridge" : "Flat";
                             return info.param.search_interval > 1 ? name + "Crowded" : name;
                         });

}  // namespace
