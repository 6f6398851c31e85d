#pragma once
// Recording stand-ins for the parts and services an aircraft steps, and a
// fixture that builds a headless aircraft in a fake flight.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FakeFlightModule.h"
#include "FakeSimulation.h"
#include "TextSearch.h"
#include "VskAircraft.h"
#include "VskAircraftControls.h"
#include "VskConstants.h"
#include "aero/VskAeroModel.h"
#include "engines/VskEngineModel.h"
#include "gear/VskGearPart.h"
#include "hooks/VskFlightLogHook.h"
#include "hooks/VskGeoNodeHook.h"
#include "hooks/VskLabelHook.h"
#include "hooks/VskPanelHook.h"
#include "hooks/VskPilot.h"
#include "hooks/VskRibbonHook.h"
#include "hooks/VskSoundHook.h"
#include "hooks/VskTowHook.h"
#include "hooks/VskVisualHook.h"
#include "mass/VskAircraftMass.h"

namespace flighttest {

// Keeps whatever force and moment the test sets.
class ConstantAero : public VskAeroModel {
public:
    void timeStep(double, VskAircraft&, VskAtmosphere const&) override { ++calls; }
    bool initialize(char const*, VskAircraft&) override { return true; }
    int calls = 0;
};

// Always in contact; pushes with whatever the test sets.
class PushGearPart : public VskGearPart {
public:
    double calcCompression(VskAircraftState const&, TzxGroundQuery const&) override {
        return compression_ = 0.01;
    }
    void calcLocalState(VskAircraftState const&) override { ++calls; }
    void calcForces(double, VskAircraft&) override {
        force_ = push;
        moment_ = push_moment;
    }
    AmxVector3d push, push_moment;
    int calls = 0;
};

class ConstantEngine : public VskEngineModel {
public:
    void timeStep(double, VskAircraft const&, VskAtmosphere const&) override {
        force_ = thrust;
        moment_ = torque;
    }
    bool initialize(char const*, VskAircraft&) override { return true; }
    AmxVector3d thrust, torque;
};

// Counts its steps and destruction in shared counters.
class CountingPilot : public VskPilot {
public:
    CountingPilot(int& steps, int* deaths = nullptr) : steps_(steps), deaths_(deaths) {}
    ~CountingPilot() override {
        if (deaths_) ++*deaths_;
    }
    void timeStep(double, VskAircraft&, VskFlightContext const&) override { ++steps_; }

private:
    int& steps_;
    int* deaths_;
};

class RecordingVisual : public VskVisualHook {
public:
    bool isHidden() const override { return hidden; }
    void closeCanopy() override { ++canopy_closed; }
    void hidePart(std::string const& name) override { hidden_parts.push_back(name); }
    void setShadowEnabled(bool enabled) override { shadow_enabled = enabled; }
    void updateShadow(bool on, AmxVector3d const& sun) override {
        shadow_on = on;
        sun_dir = sun;
    }
    void setRegistrationTex(std::string const& text, VskColor4f const& c, int size) override {
        reg_text = text;
        reg_colour = c;
        reg_size = size;
        ++paints;
    }
    void setCompTex(std::string const& text, VskColor4f const&, int size) override {
        comp_text = text;
        comp_size = size;
    }
    void updateControls(VskAircraft const&) override { ++control_updates; }
    void setWingFlex(double v) override { wing_flex = v; }
    void updateCG(AmxPoint3d const& c) override { cg = c; }
    void updateAnimations(double) override { ++animations; }

