#pragma once
// Linear aerodynamic model: the whole aircraft from a handful of stability
// derivatives (lift curve from the aspect ratio, parabolic drag polar with
// flap and airbrake increments, side force, pitching, yawing and rolling
// moments with control and damping terms). Defaults are those of an
// aircraft of 12 m span and 17 m2 wing area.
//
// The file gives control derivatives per radian of surface deflection;
// reading turns them into derivatives per unit of control input with the
// second limit of each control's travel.

#include "AmxTransform3.h"
#include "aero/VskAeroModel.h"

class VskLinearAeroModel : public VskAeroModel {
public:
    VskLinearAeroModel();

    bool initialize(char const* file, VskAircraft& aircraft) override;
    // Reads the file; the aircraft is not needed for that.
    bool load(char const* file);
    void timeStep(double dt, VskAircraft& aircraft, VskAtmosphere const& atmosphere) override;

    double wing_area_ = 17.0;
    double wing_span_ = 12.0;
    double aspect_ratio_ = 144.0 / 17.0;
    double mean_chord_ = 17.0 / 12.0;
    double k_factor_ = 1.3;
    double c_lift_0_ = 0.41;
    double c_lift_a_ = 5.083026315920564;
    double c_lift_elev_ = 0.34;
    double c_drag_0_ = 0.08;
    double c_drag_i_ = 0.04885172558792899;
    double c_pitch_0_ = 0.02;
    double c_pitch_a_ = -0.8;
    double c_pitch_elev_ = -0.7;
    double pitch_damping_ = -12.4;
    double c_side_beta_ = -0.31;
    double c_side_rudder_ = 0.187;
    double c_yaw_beta_ = 0.165;
    double c_yaw_rudder_ = -0.1657;
    double yaw_damping_ = -0.099;
    double c_roll_ = 0.178;
    double roll_damping_ = -0.47;
    double aileron_limits_[2];
    double elevator_limits_[2];
    double rudder_limits_[2];
    double flap_min_ = 0.0;
    double flap_max_ = 0.0;
    AmxTransform3d body_to_wind_;
    AmxTransform3d wind_to_body_;
};
