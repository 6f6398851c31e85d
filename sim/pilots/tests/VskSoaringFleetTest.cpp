// AI pilots released together on one task, as a flight's traffic: their
// thermal searches, final-glide scans and terrain look-aheads share the
// flight's budget, so that no frame starts more of them than it allows,
// yet every pilot soon has its plan. How a pilot flies a whole task when
// it must wait its turn to search is in VskSoaringPilotFlightTest.cpp.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SoaringTaskFlight.h"
#include "TestSupport.h"
#include "VskSearchBudget.h"
#include "VskSoaringPilot.h"

namespace {

using namespace vttest;

// What one pilot's searches left behind after a step: a new thermal to fly
// to, a final glide planned, a look-ahead done (its timer starts again).
struct Seen {
    VskThermal const* thermal = nullptr;
    bool final_glide_planned = false;
    double terrain_timer = 0.0;

    explicit Seen(VskSoaringPilot const& p)
        : thermal(p.thermal_.get()), final_glide_planned(p.final_glide_planned_), terrain_timer(p.terrain_timer_) {}
    // Searches that must have run between the two.
    int searchesSince(Seen const& before) const {
        return (thermal && thermal != before.thermal ? 1 : 0) +
               (final_glide_planned && !before.final_glide_planned ? 1 : 0) +
               (terrain_timer == 0.0 && before.terrain_timer > 0.0 ? 1 : 0);
    }
};

// n pilots of the demo sailplane on a 60 km triangle: a quarter from the
// start, the others on the later legs and the last quarter on the final
// glide home, each somewhere along its leg.
struct Fleet {
    DemoData data;
    SoaringDay day{field_lat, field_lon, 31, 4.0, 2500.0};
    std::vector<VskTask> tasks;  // one per pilot, from its own leg
    std::vector<std::unique_ptr<VskAircraft>> aircraft;
    std::vector<VskSoaringPilot*> pilots;

    ~Fleet() {
        for (auto& ac : aircraft) {
            delete ac->autopilot_;
            ac->autopilot_ = nullptr;
            ac->task_ = nullptr;
        }
    }

    ::testing::AssertionResult setUp(int n) {
        double const side = 20000.0;
        VskTask task;
        task.tps_ = {pointAt(field_lat, field_lon, 0.0, 0.0, "Start"), pointAt(field_lat, field_lon, 30.0, side, "NE"),
                     pointAt(field_lat, field_lon, 90.0, side, "E"), pointAt(field_lat, field_lon, 0.0, 0.0, "Finish")};
        tasks.assign(static_cast<std::size_t>(n), task);
        std::string const dir = demo_data_dir + "/aircraft/stdcirrus";
        std::string const file = std::string(VT_TEST_DATA) + "/soaring_pilot.dat";
        StderrCapture quiet;
        for (int i = 0; i < n; ++i) {
            auto ac = std::make_unique<VskAircraft>();
            if (!ac->initialize(dir.c_str(), "aircraft.cfg", day)) return ::testing::AssertionFailure() << "aircraft";
            int const leg = i % 4;
            VskTaskPoint const& from = task.tps_[static_cast<std::size_t>(leg == 0 ? 0 : leg - 1)];
            VskTaskPoint const& to = task.tps_[static_cast<std::size_t>(leg)];
            double const f = leg == 0 ? 0.0 : 0.2 + 0.05 * (i % 7);
            double const lat = from.latitude + f * (to.latitude - from.latitude) + 0.002 * (i % 5 - 2);
            double const lon = from.longitude + f * (to.longitude - from.longitude) + 0.003 * (i % 3 - 1);
            ac->setPosition(lat, lon, 1300.0 + 25.0 * (i % 9));
            ac->updateEarthToLocal(lat, lon);
            ac->setRotations(0.5 * i, 0.0, 0.0);
            ac->setVelocity(100.0 / 3.6);
            auto* pilot = new VskSoaringPilot;
            ac->autopilot_ = pilot;
            if (!pilot->initialize(file.c_str())) return ::testing::AssertionFailure() << "pilot file";
            pilot->setSkillLevel(1.0);
            VskTask& own = tasks[static_cast<std::size_t>(i)];
            own.curr_tp_ = leg;
            ac->task_ = &own;
            pilots.push_back(pilot);
            aircraft.push_back(std::move(ac));
        }
        return ::testing::AssertionSuccess();
    }

