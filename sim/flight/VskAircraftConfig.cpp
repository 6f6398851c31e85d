/*
 * Turns an aircraft's configuration file into limits, hook points and a speed polar, and answers
 * speed-to-fly queries from that polar. readConfig fills the fields, then updateSTFpolynom fits
 * the three polar points into polar_a_, polar_b_ and polar_c_ for the current wind.
 * updateSTFparameters scales that fit for the mass into the mass_polar_ fields, which are what
 * vSTF, vSinkMc and vAvgMc read. It therefore has to run after each new fit and before the first
 * query; updateWindComponent keeps that order itself. A fit or mass that cannot be used leaves the
 * earlier coefficients in force.
 */
#include "VskAircraftConfig.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "KbxCfgFile.h"
#include "KbxLogger.h"
#include "MD5.h"
#include "VskAircraft.h"
#include "VskConstants.h"
#include "VskDigest.h"

namespace {

// A point key: three reals, mirrored in x and z for aerodynamic axes.
enum class PointResult { NoMatch, Bad, Read };

// NoMatch lets the caller try its next key on the same line, while Bad means the key was there
// with a count other than three.
PointResult readPoint(KbxCfgFile& cfg, char* buf, char const* key, std::vector<double>& v) {
    if (!cfg.getRealArray(buf, key, v)) return PointResult::NoMatch;
    return v.size() == 3 ? PointResult::Read : PointResult::Bad;
}

// A hook position: fed to the digest, given in aero axes when aero is set,
// and marked as defined once read.
PointResult readHook(KbxCfgFile& cfg, char* buf, char const* key, std::vector<double>& v, MD5& md5, bool aero,
                     AmxPoint3d& pos, bool& defined) {
    PointResult const r = readPoint(cfg, buf, key, v);
    if (r != PointResult::Read) return r;
    // The digest takes the numbers as written in the file, before any mirroring.
    Vsk::digestReals(md5, v);
    // With aero set, 1.2 0.5 0.3 is stored as -1.2 0.5 -0.3; y is the same in both systems.
    double const s = aero ? -1.0 : 1.0;
    pos.set(s * v[0], v[1], s * v[2]);
    defined = true;
    return r;
}

double macCready(VskAircraft const& aircraft) {
    return aircraft.maccready();
}

}  // namespace

// These defaults stand for every key the file leaves out. The polar speeds stay in km/h, as the
// fit works in that unit, while flutter and winch speed are held in m/s.
VskAircraftConfig::VskAircraftConfig()
    : aero_coordinate_system_(false),
      g_max_(10.0),
      g_min_(-6.0),
      v_flutter_(300.0 * Vsk::kmh2ms),
      ref_wing_loading_(35.0),
      wing_loading_(35.0),
      wing_area_(11.0),
      polar_a_(0.0),
      polar_b_(0.0),
      polar_c_(0.0),
      mass_polar_a_(1.0),
      mass_polar_b_(1.0),
      mass_polar_c_(1.0),
      polar_w1_(-0.5),
      polar_v1_(85.0),
      polar_w2_(-2.5),
      polar_v2_(170.0),
      polar_w3_(-7.0),
      polar_v3_(230.0),
      wind_speed_(0.0),
      wind_angle_(0.0),
      mass_factor_(1.0),
      min_sink_(-0.5),
      tow_hook_defined_(false),
      winch_hook_defined_(false),
      eye_pos_(0.0, 0.0, 0.0),
      tow_hook_pos_(0.0, 0.0, 0.0),
      winch_hook_pos_(0.0, 0.0, 0.0),
      winch_speed_(110.0 * Vsk::kmh2ms),
      wingflex_c_(300.0),
      wingflex_k_(8000.0),
      wingflex_mass_(50.0),
      track_ribbon_offset_(0.0),
      ground_vehicle_(false),
      cp_left_(0.1),
      cp_right_(0.1),
      cp_top_(0.05),
      cp_bottom_(0.1),
      cp_front_(0.4),
      cp_rear_(0.05) {
    // The default polar, so that a fit that fails later has one to keep.
    double u[3];
    fitPolar(polar_a_, polar_b_, polar_c_, u);
}

// When a malformed point stops the reading, the fields and digest input taken from earlier lines
// stay as they are, and the polar is not refitted.
bool VskAircraftConfig::initialize(char const* file, MD5& md5) {
    KbxCfgFile cfg(file);
    if (cfg.fail()) {
        Kbx::log.logPuts(Kbx::LOG_ERROR, "VskAircraftConfig: couldn't open config file!");
        return false;
    }
    if (!readConfig(cfg, md5)) return false;
    cfg.close();
    return true;
}

