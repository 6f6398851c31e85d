#pragma once
// The aircraft of another participant of a multiplayer flight. Never driven
// by forces: each network fix is extrapolated to the peer's clock and
// blended in over a number of steps, and between fixes the aircraft is
// dead-reckoned from the accelerations of the last one. newFix and timeStep
// both run on the main thread.

#include <atomic>
#include <string>

#include "AmxQuaternion.h"
#include "AmxVector.h"
#include "VskAircraft.h"
#include "VskMPFix.h"
#include "hooks/VskPeerAircraft.h"
#include "hooks/VskRemoteMotion.h"

class VskMPAircraft : public VskAircraft, public VskPeerAircraft, public VskRemoteMotion {
public:
    using MPFix = VskMPFix;

    static constexpr double step = 1.0 / 50.0;      // s, of the extrapolation
    static constexpr int max_extrapolation_steps = 100;
    static constexpr int blend_steps_low = 20;       // below blend_height
    static constexpr int blend_steps = 50;
    static constexpr double blend_height = 50.0;    // m above the ground
    // Fixes accelerating harder are refused (m/s2, rad/s2).
    static constexpr double max_accel = 20.0 * 9.80665;
    static constexpr double max_angular_accel = 100.0;

    VskMPAircraft();
    ~VskMPAircraft() override;

    // The motion of an aircraft as a fix at the given time: position,
    // attitude, velocity, rates and accelerations (controls and flags left
    // at their defaults).
    static MPFix motionOf(VskAircraft const& aircraft, double time);

    // Takes one network fix: the first directly, later ones extrapolated to
    // curr_time_ and blended in. A fix with a value that is not finite, a
    // position off the globe, or a speed, rate or acceleration beyond what
    // an aircraft does is dropped and counted.
    void newFix(MPFix const& fix);
    void timeStep(double dt, VskFlightContext const& context) override;

    VskRemoteMotion const* asRemoteMotion() const override { return this; }
    VskPeerAircraft const* asPeerAircraft() const override { return this; }
    std::string playerName() const override { return nickname_; }
    // Across midnight too; infinite before the first fix.
    double secondsSinceFix() const override;

    MPFix last_fix_;          // time < 0: no fix taken yet
    double curr_time_ = 0.0;  // the peer's clock, seconds of the day
    int smooth_steps_ = 0;    // blending steps left (only positive ones blend)
    AmxVector3d pos_corr_;    // per step: degrees, degrees, m
    AmxQuaternion quat_corr_{0.0, 0.0, 0.0, 0.0};
    AmxVector3d vel_corr_;   // m/s per step
    AmxVector3d rate_corr_;  // rad/s per step
    std::atomic<bool> loaded_{false};  // set once by the loader thread
    std::string nickname_ = "??";
    int dropped_fixes_ = 0;

private:
    void initFix(MPFix const& fix);
    void applyControls(MPFix const& fix, bool at_once);
    void updatePos(double dt, VskFlightContext const& context);
};
