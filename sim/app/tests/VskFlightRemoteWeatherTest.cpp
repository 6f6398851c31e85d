// The THML remote word: the log names the thermal the player is in (one the
// atmosphere's own search would skip as too near), else the next one out,
// with its bearing and distance from the player.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "FakeShapedTerrain.h"
#include "LocalGrid.h"
#include "LogCapture.h"
#include "TestSupport.h"
#include "VskAircraft.h"
#include "VskAtmosphere.h"
#include "VskSituation.h"
#include "flight/VskFlightModule.h"

namespace {

constexpr vttest::LocalGrid grid{45.0, 6.0};

class WeatherFlight : public VskFlightModule {
public:
    WeatherFlight() : VskFlightModule(nullptr), ground_(grid.lat0, grid.lon0, 300.0) {
        aircraft_ = new VskAircraft;  // the flight deletes it
        aircraft_->lat_ = grid.lat0;
        aircraft_->lon_ = grid.lon0;
        aircraft_->alt_ = 1000.0;
        addAircraft(aircraft_);
        player_aircraft_ = aircraft_;
        atmosphere_ = std::make_unique<VskAtmosphere>(&ground_, grid.square(60000.0), nullptr);
        VskSituation stn;
        stn.max_num_thermals = 0;
        stn.max_num_sink = 0;
        atmosphere_->initialize(stn);
    }
    TzxGroundQuery const& terrain() const override { return ground_; }
    // The log's thermal line after the word.
    std::string thermalLine() {
        LogCapture log(Kbx::LOG_INFO);
        parseRemoteControl("THML\n");
        for (auto const& t : log.texts())
            if (t.rfind("Nearest thermal", 0) == 0) return t;
        return "";
    }
    VskAtmosphere& atmosphere() { return *atmosphere_; }

    vttest::FakeShapedTerrain ground_;
    VskAircraft* aircraft_;
};

}  // namespace

TEST(VskFlightRemoteWeather, NamesTheThermalAroundThePlayerElseTheNextOne) {
    vttest::StderrCapture err;
    WeatherFlight flight;
    EXPECT_EQ(flight.thermalLine(), "Nearest thermal: none; aircraft at 1000 m");
    // 3 km east of the player, then one 300 m north whose column the player
    // flies in: the near one is named, bearing north.
    flight.atmosphere().addThermal(grid.lat0, grid.east(3000.0), 300.0, 1500.0, 400.0, 3.0, 1.0, 3600.0, -1.0);
    std::string far = flight.thermalLine();
    EXPECT_NE(far.find("at bearing 90,"), std::string::npos) << far;
    EXPECT_NE(far.find("radius 400 m, top 1800 m, cloud no; aircraft at 1000 m"), std::string::npos) << far;
    flight.atmosphere().addThermal(grid.north(300.0), grid.lon0, 300.0, 1500.0, 400.0, 3.0, 1.0, 3600.0, -1.0);
    std::string near = flight.thermalLine();
    EXPECT_NE(near.find("at bearing 0,"), std::string::npos) << near;
    int const metres = std::stoi(near.substr(std::string("Nearest thermal: ").size()));
    EXPECT_NEAR(metres, 300, 5) << near;
}