bool VskAircraftConfig::readConfig(KbxCfgFile& cfg, MD5& md5) {
    Kbx::log.logPuts(Kbx::LOG_DEBUG, "VskAircraftConfig: readConfig()");
    cfg.rewind();

    char buf[KbxCfgFile::bufsize];
    std::vector<double> v;
    double value = 0.0;
    while (cfg.getLine(buf, KbxCfgFile::bufsize)) {
        // Hook lines are mirrored by the value this flag has when they are read, so the key must
        // stand above them in the file. The eye position is not mirrored in either case.
        if (cfg.getBoolVal(buf, "aero_coordinate_system", aero_coordinate_system_)) continue;

        PointResult r = readPoint(cfg, buf, "eye_pos", v);
        if (r == PointResult::Bad) {
            Kbx::log.logPuts(Kbx::LOG_ERROR, "VskAircraftConfig: syntax error in eye position value");
            return false;
        }
        if (r == PointResult::Read) {
            eye_pos_.set(v[0], v[1], v[2]);
            continue;
        }

        if (cfg.getRealVal(buf, "cp_left", cp_left_)) continue;
        if (cfg.getRealVal(buf, "cp_right", cp_right_)) continue;
        if (cfg.getRealVal(buf, "cp_top", cp_top_)) continue;
        if (cfg.getRealVal(buf, "cp_bottom", cp_bottom_)) continue;
        if (cfg.getRealVal(buf, "cp_front", cp_front_)) continue;
        if (cfg.getRealVal(buf, "cp_rear", cp_rear_)) continue;

        r = readHook(cfg, buf, "tow_hook_pos", v, md5, aero_coordinate_system_, tow_hook_pos_, tow_hook_defined_);
        if (r == PointResult::Bad) {
            Kbx::log.logPuts(Kbx::LOG_ERROR, "VskAircraftConfig: syntax error in hook position value");
            return false;
        }
        if (r == PointResult::Read) continue;
        r = readHook(cfg, buf, "winch_hook_pos", v, md5, aero_coordinate_system_, winch_hook_pos_, winch_hook_defined_);
        if (r == PointResult::Bad) {
            Kbx::log.logPuts(Kbx::LOG_ERROR, "VskAircraftConfig: syntax error in winch hook position value");
            return false;
        }
        if (r == PointResult::Read) continue;

        if (cfg.getRealVal(buf, "winch_speed", value)) {
            winch_speed_ = value * Vsk::kmh2ms;
            continue;
        }
        if (cfg.getRealVal(buf, "v1", polar_v1_)) continue;
        if (cfg.getRealVal(buf, "w1", polar_w1_)) continue;
        if (cfg.getRealVal(buf, "v2", polar_v2_)) continue;
        if (cfg.getRealVal(buf, "w2", polar_w2_)) continue;
        if (cfg.getRealVal(buf, "v3", polar_v3_)) continue;
        if (cfg.getRealVal(buf, "w3", polar_w3_)) continue;
        if (cfg.getRealVal(buf, "wingloading", ref_wing_loading_)) continue;
        if (cfg.getRealVal(buf, "wingarea", wing_area_)) continue;
        // The limits enter the digest only when their key is present; a default is not fed. A
        // repeated key is fed each time, though only its last value is kept.
        if (cfg.getRealVal(buf, "gmax", g_max_)) {
            Vsk::digestReal(md5, g_max_);
            continue;
        }
        if (cfg.getRealVal(buf, "gmin", g_min_)) {
            Vsk::digestReal(md5, g_min_);
            continue;
        }
        if (cfg.getRealVal(buf, "vflutter", value)) {
            // Digested in km/h as given, ahead of the conversion to m/s.
            Vsk::digestReal(md5, value);
            v_flutter_ = value * Vsk::kmh2ms;
            continue;
        }
        if (cfg.getRealVal(buf, "wingflex_c", wingflex_c_)) continue;
        if (cfg.getRealVal(buf, "wingflex_k", wingflex_k_)) continue;
        if (cfg.getRealVal(buf, "wingflex_mass", wingflex_mass_)) continue;
        if (cfg.getRealVal(buf, "track_ribbon_offset", track_ribbon_offset_)) continue;
        if (cfg.getBoolVal(buf, "ground_vehicle", ground_vehicle_)) continue;
    }

    Kbx::log.logPuts(Kbx::LOG_DEBUG, "VskAircraftConfig: updating speed to fly parameters");
    // Fitted once after the loop because the six point values may come in any order; a fit per key
    // would mix new points with default ones.
    updateSTFpolynom();
    Kbx::log.logPuts(Kbx::LOG_DEBUG, "VskAircraftConfig: readConfig() done");
    return true;
}

