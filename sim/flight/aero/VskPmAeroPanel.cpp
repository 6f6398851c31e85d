#include "aero/VskPmAeroPanel.h"

#include <cmath>

#include "Amx.h"
#include "KbxCfgFile.h"
#include "KbxLogger.h"
#include "VskAircraftState.h"
#include "VskAtmosphere.h"
#include "VskConstants.h"
#include "VskDigest.h"
#include "VskFlowAngle.h"
#include "aero/VskPmAeroModel.h"
#include "engines/VskEngineModel.h"

namespace {

// Writes the 3x3 rotation rows into t (identity elsewhere), flags general.
void setRotationRows(AmxTransform3d& t, double const r[3][3]) {
    t.setIdentity();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) t(i, j) = r[i][j];
    t.flags_ = AmxTransform3d::GENERAL;
}

void setTransposed(AmxTransform3d& dst, AmxTransform3d const& src) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) dst(i, j) = src(j, i);
    dst.flags_ = AmxTransform3d::GENERAL;
}

}  // namespace

VskPmStepAir::VskPmStepAir(VskAircraftState const& s, VskAtmosphere const& air, VskEngineModel const* eng,
                           double reach)
    : state(s), atmosphere(air), engine(eng) {
    density = air.getDensity(s.alt_);
    viscosity = air.getViscosity(s.alt_);
    double const h = s.alt_ - s.search_triangle_.height_;
    height_agl = h > 0.0 ? h : 0.0;
    // The latitude's cosine and sine from the local frame: its north row
    // ends in the cosine, its down row in minus the sine.
    double const* e = s.earth_to_local_.m_;
    double const c = e[8], sn = -e[10];
    tan_lat = c != 0.0 ? sn / c : 0.0;
    inv_cos_lat = c > 1e-3 ? 1.0 / c : 0.0;
    // The box around the aircraft that holds every panel, with room to
    // spare: twice the reach on the sphere.
    double const d_lat = 2.0 * (reach + 1.0) / Vsk::earth_radius * Amx::rad_to_deg;
    calm = reach >= 0.0 && inv_cos_lat != 0.0 && air.calmAround(s.lat_, s.lon_, d_lat, d_lat * inv_cos_lat);
}

VskPmAeroPanel::VskPmAeroPanel() = default;
VskPmAeroPanel::~VskPmAeroPanel() = default;

void VskPmAeroPanel::initPanelTransform() {
    double const ca = std::cos(incidence_), sa = std::sin(incidence_);
    double const cs = std::cos(sweep_), ss = std::sin(sweep_);
    double const cd = std::cos(dihedral_), sd = std::sin(dihedral_);
    double const r[3][3] = {{ca * cs, sa * sd * cs + ss * cd, -sa * cs * cd + ss * sd},
                            {-ca * ss, -sa * ss * sd + cs * cd, sa * ss * cd + cs * sd},
                            {sa, -ca * sd, ca * cd}};
    setRotationRows(body_to_panel_, r);
    setTransposed(panel_to_body_, body_to_panel_);
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) rotation_[3 * j + i] = body_to_panel_.m_[4 * j + i];
    cos_sweep_ = cs;
    sin_sweep_ = ss;
}

void VskPmAeroPanel::calcLocalState(VskAircraftState const& state, VskAtmosphere const& atmosphere,
                                    VskEngineModel const* engine) {
    double const reach = std::sqrt(point_.x * point_.x + point_.y * point_.y + point_.z * point_.z);
    calcLocalState(VskPmStepAir(state, atmosphere, engine, reach));
}

// Flattened: the flow angles and the wind are worked out inline, as every
// panel of every aircraft does in every step.
__attribute__((flatten)) void VskPmAeroPanel::calcLocalState(VskPmStepAir const& air) {
    VskAircraftState const& state = air.state;
    calcVelocity(state.v_body_, state.omega_);
    rates_ = state.omega_;

    // In still air there is no wind to look up.
    if (!air.calm) subtractWind(air);

    if (slipstream_factor_ > 0.0 && air.engine) v_local_ -= air.engine->slipstream_ * slipstream_factor_;

    v_local_ = bodyToPanel(v_local_);
    calcAbsVelocity();
    calcAlphaBeta();

    double const rho = air.density;
    density_ = rho;
    double const u = v_local_.x, v = v_local_.y, wz = v_local_.z;
    q_chord_ = 0.5 * rho * (u * u + wz * wz);
    q_span_ = 0.5 * rho * v * v;
    double const mu = air.viscosity;
    // A zero viscosity would give an infinite Reynolds number; keep the last.
    if (mu > 0.0) reynolds_ = rho * speed_ * chord_ / mu;
    height_agl_ = air.height_agl;
}

