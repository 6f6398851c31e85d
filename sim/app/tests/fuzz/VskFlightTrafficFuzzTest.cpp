// Seeded damaged traffic: situation files with flight blocks and the IGC
// files they replay, bytes flipped, cut or appended. Whatever the reader
// makes of them, the flights join or are left out alone: initFlights stays
// true and the flight's list holds the player and what was added.

#include <random>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "IGC.h"
#include "LaunchFixture.h"
#include "TestSupport.h"
#include "VskSituation.h"
#include "flight/VskTrackingService.h"

namespace {

struct NoTracking : VskTrackingService {
    bool configure(VskSituation const&, VskOptions const&) override { return true; }
    void setDataDelay(int) override {}
    double serverTime() const override { return 0; }
    void addAircraft(VskTrackingAircraft*) override {}
    bool start() override { return true; }
    void stop() override {}
};

std::string damage(std::string s, std::mt19937& rng) {
    std::uniform_int_distribution<int> kind(0, 3), byte(0, 255);
    int const edits = 1 + static_cast<int>(rng() % 6);
    for (int e = 0; e < edits && !s.empty(); ++e) {
        std::size_t const at = rng() % s.size();
        switch (kind(rng)) {
            case 0: s[at] = static_cast<char>(byte(rng)); break;
            case 1: s.resize(at); break;
            case 2: s.insert(at, std::string(1 + rng() % 8, static_cast<char>(byte(rng)))); break;
            default: s.erase(at, 1 + rng() % 16); break;
        }
    }
    return s;
}

class VskFlightTrafficFuzz : public vttest::LaunchTest {};

TEST_F(VskFlightTrafficFuzz, DamagedSituationsAndReplays) {
    vttest::TempDir dir;
    IGC::LogFile log;
    for (int i = 0; i < 60; ++i) {
        int const t = 43200 + 4 * i;
        log.addFix(t / 3600, t / 60 % 60, t % 60, 44.2 + 0.001 * i, 5.9, 0, 900 + 3 * i);
    }
    std::ostringstream igc_text;
    ASSERT_TRUE(log.save(igc_text));
    std::string const igc = dir.file("r.igc");
    std::string const stn = "latitude = 44.2\nlongitude = 5.9\naltitude = 800\n"
                            "flight {\n type = AI\n aircraft_id = stdcirrus\n comp_id = A\n mode = FOLLOW\n}\n"
                            "flight {\n type = IGC\n aircraft_id = ls8\n igc_file = " + igc +
                            "\n start_time = 43300\n comp_id = R\n}\n"
                            "flight {\n type = VPOS\n aircraft_id = ls8\n tracker_id = t1\n delay = 30\n}\n"
                            "flight {\n aircraft_id = stdcirrus\n latitude = 44.3\n longitude = 5.8\n"
                            " type = AI\n task {\n  turnpoint {\n   lat = 44.2\n   lon = 5.9\n  }\n }\n}\n";
    flight_->tracking_factory_ = [] { return std::unique_ptr<VskTrackingService>(new NoTracking); };
    std::mt19937 rng(7201);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        dir.write("r.igc", damage(igc_text.str(), rng));
        std::string const path = dir.write("t.stn", damage(stn, rng));
        VskSituation situation;
        vttest::StderrCapture quiet;
        situation.load(path);
        std::size_t const before = flight_->aircraft_list_.size();
        EXPECT_TRUE(flight_->initFlights(situation, false));
        EXPECT_LE(flight_->aircraft_list_.size(), before + situation.flights.size());
        EXPECT_EQ(flight_->aircraft_list_.front(), glider_);
        EXPECT_EQ(flight_->curr_aircraft_, glider_);
        // The flight steps what joined.
        for (VskAircraft* a : flight_->aircraft_list_)
            if (a != glider_) a->timeStep(0.02, *flight_);
    }
}

}  // namespace