// Solves w = a u^2 + b u + c through the three points. With the default points in still air it
// gives a = -0.000355, b = 0.0670 and c = -3.63.
bool VskAircraftConfig::fitPolar(double& a, double& b, double& c, double u[3], double k) const {
    double const w[3] = {k * polar_w1_, k * polar_w2_, k * polar_w3_};
    double const ref[3] = {k * polar_v1_, k * polar_v2_, k * polar_v3_};
    double const W = wind_speed_;
    double const s = std::sin(wind_angle_);
    double const cs = std::cos(wind_angle_);
    for (int i = 0; i < 3; ++i) {
        // Speed along the course when ref[i] is flown crabbed into the wind.
        double const cross = W * s;
        // A 100 km/h point in a 60 km/h wind at 90 degrees keeps sqrt(10000 - 3600) = 80 km/h
        // along the course; at angle 0 it keeps 100 - 60 = 40. The negated test below also rejects
        // NaN.
        double const along2 = ref[i] * ref[i] - cross * cross;
        if (!(along2 >= 0.0)) return false;
        u[i] = std::copysign(std::sqrt(along2), ref[i]) - W * cs;
    }
    double const u1 = u[0], u2 = u[1], u3 = u[2];
    double const w1 = w[0], w2 = w[1], w3 = w[2];
    double const den = u1 * u1 * (u2 - u3) + u2 * u2 * (u3 - u1) + u3 * u3 * (u1 - u2);
    // den vanishes when two of the speeds coincide. u2 - u3 is tested on its own because fb
    // divides by it too.
    if (den == 0.0 || u2 == u3) return false;
    double const fa = ((w1 - w3) * (u2 - u3) + (w2 - w3) * (u3 - u1)) / den;
    double const fb = ((w2 - w3) - fa * (u2 * u2 - u3 * u3)) / (u2 - u3);
    double const fc = w3 - fa * u3 * u3 - fb * u3;
    // Only a polar that curves down has a least sink and speeds to fly.
    if (!std::isfinite(fa) || !std::isfinite(fb) || !std::isfinite(fc) || !(fa < 0.0)) return false;
    // The outputs are written only after every check has passed. The constructor hands in the
    // members themselves, and updateSTFparameters relies on a failed fit changing nothing.
    a = fa;
    b = fb;
    c = fc;
    return true;
}

void VskAircraftConfig::updateSTFpolynom() {
    double a = 0.0, b = 0.0, c = 0.0;
    // Zeroed because a fit that fails on the crosswind leaves the later entries unset, and the log
    // line below prints all three.
    double u[3] = {0.0, 0.0, 0.0};
    bool const ok = fitPolar(a, b, c, u);
    Kbx::log.logPrintf(Kbx::LOG_DEBUG,
                       "VskAircraftConfig: STF polynom: v1 = %lf (ref = %lf) v2 = %lf (ref = %lf), v3 = %lf "
                       "(ref = %lf)",
                       u[0], polar_v1_, u[1], polar_v2_, u[2], polar_v3_);
    if (!ok) {
        Kbx::log.logPrintf(Kbx::LOG_WARNING,
                           "VskAircraftConfig: no usable polar through (%g, %g), (%g, %g), (%g, %g) at wind "
                           "%g km/h, keeping the previous fit",
                           polar_v1_, polar_w1_, polar_v2_, polar_w2_, polar_v3_, polar_w3_, wind_speed_);
        return;
    }
    polar_a_ = a;
    polar_b_ = b;
    polar_c_ = c;
}

