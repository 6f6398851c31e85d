#pragma once
// Shared pieces of the aerodynamics tests: a data directory of their own,
// air doubles, and a headless aircraft flying level northwards.

#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "Amx.h"
#include "AmxVector.h"
#include "FakeSimulation.h"
#include "KbxCfgFile.h"
#include "MD5.h"
#include "TestSupport.h"
#include "VskAircraft.h"
#include "VskAircraftConfig.h"
#include "VskAircraftControls.h"
#include "VskAtmosphere.h"
#include "VskDataDir.h"
#include "aero/VskPmAeroModel.h"
#include "mass/VskAircraftMass.h"

namespace aerotest {

// Points Vsk::data_dir at a directory for one test and restores it.
class ScopedDataDir {
public:
    explicit ScopedDataDir(std::string const& dir) : saved_(Vsk::data_dir) { Vsk::data_dir = dir; }
    ~ScopedDataDir() { Vsk::data_dir = saved_; }

private:
    std::string saved_;
};

// Standard air moving with a fixed velocity (north, east, down).
class ConstantWindAir : public VskAtmosphere {
public:
    AmxVector3d wind_;
    mutable int queries_ = 0;

protected:
    AmxVector3d computeWinds(double, double, double, TzxSearchTriangle const&) const override {
        ++queries_;
        return wind_;
    }
    double computeTurbulence(double, double, double, TzxSearchTriangle const&) const override { return 0.0; }
};

// Air rising in proportion to the distance east of a reference longitude
// (a thermal's edge across the span): up = gradient * east metres.
class CrossSpanUpdraft : public VskAtmosphere {
public:
    double lat_ = 47.0;
    double lon0_ = 8.0;
    double gradient_ = 0.0;  // (m/s) per m

protected:
    AmxVector3d computeWinds(double, double lon, double, TzxSearchTriangle const&) const override {
        double const east = (lon - lon0_) * Amx::deg_to_rad * 6378000.0 * std::cos(lat_ * Amx::deg_to_rad);
        return AmxVector3d(0.0, 0.0, -gradient_ * east);
    }
    double computeTurbulence(double, double, double, TzxSearchTriangle const&) const override { return 0.0; }
};

// A headless aircraft of 400 kg at 1000 m over ground at 0 m, level,
// heading north, with controls and configuration.
class AeroAircraftTest : public ::testing::Test {
protected:
    AeroAircraftTest() {
        ac_ = std::make_unique<VskAircraft>();
        ac_->mass_model_ = mass_ = new VskAircraftMass;
        mass_->total_mass_ = 400.0;
        mass_->structure_mass_ = 400.0;
        ac_->controls_ = controls_ = new VskAircraftControls;
        fly(AmxVector3d(30.0, 0.0, 0.0));
    }
    // Places the aircraft and sets its velocity over ground in body axes.
    void fly(AmxVector3d const& v_body, AmxVector3d const& omega = AmxVector3d(), double alt = 1000.0) {
        ac_->setPosition(47.0, 8.0, alt);
        ac_->setRotations(0.0, 0.0, 0.0);
        ac_->v_body_ = v_body;
        ac_->omega_ = omega;
        ac_->search_triangle_.height_ = 0.0;
    }

    vttest::FakeSimulation sim_;
    std::unique_ptr<VskAircraft> ac_;
    VskAircraftMass* mass_ = nullptr;
    VskAircraftControls* controls_ = nullptr;
};

// Reads one block of an aerodynamics file, "<kind> {" and the given lines,
// into a panel of the model.
template <class Panel>
class AeroBlockTest : public ::testing::Test {
protected:
    explicit AeroBlockTest(std::string kind) : kind_(std::move(kind)) {}
    bool read(Panel& p, std::string const& block, MD5& md5) {
        std::string const path = dir_.write("aero.txt", kind_ + " {\n" + block);
        KbxCfgFile cfg(path.c_str());
        char line[KbxCfgFile::bufsize];
        EXPECT_TRUE(cfg.getLine(line, KbxCfgFile::bufsize));
        return p.readConfig(cfg, model_, md5);
    }
    vttest::FakeSimulation sim_;
    vttest::TempDir dir_;
    VskPmAeroModel model_;
    std::string kind_;
};

}  // namespace aerotest
