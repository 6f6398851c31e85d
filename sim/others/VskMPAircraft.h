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
#include "hooks/VskPeerAircraft.h"
#include "hooks/VskRemoteMotion.h"

class VskMPAircraft : public VskAircraft, public VskPeerAircraft, public VskRemoteMotion {
public:
    struct MPFix {
        double time_ = -999.0;  // seconds of the day, the flight's shared clock
        double latitude_ = 0.0;
        double longitude_ = 0.0;
        double altitude_ = 0.0;
        double roll_ = 0.0;  // rad
        double pitch_ = 0.0;
        double heading_ = 0.0;
        double v_north_ = 0.0;  // m/s
        double v_east_ = 0.0;
        double v_down_ = 0.0;
        double rate_p_ = 0.0;  // rad/s, body axes
        double rate_q_ = 0.0;
        double rate_r_ = 0.0;
        double acc_north_ = 0.0;  // m/s2
        double acc_east_ = 0.0;
        double acc_down_ = 0.0;
        double acc_p_ = 0.0;  // rad/s2
        double acc_q_ = 0.0;
        double acc_r_ = 0.0;
        float ailerons_ = 0.0f;
        float elevator_ = 0.0f;
        float rudder_ = 0.0f;
        float flaps_ = 0.0f;
        float throttle_ = 0.0f;
        float airbrakes_ = 0.0f;
        float extra_control_ = 0.0f;  // sent, not used here
        std::uint8_t gear_down_ = 0;
        std::uint8_t water_open_ = 0;
        std::uint8_t canopy_open_ = 0;
        std::uint8_t hooked_ = 0;
        std::uint8_t thermal_visuals_ = 0;
    };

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

    // Takes one network fix: the first directly, later ones extrapolated to
    // curr_time_ and blended in. A fix with a value that is not finite, a
    // position off the globe, or a speed, rate or acceleration beyond what
    // an aircraft does is dropped and counted.
    void newFix(MPFix const& fix);
    void timeStep(double dt, VskFlightContext const& context) override;

    VskRemoteMotion const* asRemoteMotion() const override { return this; }
    VskPeerAircraft const* asPeerAircraft() const override { return this; }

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
