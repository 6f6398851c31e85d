// Physics step of whole aircraft: a glider built in code (wing, tail and
// fuselage strips as force generators, three gear parts, a tow hook) flying
// in wind with light turbulence over level ground, headless. One pass steps
// 1, 20 or 50 aircraft once; items are aircraft steps, each with its air and
// ground queries. The same fleet flown by autopilots measures what the
// pilot's control law adds to each step.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Amx.h"
#include "LevelBenchGround.h"
#include "TzxGeo.h"
#include "TzxGroundQuery.h"
#include "TzxSearchTriangle.h"
#include "VskAircraft.h"
#include "VskAircraftControls.h"
#include "VskAutoPilot.h"
#include "VskAtmosphere.h"
#include "VskFlightContext.h"
#include "VskForceGen.h"
#include "VskOptions.h"
#include "aero/VskAeroModel.h"
#include "gear/VskGearPart.h"
#include "hooks/VskTowHook.h"
#include "mass/VskAircraftMass.h"

namespace {

// Wind of 5 m/s from the north-east with a little shear and sink, light
// turbulence.
class BenchAir : public VskAtmosphere {
protected:
    AmxVector3d computeWinds(double, double, double alt, TzxSearchTriangle const&) const override {
        double const s = 1.0 + 0.0002 * alt;
        return AmxVector3d(-3.5 * s, -3.5 * s, 0.3);
    }
    double computeTurbulence(double, double, double, TzxSearchTriangle const&) const override { return 0.0005; }
};

class BenchFlight : public VskFlightContext {
public:
    VskAtmosphere const& atmosphere() const override { return air_; }
    TzxGroundQuery const& terrain() const override { return ground_; }
    VskOptions const& options() const override { return options_; }

private:
    BenchAir air_;
    LevelBenchGround ground_{300.0};
    VskOptions options_;
};

// A lifting strip: lift across and drag along the local flow in its plane
// (x-z for wing and tailplane, x-y for the fin).
class Strip : public VskForceGen {
public:
    Strip(AmxPoint3d const& p, double area, double incidence, bool fin) : area_(area), incidence_(incidence), fin_(fin) {
        initialize(p);
    }

    void calcForces(VskAircraft const& ac, double rho, AmxPoint3d const& cg) {
        AmxVector3d const r = point_ - cg;
        v_local_ = ac.v_air_ + ac.omega_.cross(r);
        double const vx = v_local_.x;
        double const vn = fin_ ? v_local_.y : v_local_.z;
        double const v2 = vx * vx + vn * vn;
        force_.set(0.0, 0.0, 0.0);
        if (v2 > 1e-6) {
            double const v = std::sqrt(v2);
            double const a = std::atan2(vn, vx) + incidence_;
            double const cl = std::fmax(-1.3, std::fmin(1.3, 5.7 * a));
            double const cd = 0.012 + 0.02 * cl * cl;
            double const q = 0.5 * rho * v2 * area_;
            double const lift_x = q * cl * vn / v - q * cd * vx / v;
            double const lift_n = -q * cl * vx / v - q * cd * vn / v;
            if (fin_)
                force_.set(lift_x, lift_n, 0.0);
            else
                force_.set(lift_x, 0.0, lift_n);
        }
        moment_ = r.cross(force_);
    }

private:
    double area_;
    double incidence_;
    bool fin_;
};

class StripAero : public VskAeroModel {
public:
    StripAero() {
        for (double y : {-6.0, -2.5, 2.5, 6.0})
            strips_.emplace_back(AmxPoint3d(0.0, y, 0.0), 2.75, 2.0 * Amx::deg_to_rad, false);
        strips_.emplace_back(AmxPoint3d(-4.5, 0.0, -0.3), 1.5, -4.5 * Amx::deg_to_rad, false);
        strips_.emplace_back(AmxPoint3d(-4.6, 0.0, -0.8), 1.1, 0.0, true);
    }

