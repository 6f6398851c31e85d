// The THML remote word: the log names the nearest thermal worth flying to
// (one the atmosphere's own search would skip as too near included), with
// its bearing and distance from the player; thermals not yet lifting or
// past their lifting part of life are passed over.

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
// The weather clock's present, s.
constexpr double now = 10000.0;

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
        atmosphere_->setWeatherTime(static_cast<std::int64_t>(now * 1000.0));
    }
    TzxGroundQuery const& terrain() const override { return ground_; }
    // A 3 m/s thermal of an hour's life from 300 m up to 1800 m, age s old.
    void thermal(double lat, double lon, double age) {
        atmosphere_->addThermal(lat, lon, 300.0, 1500.0, 400.0, 3.0, 1.0, 3600.0, now - age);
    }
    // The log's thermal line after the word.
    std::string thermalLine() {
        LogCapture log(Kbx::LOG_INFO);
        parseRemoteControl("THML\n");
        for (auto const& t : log.texts())
            if (t.rfind("Nearest thermal", 0) == 0) return t;
        return "";
    }

    vttest::FakeShapedTerrain ground_;
    VskAircraft* aircraft_;
};

}  // namespace

TEST(VskFlightRemoteWeather, NamesTheNearestThermalWorthFlyingTo) {
    vttest::StderrCapture err;
    WeatherFlight flight;
    EXPECT_EQ(flight.thermalLine(), "Nearest thermal: none; aircraft at 1000 m");
    // 3 km east, ten minutes into its hour: its core lifts 0.93 of 3 m/s,
    // for 0.7 h - 600 s more.
    flight.thermal(grid.lat0, grid.east(3000.0), 600.0);
    std::string const far = flight.thermalLine();
    EXPECT_NE(far.find("at bearing 90, 2.8 m/s at its core for 1920 s more, radius 400 m, top 1800 m, cloud no; "
                       "aircraft at 1000 m"),
              std::string::npos)
        << far;
    // Nearer ones passed over: just born (no lift yet) and late in its life
    // (its core turning to sink); a mid-life one 250 m south is named, but
    // not above the columns' tops.
    flight.thermal(grid.north(150.0), grid.lon0, 5.0);
    flight.thermal(grid.lat0, grid.east(-200.0), 2900.0);
    flight.thermal(grid.north(-250.0), grid.lon0, 600.0);
    flight.aircraft_->alt_ = 1900.0;
    EXPECT_EQ(flight.thermalLine(), "Nearest thermal: none; aircraft at 1900 m");
    flight.aircraft_->alt_ = 1000.0;
    std::string const south = flight.thermalLine();
    EXPECT_NE(south.find("at bearing 180,"), std::string::npos) << south;
    // One 100 m north, whose column the player flies in: nearer still.
    flight.thermal(grid.north(100.0), grid.lon0, 900.0);
    std::string const near = flight.thermalLine();
    EXPECT_NE(near.find("at bearing 0,"), std::string::npos) << near;
    int const metres = std::stoi(near.substr(std::string("Nearest thermal: ").size()));
    EXPECT_NEAR(metres, 100, 5) << near;
}
