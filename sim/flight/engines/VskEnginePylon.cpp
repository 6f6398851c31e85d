/*
 * Runs the pylon as a state machine whose positions are kept here and whose state flags live in
 * the engine. An engine calls step() first, then closeDoorsWhileRunning() or park() as the
 * returned phase demands, and publish() at the end.
 */
#include "engines/VskEnginePylon.h"

#include <cmath>

#include "Amx.h"
#include "engines/VskEngineModel.h"

namespace {

constexpr double back_rate = -41.88790204786391;       // rad/s2 turning backwards
constexpr double park_speed = -0.9424777960769379;     // rad/s
constexpr double park_window = 1.0 * Amx::deg_to_rad;  // rad
constexpr double wrap_low = -10.0 * Amx::deg_to_rad;   // rad

}  // namespace

// Every caller sets exactly one flag, and step() relies on that to pick its branch.
void VskEnginePylon::setState(VskEngineModel& e, bool stowed, bool extending, bool extended, bool retracting) {
    e.stowed_ = stowed;
    e.extending_ = extending;
    e.extended_ = extended;
    e.retracting_ = retracting;
}

VskEnginePylon::Phase VskEnginePylon::step(double dt, double throttle, VskEngineModel& e) {
    double& ext = extension_;
    double& a = door_a_;
    double& b = door_b_;
    if (e.prop_angle_ > Amx::pi) e.prop_angle_ -= Amx::pi;

    // A slightly negative extension marks a folded pylon whose doors are still closing; the
    // throttle is ignored until they are shut.
    if (ext < 0.0) {
        if (a <= 0.0) {
            ext = a = b = 0.0;
            setState(e, true, false, false, false);
        } else {
            closeDoors(dt);
        }
    } else if (ext > 1.0) {
        ext = 1.0;
        setState(e, false, false, true, false);
    }

    // With the default 0.1, above 0.15 raises and below 0.05 folds; in between the current state
    // holds.
    bool const up = throttle > pot_extend_ + 0.05;
    bool const down = throttle < pot_extend_ - 0.05;
    if (e.retracting_ && ext >= 0.0) {
        if (up) {
            setState(e, false, true, false, false);
        } else if (b > 1.0) {
            a = b = 1.01;
            ext -= dt / 22.0;
        } else {
            b += dt;
            a += 3.0 * dt;
        }
    } else if (e.extending_) {
        if (down) {
            setState(e, false, false, false, true);
        } else if (b > 1.0) {
            // Held just above 1 so that the test on b keeps passing and the pylon goes on moving.
            // Door b gates the pylon, taking about 1 s from shut.
            a = b = 1.01;
            ext += dt / 11.0;
        } else {
            b += dt;
            a += 3.0 * dt;
        }
    } else if (e.stowed_) {
        if (up) setState(e, false, true, false, false);
    } else if (e.extended_) {
        return down ? Phase::SpinDown : Phase::Running;
    }
    return Phase::Moving;
}

void VskEnginePylon::closeDoors(double dt) {
    // Each door stops once shut; the second closes three times as fast.
    door_a_ = std::fmax(0.0, door_a_ - dt);
    door_b_ = std::fmax(0.0, door_b_ - 3.0 * dt);
}

void VskEnginePylon::closeDoorsWhileRunning(double dt) {
    if (door_a_ <= 0.0) {
        extension_ = 1.0;
        door_a_ = door_b_ = 0.0;
    } else {
        closeDoors(dt);
    }
}

bool VskEnginePylon::park(double dt, bool slowed, VskEngineModel& e) {
    double& w = e.prop_omega_;
    double& phi = e.prop_angle_;
    if (!slowed) {
        if (w > -Amx::pi / 2.0) {
            w += back_rate * dt;
        } else {
            e.parking_ = true;
            w = -(Amx::pi / 2.0) * dt;
        }
    }
    phi += dt * w;
    // Angles down to -10 degrees are not wrapped, so a step that jumps past zero can still park:
    // from 2 degrees at -1.7 rad/s, 20 ms leads to 0.05 degrees, 50 ms to -2.9.
    if (phi > Amx::pi)
        phi -= Amx::pi;
    else if (phi < wrap_low)
        phi += Amx::pi;
    // The speed condition keeps a blade that passes zero while turning forwards from being parked.
    if (phi < park_window && w <= park_speed) {
        phi = 0.0;
        w = 0.0;
        e.parking_ = false;
        setState(e, false, false, false, true);
        return true;
    }
    return false;
}

void VskEnginePylon::publish(VskEngineModel& e) const {
    e.extension_ = extension_;
    e.door_a_ = door_a_;
    e.door_b_ = door_b_;
}