    bool hidden = false;
    int canopy_closed = 0;
    std::vector<std::string> hidden_parts;
    bool shadow_enabled = true;
    bool shadow_on = false;
    AmxVector3d sun_dir;
    std::string reg_text, comp_text;
    VskColor4f reg_colour;
    int reg_size = 0, comp_size = 0, paints = 0;
    int control_updates = 0;
    double wing_flex = 0.0;
    AmxPoint3d cg;
    int animations = 0;
};

class RecordingSound : public VskSoundHook {
public:
    void update(VskAircraft const&, VskFlightContext const&) override { ++updates; }
    void setCrash() override { crash = true; }
    void setDamage() override { damage = true; }
    bool crash = false, damage = false;
    int updates = 0;
};

class RecordingLabel : public VskLabelHook {
public:
    void setHidden(bool h) override { hidden = h; }
    void update(double dt, VskAircraft const&) override {
        last_dt = dt;
        ++updates;
    }
    void setText(std::string const& t) override { text = t; }
    void setColor(VskColor4f const& c) override { colour = c; }
    VskColor4f getColor() const override { return colour; }
    bool hidden = false;
    double last_dt = 0.0;
    int updates = 0;
    std::string text;
    VskColor4f colour{1, 1, 1, 1};
};

class RecordingRibbon : public VskRibbonHook {
public:
    void update(float f, float t) override {
        from = f;
        to = t;
        ++updates;
    }
    void setColor(VskColor4f const& c) override { colour = c; }
    VskColor4f getColor() const override { return colour; }
    void setThickness(int t) override { thickness = t; }
    float from = 0, to = 0;
    int updates = 0;
    VskColor4f colour{1, 1, 1, 1};
    int thickness = 0;
};

class CountingPanel : public VskPanelHook {
public:
    void eomIter(double, VskAircraft const&) override { ++calls; }
    int calls = 0;
};

class RecordingGeoNode : public VskGeoNodeHook {
public:
    void place(double la, double lo, double al) override {
        lat = la;
        lon = lo;
        alt = al;
    }
    double lat = 0, lon = 0, alt = 0;
};

class CountingLog : public VskFlightLogHook {
public:
    bool open(std::string const&, bool) override { return true; }
    void close() override {}
    bool isOpen() const override { return true; }
    int numRecords() const override { return writes; }
    bool writeRecord(VskFlightLogRecord const&) override {
        ++writes;
        return true;
    }
    bool readRecord(VskFlightLogRecord&) override { return false; }
    bool readRecord(int, VskFlightLogRecord&) override { return false; }
    void rewind() override {}
    bool writeIGCLog(std::string const&, VskAircraft const&) override { return false; }
    int writes = 0;
};

// A headless aircraft of 400 kg with controls and a constant-force
// aerodynamic model, in a fake flight over ground at 0 m.
class AircraftTest : public ::testing::Test {
protected:
    static constexpr double step_dt = 0.02;
    static constexpr double mass_value = 400.0;

    AircraftTest() { build(); }

    void build() {
        ac_ = std::make_unique<VskAircraft>();
        ac_->aero_model_ = aero_ = new ConstantAero;
        ac_->mass_model_ = mass_ = new VskAircraftMass;
        mass_->total_mass_ = mass_value;
        mass_->structure_mass_ = mass_value;
        mass_->inertia_.set(1000.0, 1200.0, 2000.0);
        ac_->controls_ = controls_ = new VskAircraftControls;
        ac_->type_ = "ASK 21";
        ac_->registration_ = "D-1234";
        ac_->comp_id_ = "X1";
    }
    void place(double alt, double v, double heading = 0.0) {
        ac_->setPosition(47.0, 8.0, alt);
        ac_->setRotations(heading, 0.0, 0.0);
        ac_->setVelocity(v);
    }
    // Lift that carries the weight in level flight.
    void hover() { aero_->force_.set(0.0, 0.0, -mass_value * Vsk::gravity_accel); }
    void step(int n = 1) {
        for (int i = 0; i < n; ++i) ac_->timeStep(step_dt, module_);
    }

    vttest::FakeSimulation sim_;
    vttest::FakeFlightModule module_{sim_};
    std::unique_ptr<VskAircraft> ac_;
    ConstantAero* aero_ = nullptr;
    VskAircraftMass* mass_ = nullptr;
    VskAircraftControls* controls_ = nullptr;
};

}  // namespace flighttest