    // One frame: the weather (renewing the budget), then every aircraft.
    // Returns the searches the pilots were seen to run.
    int frame(bool renew = true) {
        std::vector<Seen> before;
        for (VskSoaringPilot const* p : pilots) before.emplace_back(*p);
        if (renew) day.step(physics_dt, aircraft.front()->lat_, aircraft.front()->lon_);
        for (auto& ac : aircraft) ac->timeStep(physics_dt, day);
        int seen = 0;
        for (std::size_t i = 0; i < pilots.size(); ++i) seen += Seen(*pilots[i]).searchesSince(before[i]);
        return seen;
    }
};

TEST(VskSoaringFleet, PilotsReleasedTogetherPlanAFewAFrameUntilAllHave) {
    Fleet fleet;
    ASSERT_TRUE(fleet.setUp(12));
    int const per_frame = fleet.day.budget_.perStep();
    StderrCapture quiet;
    std::vector<int> planned_at(fleet.pilots.size(), -1);
    for (int f = 0; f < 40; ++f) {
        int const seen = fleet.frame();
        EXPECT_LE(seen, per_frame) << "frame " << f;
        for (std::size_t i = 0; i < fleet.pilots.size(); ++i)
            if (planned_at[i] < 0 && !fleet.pilots[i]->route_changed_) planned_at[i] = f;
    }
    // Twelve first plans, each a thermal search, as many a frame as the
    // heavy searches allow; a pilot leaving a thermal may take one of the
    // frames, and the final-glide scans of the last leg's pilots go beside.
    int const last = 12 / fleet.day.budget_.heavyPerStep() + 2;
    for (std::size_t i = 0; i < planned_at.size(); ++i) {
        EXPECT_GE(planned_at[i], 0) << "pilot " << i << " never planned";
        EXPECT_LE(planned_at[i], last) << "pilot " << i;
        EXPECT_TRUE(fleet.pilots[i]->thermal_) << "pilot " << i << " found no thermal";
    }
    EXPECT_GE(*std::max_element(planned_at.begin(), planned_at.end()), 5) << "all planned at once";
}

// A thermal search costs many times a scan or a look-ahead: however many
// of the pilots released together want one, no frame runs more thermal
// searches than the flight allows heavy ones, though it may run other
// searches beside it.
TEST(VskSoaringFleet, NoFrameSeeksMoreThermalsThanItsHeavySearches) {
    Fleet fleet;
    ASSERT_TRUE(fleet.setUp(12));
    int const heavy = fleet.day.budget_.heavyPerStep();
    ASSERT_LT(heavy, fleet.day.budget_.perStep());
    StderrCapture quiet;
    int most_sought = 0, most_searches = 0;
    for (int f = 0; f < 40; ++f) {
        std::vector<Seen> before;
        for (VskSoaringPilot const* p : fleet.pilots) before.emplace_back(*p);
        most_searches = std::max(most_searches, fleet.frame());
        int sought = 0;  // pilots that took up a new thermal
        for (std::size_t i = 0; i < fleet.pilots.size(); ++i) {
            VskThermal const* t = fleet.pilots[i]->thermal_.get();
            sought += t && t != before[i].thermal ? 1 : 0;
        }
        EXPECT_LE(sought, heavy) << "frame " << f;
        most_sought = std::max(most_sought, sought);
    }
    EXPECT_EQ(most_sought, heavy);
    EXPECT_GT(most_searches, heavy) << "no frame searched beside its thermal search";
    for (std::size_t i = 0; i < fleet.pilots.size(); ++i)
        EXPECT_TRUE(fleet.pilots[i]->thermal_) << "pilot " << i << " found no thermal";
}

// Their first set-ups (route from the task, reports) come a few a frame
// too: no frame sets up more pilots than the flight allows, every pilot
// has its route within the frames that takes, and a pilot waiting its
// turn leaves the controls alone.
TEST(VskSoaringFleet, PilotsReleasedTogetherStartAFewAFrame) {
    Fleet fleet;
    ASSERT_TRUE(fleet.setUp(10));
    int const per_frame = fleet.day.budget_.startsPerStep();
    ASSERT_GT(per_frame, 0);
    int const frames_needed = (10 + per_frame - 1) / per_frame;
    StderrCapture quiet;
    for (auto& ac : fleet.aircraft) ac->controls_->ailerons_ = 0.25;  // a mark the pilot would move
    int routed_before = 0;
    for (int f = 0; f < frames_needed + 2; ++f) {
        fleet.frame();
        int routed = 0;
        for (std::size_t i = 0; i < fleet.pilots.size(); ++i) {
            bool const has_route = !fleet.pilots[i]->waypoints_.empty();
            routed += has_route ? 1 : 0;
            if (!has_route) {
                EXPECT_EQ(fleet.aircraft[i]->controls_->ailerons_, 0.25) << "pilot " << i << ", frame " << f;
            }
        }
        EXPECT_LE(routed - routed_before, per_frame) << "frame " << f;
        if (f >= frames_needed - 1) {
            EXPECT_EQ(routed, 10) << "frame " << f;
        }
        routed_before = routed;
    }
}

// Once the pilots have planned, a flight without searches left stops them
// all: no thermal search, no look-ahead (due every 5 s), no final-glide
// scan, yet they fly on.
TEST(VskSoaringFleet, WithoutSearchesLeftNoPilotSearches) {
    Fleet fleet;
    ASSERT_TRUE(fleet.setUp(8));
    StderrCapture quiet;
    for (int f = 0; f < 10; ++f) fleet.frame();
    for (VskSoaringPilot const* p : fleet.pilots) ASSERT_FALSE(p->route_changed_);
    fleet.day.budget_.renew(0);
    int seen = 0;
    for (int f = 0; f < 20 * 50; ++f) seen += fleet.frame(false);
    EXPECT_EQ(seen, 0);
    int waiting = 0;  // look-aheads that came due and wait
    for (std::size_t i = 0; i < fleet.pilots.size(); ++i) {
        VskSoaringPilot const& p = *fleet.pilots[i];
        waiting += p.terrain_timer_ > p.terrain_interval_ ? 1 : 0;
        EXPECT_TRUE(fleet.aircraft[i]->active_) << "pilot " << i;
    }
    EXPECT_GT(waiting, 0);
}

}  // namespace
