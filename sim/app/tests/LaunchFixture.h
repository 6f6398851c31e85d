#pragma once
// A flight for launch tests: the demo sailplane headless on level ground
// (or ground that ends north of the field), the simulator's builder with
// stand-in models and a sound set that records the release, and switches
// for a tug that lacks its model, its pilot or flies with the wrong pilot.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Amx.h"
#include "FakeTerrain.h"
#include "GLTestSupport.h"
#include "NyxGL.h"
#include "VskAircraft.h"
#include "VskApplication.h"
#include "VskAutoPilot.h"
#include "VskDataDir.h"
#include "flight/VskFlightModule.h"
#include "hooks/VskSoundHook.h"
#include "hooks/VskVisualHook.h"
#include "setup/VskSimBuilder.h"

namespace vttest {

inline constexpr double field_lat = 44.2;
inline constexpr double field_lon = 5.9;
inline constexpr double field_elevation = 540.0;

struct ReleaseSound : VskSoundHook {
    void setRelease() override { ++releases; }
    int releases = 0;
};

class LaunchBuilder : public VskSimBuilder {
public:
    explicit LaunchBuilder(NyxScene* scene) : VskSimBuilder(scene) {}

    VskVisualHook* loadModel(ModelBlock const&, VskAircraft&, VskFlightContext&) override {
        return models ? new VskVisualHook : nullptr;
    }
    VskGeoNodeHook* createGeoNode(VskAircraft&, VskLabelHook*) override { return nullptr; }
    VskSoundHook* createSound(VskAircraft&) override { return new ReleaseSound; }
    bool initializeSound(VskSoundHook&, char const*, VskAircraft&, VskFlightContext&) override { return true; }
    VskPilot* createPilot(PilotKind kind, VskAircraft& aircraft) override {
        if (!pilots) return nullptr;
        if (kind == TOW_PILOT && ordinary_pilot) return new VskAutoPilot;
        return VskSimBuilder::createPilot(kind, aircraft);
    }

    bool models = true;
    bool pilots = true;  // false: the aircraft fly without the pilots they name
    bool ordinary_pilot = false;
};

// Level ground at the field; with an edge, none north of it.
class LaunchGround : public FakeTerrain {
public:
    LaunchGround() : FakeTerrain(field_elevation) {}
    bool hasGround(double lat, double) const override { return lat < edge; }
    double edge = 90.0;
};

class LaunchFlight : public VskFlightModule {
public:
    LaunchFlight() : VskFlightModule(nullptr) {}
    TzxGroundQuery const& terrain() const override { return ground_; }
    LaunchGround ground_;
};

class LaunchTest : public GLContextTest {
protected:
    void SetUp() override {
        GLContextTest::SetUp();
        saved_opts_ = VskApplication::opts_;
        Vsk::data_dir = VT_TEST_DATA_DIR;
        NyxGL::initExtensions();
        flight_ = std::make_unique<LaunchFlight>();
        flight_->resizeEvent(width, height);
        ASSERT_TRUE(flight_->initialize());
        auto* builder = new LaunchBuilder(flight_->scene_.get());
        flight_->builder_.reset(builder);
        builder_ = builder;
        glider_ = new VskAircraft;
        std::string const dir = Vsk::data_dir + "/aircraft/stdcirrus";
        ASSERT_TRUE(glider_->initialize(dir.c_str(), "aircraft.cfg", *flight_, builder_));
        flight_->player_aircraft_ = glider_;
        flight_->addAircraft(glider_);
        placeGlider(0.0);
    }
    void TearDown() override {
        flight_.reset();
        Vsk::data_dir.clear();
        VskApplication::opts_ = saved_opts_;
        GLContextTest::TearDown();
    }
    // On its wheels at the field, heading (degrees), at rest.
    void placeGlider(double heading) {
        glider_->setPosition(field_lat, field_lon, field_elevation + glider_->gear_.gear_height_);
        glider_->setRotations(heading * Amx::deg_to_rad, 0.0, 0.0);
        glider_->setVelocity(0.0);
        glider_->updateEarthToLocal(glider_->lat_, glider_->lon_);
    }
    ReleaseSound& sound() { return *static_cast<ReleaseSound*>(glider_->sound_); }

    VskOptions saved_opts_;
    std::unique_ptr<LaunchFlight> flight_;
    LaunchBuilder* builder_ = nullptr;
    VskAircraft* glider_ = nullptr;  // in the flight's list
};

}  // namespace vttest
