/*
 * Turns a horsepower figure, the airspeed and the throttle directly into a forward force.
 * initialize takes the figure from the file, and timeStep recomputes the force from the current
 * aircraft state. The propeller speed and angle are advanced alongside and do not feed back into
 * the force.
 */
#include "engines/VskSimpleEngine.h"

#include <cmath>
#include <cstdio>

#include "Amx.h"
#include "KbxCfgFile.h"
#include "VskAircraft.h"

VskSimpleEngine::~VskSimpleEngine() = default;

void VskSimpleEngine::timeStep(double dt, VskAircraft const& aircraft, VskAtmosphere const&) {
    double v = aircraft.tas_;
    // The floor keeps the division by v below finite at standstill, and the negated test also
    // replaces a NaN airspeed.
    if (!(v >= 10.0)) v = 10.0;
    // With engine_hp_ = 100 and v = 50 the factor is 0.618, so p becomes 61.8, then 33990 after
    // the scaling, and full throttle gives a force of 679.8.
    double p = engine_hp_ * (0.546 + 0.00144 * v);
    if (!(p > 0.0)) p = 0.0;
    p *= 550.0;
    double const throttle = aircraft.throttle();
    // The cap is reached at a throttle of 0.08.
    prop_omega_ = std::fmin(2500.0 * throttle, 200.0);
    prop_angle_ += prop_omega_ * dt;
    // One subtraction is enough while a step stays below 2 pi / 200, about 0.031 s.
    if (prop_angle_ > Amx::twopi) prop_angle_ -= Amx::twopi;
    force_.x = p * throttle / v;
}

bool VskSimpleEngine::initialize(char const* file, VskAircraft&) {
    KbxCfgFile cfg(file ? file : "");
    if (cfg.fail()) {
        std::fputs("couldn't open config file\n", stderr);
        return false;
    }
    char line[KbxCfgFile::bufsize];
    double hp = 0.0;
    while (cfg.getLine(line, KbxCfgFile::bufsize)) {
        if (cfg.getRealVal(line, "engine_hp", hp)) {
            if (std::isfinite(hp)) {
                engine_hp_ = hp;
            } else {
                std::fputs("SimpleEngine: engine_hp is not a number, ignored\n", stderr);
            }
        }
    }
    return true;
}