void VskPmAeroPanel::subtractWind(VskPmStepAir const& air) {
    // The wind where the panel is, so that shear and thermal edges across
    // the span reach the panels differently. A panel lies metres from the
    // aircraft: its place on the sphere follows from its offset in local
    // axes (north t and east u radians, down) to second order, within a
    // micrometre of the exact one. Near the poles it is worked out exactly.
    VskAircraftState const& state = air.state;
    double const* m = state.body_to_local_.m_;
    double const px = point_.x, py = point_.y, pz = point_.z;
    double const dn = m[0] * px + m[4] * py + m[8] * pz;
    double const de = m[1] * px + m[5] * py + m[9] * pz;
    double const dd = m[2] * px + m[6] * py + m[10] * pz;
    double lat = 0.0, lon = 0.0, alt = 0.0;
    if (air.inv_cos_lat != 0.0) {
        double const r = Vsk::earth_radius + state.alt_ - dd;
        double const t = dn / r, u = de / r;
        lat = state.lat_ + (t - 0.5 * u * u * air.tan_lat) * Amx::rad_to_deg;
        lon = state.lon_ + u * air.inv_cos_lat * (1.0 + t * air.tan_lat) * Amx::rad_to_deg;
        alt = state.alt_ - dd + 0.5 * (dn * dn + de * de) / r;
    } else {
        double const* e = state.local_to_earth_.m_;
        double const ex = state.pos_ecef_.x + e[0] * dn + e[4] * de + e[8] * dd;
        double const ey = state.pos_ecef_.y + e[1] * dn + e[5] * de + e[9] * dd;
        double const ez = state.pos_ecef_.z + e[2] * dn + e[6] * de + e[10] * dd;
        double const r = std::sqrt(ex * ex + ey * ey + ez * ez);
        lat = 90.0 - std::acos(ez / r) * Amx::rad_to_deg;
        lon = std::atan2(ey, ex) * Amx::rad_to_deg;
        alt = r - Vsk::earth_radius;
    }
    AmxVector3d const wind = air.atmosphere.getWinds(lat, lon, alt, state.search_triangle_);
    v_local_ -= rotateBy(state.local_to_body_, wind);
}

void VskPmAeroPanel::calcAlphaBeta() {
    // The cosines and sines of the angles come from the flow itself rather
    // than from the angles.
    double const u = v_local_.x, v = v_local_.y, w = v_local_.z;
    double const vv = speed_;
    double const uw = std::sqrt(u * u + w * w);
    double sin_beta = 0.0, cos_beta = 1.0;
    if (vv >= 0.09 || std::isnan(vv)) {
        double s = v / vv;
        // Rounding can put |v|/V a hair above 1.
        if (s > 1.0)
            s = 1.0;
        else if (s < -1.0)
            s = -1.0;
        beta_ = Vsk::flowAsin(s);
        sin_beta = s;
        cos_beta = uw / vv;
    } else {
        beta_ = 0.0;
    }
    double const u2 = u * u;
    if (u2 >= 0.007 || std::isnan(u2)) {
        alpha_ = Vsk::flowAngle(w, u);
        cos_a_ = u / uw;
        sin_a_ = w / uw;
    } else {
        alpha_ = 0.0;
        cos_a_ = 1.0;
        sin_a_ = 0.0;
    }
    cos_beta_ = cos_beta;
    cos_b_ = cos_beta * cos_sweep_ - sin_beta * sin_sweep_;
    sin_b_ = sin_beta * cos_sweep_ + cos_beta * sin_sweep_;
}

bool VskPmAeroPanel::readRealKey(KbxCfgFile& cfg, char const* line, RealKey const* keys, std::size_t n, MD5& digest) {
    for (std::size_t i = 0; i < n; ++i) {
        double v = 0.0;
        if (cfg.getRealVal(line, keys[i].key, v)) {
            *keys[i].dst = v;
            Vsk::digestReal(digest, v);
            return true;
        }
    }
    return false;
}

bool VskPmAeroPanel::setPosition(std::vector<double> const& values, VskPmAeroModel const& model, MD5& digest,
                                 char const* error) {
    for (double x : values) Vsk::digestReal(digest, x);
    if (values.size() != 3) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "%s", error);
        return false;
    }
    AmxPoint3d p(values[0], values[1], values[2]);
    if (model.aero_coordinate_system_) p.set(-p.x, p.y, -p.z);
    point_ = AmxPoint3d(p.x + model.ref_pos_.x, p.y + model.ref_pos_.y, p.z + model.ref_pos_.z);
    return true;
}