    void timeStep(double, VskAircraft& ac, VskAtmosphere const& atmosphere) override {
        double const rho = atmosphere.getDensity(ac.alt_);
        AmxPoint3d const& cg = ac.mass_model_->cg_;
        force_.set(0.0, 0.0, 0.0);
        moment_.set(0.0, 0.0, 0.0);
        for (Strip& s : strips_) {
            s.calcForces(ac, rho, cg);
            force_ += s.force_;
            moment_ += s.moment_;
        }
        // Fuselage drag.
        double const v = ac.tas_;
        if (v > 1e-3) force_ -= ac.v_air_ * (0.5 * rho * v * 0.12);
    }
    bool initialize(char const*, VskAircraft&) override { return true; }

private:
    std::vector<Strip> strips_;
};

std::unique_ptr<VskAircraft> makeGlider(int index) {
    auto ac = std::make_unique<VskAircraft>();
    ac->aero_model_ = new StripAero;
    auto* mass = new VskAircraftMass;
    mass->total_mass_ = 450.0;
    mass->structure_mass_ = 350.0;
    mass->inertia_.set(1500.0, 1000.0, 2400.0);
    mass->cg_.set(0.05, 0.0, 0.0);
    ac->mass_model_ = mass;
    ac->controls_ = new VskAircraftControls;
    for (AmxPoint3d p : {AmxPoint3d(0.6, 0.0, 0.9), AmxPoint3d(0.0, 0.0, 0.95), AmxPoint3d(-5.0, 0.0, 0.4)}) {
        auto* part = new VskGearPart;
        part->initialize(p);
        ac->gear_.parts_.push_back(part);
    }
    ac->tow_hook_ = new VskTowHook;
    ac->comp_id_ = "B" + std::to_string(index);
    return ac;
}

void place(VskAircraft& ac, int index) {
    ac.setPosition(46.0 + 0.01 * index, 8.0 + 0.01 * (index % 7), 1500.0);
    ac.setRotations(0.3 * index, -0.03, 0.0);
    ac.setVelocity(35.0);
}

// Every hold that runs each step in cruise: course line to a waypoint,
// heading by bank, roll, speed by pitch, pitch and the sideslip rudder.
VskAutoPilot* engageAutoPilot(VskAircraft& ac) {
    auto* pilot = new VskAutoPilot;
    ac.autopilot_ = pilot;
    pilot->addWayPoint(ac.lat_ + 0.2, ac.lon_ + 0.1, "bench", 0.0);
    pilot->course_ = 30.0;
    pilot->track_on_ = pilot->heading_bank_on_ = pilot->roll_on_ = true;
    pilot->speed_target_ = 30.0;
    pilot->speed_pitch_on_ = pilot->pitch_on_ = pilot->rudder_on_ = true;
    return pilot;
}

void stepFleet(benchmark::State& state, bool autopilot) {
    int const n = static_cast<int>(state.range(0));
    BenchFlight flight;
    std::vector<std::unique_ptr<VskAircraft>> fleet;
    for (int i = 0; i < n; ++i) {
        fleet.push_back(makeGlider(i));
        place(*fleet.back(), i);
        if (autopilot) engageAutoPilot(*fleet.back());
    }
    int steps = 0;
    for (auto _ : state) {
        for (auto& ac : fleet) ac->timeStep(0.02, flight);
        // Start over every 10 simulated seconds, so that the run measures
        // steady flight whatever the untrimmed glider would do later.
        if (++steps == 500) {
            steps = 0;
            for (int i = 0; i < n; ++i) place(*fleet[i], i);
        }
    }
    benchmark::DoNotOptimize(fleet.front()->alt_);
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["step_time"] =
        benchmark::Counter(static_cast<double>(state.iterations() * n), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_AircraftStep(benchmark::State& state) { stepFleet(state, false); }
BENCHMARK(BM_AircraftStep)->Arg(1)->Arg(20)->Arg(50);

void BM_AircraftStepAutoPilot(benchmark::State& state) { stepFleet(state, true); }
BENCHMARK(BM_AircraftStepAutoPilot)->Arg(1)->Arg(20)->Arg(50);

// The control law alone, on aircraft whose state changes a little each step.
void BM_AutoPilotStep(benchmark::State& state) {
    BenchFlight flight;
    auto ac = makeGlider(0);
    place(*ac, 0);
    ac->timeStep(0.02, flight);
    VskAutoPilot* pilot = engageAutoPilot(*ac);
    double phase = 0.0;
    for (auto _ : state) {
        phase += 0.01;
        ac->heading_deg_ = 30.0 + 5.0 * std::sin(phase);
        ac->roll_ = 0.1 * std::sin(1.3 * phase);
        ac->setVEAS(30.0 + std::sin(0.7 * phase));
        pilot->timeStep(0.02, *ac, flight);
        benchmark::DoNotOptimize(ac->controls_->elevator_);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AutoPilotStep);

}  // namespace
