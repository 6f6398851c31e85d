#pragma once
// Configuration values of an aircraft that are neither aerodynamics nor
// mass: structural limits, the speed polar and the speed to fly, the hook
// and eye points, the winch speed, the wing-flex constants and the track
// ribbon offset.
//
// Speed to fly follows MacCready on a quadratic polar w(u) = a u^2 + b u + c
// (u in km/h along the course, w in m/s, negative when sinking), fitted
// through three points, corrected for the wind along the course and scaled
// for the current mass with k = sqrt(total mass / structure mass).

#include "AmxPoint.h"
#include "VskPartPool.h"

class KbxCfgFile;
class MD5;
class VskAircraft;

class VskAircraftConfig : public VskPooled {
public:
    VskAircraftConfig();

    // Reads the configuration file into this object and the digest; false
    // when it cannot be opened or holds a malformed point.
    bool initialize(char const* file, MD5& md5);
    bool readConfig(KbxCfgFile& cfg, MD5& md5);

    // Refits the polar through the three points for the current wind. Points
    // that give no usable polar (a crosswind faster than a point's speed,
    // coincident speeds, a polar that does not curve down) keep the previous
    // fit.
    void updateSTFpolynom();
    // Scales the polar for the aircraft's mass; also the wing loading. In
    // wind the scaled airspeeds meet the wind as they are (the wind is not
    // scaled with them). A mass or wing area of zero keeps the previous
    // values.
    void updateSTFparameters(VskAircraft const& aircraft);
    // Wind along the course to the target: speed in m/s, angle in radians
    // between the wind and the reverse course (0 is a pure headwind).
    void updateWindComponent(double wind_speed, double wind_angle, VskAircraft const& aircraft);

    // Speed to fly in the air mass around the aircraft (km/h).
    double vSTF(VskAircraft const& aircraft) const;
    // Sink rate at the still-air MacCready speed (m/s, negative).
    double vSinkMc(VskAircraft const& aircraft) const;
    // The still-air MacCready speed (km/h).
    double vAvgMc(VskAircraft const& aircraft) const;

    bool aero_coordinate_system_;
    double g_max_;              // g
    double g_min_;              // g
    double v_flutter_;          // m/s
    double ref_wing_loading_;   // kg/m2, as given
    double wing_loading_;       // kg/m2, current
    double wing_area_;          // m2
    double polar_a_, polar_b_, polar_c_;
    double mass_polar_a_, mass_polar_b_, mass_polar_c_;
    double polar_w1_, polar_v1_;  // m/s, km/h
    double polar_w2_, polar_v2_;
    double polar_w3_, polar_v3_;
    double wind_speed_;   // km/h
    double wind_angle_;   // rad
    double mass_factor_;  // sqrt(total mass / structure mass)
    double min_sink_;     // m/s, least sink of the mass-scaled polar
    bool tow_hook_defined_;
    bool winch_hook_defined_;
    AmxPoint3d eye_pos_;         // body axes, m
    AmxPoint3d tow_hook_pos_;    // body axes, m
    AmxPoint3d winch_hook_pos_;  // body axes, m
    double winch_speed_;         // m/s
    double wingflex_c_;          // damping
    double wingflex_k_;          // stiffness
    double wingflex_mass_;       // kg
    double track_ribbon_offset_;
    bool ground_vehicle_;
    double cp_left_, cp_right_, cp_top_, cp_bottom_, cp_front_, cp_rear_;  // m

private:
    // Fit through the points, their speeds and sink rates scaled by k (the
    // mass factor), at the current wind; false when unusable.
    bool fitPolar(double& a, double& b, double& c, double u[3], double k = 1.0) const;

    // Set while a bad mass or wing area is being ignored, so the warning is
    // logged once and not in every step.
    bool mass_warned_ = false;
    bool area_warned_ = false;
};