void VskAircraftConfig::updateSTFparameters(VskAircraft const& aircraft) {
    // Wind updates may arrive while the aircraft has no mass model; the scaled polar then stays as
    // it was.
    if (!aircraft.mass_model_) return;
    double const m = aircraft.totalMass();
    double const m0 = aircraft.structureMass();

    // The comparisons reject zero, negative and NaN masses, and isfinite rejects infinity, so k is
    // a positive finite number.
    if (m > 0.0 && m0 > 0.0 && std::isfinite(m) && std::isfinite(m0)) {
        // Cleared on a good mass so that a later bad one is reported again.
        mass_warned_ = false;
        // Speeds and sink rates both grow by k, so w(u) becomes k w(u / k): a is divided by k, b
        // stays and c is multiplied by k. With 400 kg on a structure of 256 kg, k is 1.25 and the
        // 100 km/h point moves to 125 km/h.
        double const k = std::sqrt(m / m0);
        mass_factor_ = k;
        mass_polar_b_ = polar_b_;
        mass_polar_c_ = polar_c_ * k;
        mass_polar_a_ = polar_a_ / k;
        // The mass scales the airspeeds, not the wind: in wind the polar
        // along the course is fitted anew through the scaled points.
        double a = 0.0, b = 0.0, c = 0.0, u[3];
        // At k = 1 the plain fit already holds the wind. If the new fit fails, the simple scaling
        // above stays in place.
        if (wind_speed_ != 0.0 && k != 1.0 && fitPolar(a, b, c, u, k)) {
            mass_polar_a_ = a;
            mass_polar_b_ = b;
            mass_polar_c_ = c;
        }
        // The top of the parabola, c - b^2 / (4a). The default polar at k = 1 has it at about
        // -0.47 m/s, flown at 94 km/h.
        min_sink_ = mass_polar_c_ + mass_polar_b_ * mass_polar_b_ / (-4.0 * mass_polar_a_);
    } else if (!mass_warned_) {
        mass_warned_ = true;
        Kbx::log.logPrintf(Kbx::LOG_WARNING,
                           "VskAircraftConfig: mass %g kg of structure %g kg cannot scale the polar, keeping "
                           "the previous speeds to fly",
                           m, m0);
    }

    // Handled apart from the polar, so a bad wing area does not hold up the speeds to fly.
    if (wing_area_ > 0.0 && std::isfinite(m)) {
        area_warned_ = false;
        wing_loading_ = m / wing_area_;
    } else if (!area_warned_) {
        area_warned_ = true;
        Kbx::log.logPrintf(Kbx::LOG_WARNING, "VskAircraftConfig: wing area %g m2 gives no wing loading, keeping %g kg/m2",
                           wing_area_, wing_loading_);
    }
}

void VskAircraftConfig::updateWindComponent(double wind_speed, double wind_angle, VskAircraft const& aircraft) {
    // Kept in km/h to match the polar speeds: 10 m/s becomes 36.
    wind_speed_ = wind_speed * Vsk::ms2kmh;
    wind_angle_ = wind_angle;
    updateSTFpolynom();
    updateSTFparameters(aircraft);
}

double VskAircraftConfig::vSTF(VskAircraft const& aircraft) const {
    double const a = mass_polar_a_, b = mass_polar_b_, c = mass_polar_c_;
    double const M = macCready(aircraft);
    double const n = aircraft.updraft_;
    // Default polar, MacCready 1 m/s: still air gives about 114 km/h, and air sinking at 1 m/s
    // raises it to about 126. Where M - min_sink_ equals n, this root equals the least-sink speed
    // returned below, so the result does not jump between the branches.
    if (M - min_sink_ > n) return std::sqrt(std::max(0.0, (n + c - M) / a));
    // At least sink the aircraft already climbs at the MacCready setting.
    return b / (-2.0 * a);
}

// Puts the vAvgMc speed into the polar. There a u^2 equals c - M, so a u^2 + b u + c shortens to
// 2c - M + b u. The default polar at MacCready 1 gives about -0.61 m/s.
double VskAircraftConfig::vSinkMc(VskAircraft const& aircraft) const {
    double const a = mass_polar_a_, b = mass_polar_b_, c = mass_polar_c_;
    double const M = macCready(aircraft);
    return 2.0 * c - M + b * std::sqrt(std::max(0.0, (c - M) / a));
}

// The speed where the tangent drawn from M on the sink axis touches the polar, which is where a
// u^2 = c - M. Should c lie above M, the quotient is negative and the clamp returns 0 rather than
// NaN.
double VskAircraftConfig::vAvgMc(VskAircraft const& aircraft) const {
    double const a = mass_polar_a_, c = mass_polar_c_;
    double const M = macCready(aircraft);
    return std::sqrt(std::max(0.0, (c - M) / a));
}
