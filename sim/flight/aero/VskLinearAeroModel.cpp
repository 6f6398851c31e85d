#include "aero/VskLinearAeroModel.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "Amx.h"
#include "KbxCfgFile.h"
#include "VskAircraft.h"
#include "VskAircraftControls.h"
#include "VskAtmosphere.h"

namespace {
}

VskLinearAeroModel::VskLinearAeroModel()
    : aileron_limits_{-23.0 * Amx::deg_to_rad, 20.0 * Amx::deg_to_rad},
      elevator_limits_{-23.0 * Amx::deg_to_rad, 28.0 * Amx::deg_to_rad},
      rudder_limits_{-16.0 * Amx::deg_to_rad, 16.0 * Amx::deg_to_rad} {}

bool VskLinearAeroModel::initialize(char const* file, VskAircraft& /*aircraft*/) { return load(file); }

bool VskLinearAeroModel::load(char const* file) {
    KbxCfgFile cfg(file);
    if (cfg.fail()) {
        std::fputs("couldn't open config file\n", stderr);
        return false;
    }
    struct RealKey {
        char const* key;
        double* dst;
    };
    RealKey const first[] = {{"mean_chord", &mean_chord_},       {"c_lift_0", &c_lift_0_},
                             {"c_lift_a", &c_lift_a_},           {"c_lift_elev", &c_lift_elev_},
                             {"c_drag_0", &c_drag_0_},           {"c_drag_i", &c_drag_i_},
                             {"k_factor", &k_factor_},           {"c_pitch_0", &c_pitch_0_},
                             {"c_pitch_a", &c_pitch_a_},         {"pitch_damping", &pitch_damping_},
                             {"c_pitch_elev", &c_pitch_elev_},   {"c_side_beta", &c_side_beta_},
                             {"c_side_rudder", &c_side_rudder_}, {"c_yaw_beta", &c_yaw_beta_},
                             {"c_yaw_rudder", &c_yaw_rudder_},   {"yaw_damping", &yaw_damping_},
                             {"c_roll", &c_roll_},               {"roll_damping", &roll_damping_}};
    struct LimitKey {
        char const* key;
        double* dst;
        char const* error;
    };
    LimitKey const limits[] = {
        {"aileron_limits", aileron_limits_, "linear aero.dat: syntax error in aileron limits values\n"},
        {"elevator_limits", elevator_limits_, "linear aero.dat: syntax error in elevator limits values\n"},
        {"rudder_limits", rudder_limits_, "linear aero.dat: syntax error in rudder limits values\n"}};

    char line[KbxCfgFile::bufsize];
    std::vector<double> values;
    while (cfg.getLine(line, KbxCfgFile::bufsize)) {
        bool done = false;
        for (RealKey const& k : first) {
            if (cfg.getRealVal(line, k.key, *k.dst)) {
                done = true;
                break;
            }
        }
        if (done) continue;
        for (LimitKey const& k : limits) {
            if (cfg.getRealArray(line, k.key, values)) {
                if (values.size() != 2) {
                    std::fputs(k.error, stderr);
                    return false;
                }
                k.dst[0] = values[0] * Amx::deg_to_rad;
                k.dst[1] = values[1] * Amx::deg_to_rad;
                done = true;
                break;
            }
        }
        if (done) continue;
        double v = 0.0;
        if (cfg.getRealVal(line, "wing_span", v)) {
            if (!(v > 0.0)) {
                std::fputs("linear aero.dat: illegal wing span definition\n", stderr);
                v = 1.0;
            }
            wing_span_ = v;
        } else if (cfg.getRealVal(line, "wing_area", v)) {
            if (!(v > 0.0)) {
                std::fputs("linear aero.dat: illegal wing area definition\n", stderr);
                v = 1.0;
            }
            wing_area_ = v;
        } else if (!cfg.getRealVal(line, "flap_min", flap_min_)) {
            cfg.getRealVal(line, "flap_max", flap_max_);
        }
    }

    double const b = wing_span_, s = wing_area_;
    pitch_damping_ *= mean_chord_ / 2.0;
    aspect_ratio_ = b * b / s;
    mean_chord_ = s / b;
    roll_damping_ *= b / 2.0;
    yaw_damping_ *= b / 2.0;
    c_pitch_elev_ *= -elevator_limits_[1];
    c_lift_elev_ *= -elevator_limits_[1];
    c_roll_ *= aileron_limits_[1];
    c_side_rudder_ *= -rudder_limits_[1];
    c_yaw_rudder_ *= -rudder_limits_[1];
    c_lift_a_ = 2.0 * Amx::pi / (1.0 + 2.0 * Amx::pi / (Amx::pi * aspect_ratio_));
    c_drag_i_ = k_factor_ / (Amx::pi * aspect_ratio_);
    return true;
}

void VskLinearAeroModel::timeStep(double /*dt*/, VskAircraft& aircraft, VskAtmosphere const& atmosphere) {
    AmxVector3d const& v = aircraft.v_air_;
    double const v2 = v.length2();
    if (!(v2 >= 0.001)) {
        force_.set(0.0, 0.0, 0.0);
        moment_.set(0.0, 0.0, 0.0);
        return;
    }
    double const vv = std::sqrt(v2);
    double const a = aircraft.alpha_, b = aircraft.beta_;
    double const ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
    double const rows[3][3] = {{ca * cb, sb, sa * cb}, {-ca * sb, cb, -sa * sb}, {-sa, 0.0, ca}};
    body_to_wind_.setIdentity();
    wind_to_body_.setIdentity();
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            body_to_wind_(i, j) = rows[i][j];
            wind_to_body_(j, i) = rows[i][j];
        }
    }
    body_to_wind_.flags_ = wind_to_body_.flags_ = AmxTransform3d::GENERAL;

    double ail = 0.0, elev = 0.0, rud = 0.0, flaps = 0.0, brakes = 0.0;
    if (VskAircraftControls const* c = aircraft.controls_) {
        ail = c->ailerons_;
        elev = c->elevator_ + c->elevator_trim_;
        rud = c->rudder_;
        flaps = c->flaps_;
        brakes = c->airbrakes_;
    }
    elev = elev > 1.0 ? 1.0 : (elev < -1.0 ? -1.0 : elev);
    AmxVector3d const& w = aircraft.omega_;

    double cl = c_lift_0_ + c_lift_a_ * a + c_lift_elev_ * elev;
    if (cl > 2.0) cl = 2.0;
    double const cd = c_drag_0_ + c_drag_i_ * cl * cl + 0.1 * flaps + 0.1 * brakes;
    double const cy = c_side_beta_ * b + c_side_rudder_ * rud;
    double const cm = c_pitch_0_ + c_pitch_a_ * a + pitch_damping_ * w.y / vv + c_pitch_elev_ * elev;
    double const cn = yaw_damping_ * w.z / vv + c_yaw_beta_ * b + c_yaw_rudder_ * rud;
    double const croll = c_roll_ * ail + roll_damping_ * w.x / vv;
    double const q = 0.5 * atmosphere.getDensity(aircraft.alt_) * v2 * wing_area_;

    moment_.set(croll * q * wing_span_, cm * q * mean_chord_, cn * q * wing_span_);
    force_ = wind_to_body_.transform(AmxVector3d(-cd * q, cy * q, -cl * q));
}
