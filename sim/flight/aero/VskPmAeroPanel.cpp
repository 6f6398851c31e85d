#include "aero/VskPmAeroPanel.h"

#include <cmath>

#include "Amx.h"
#include "KbxCfgFile.h"
#include "KbxLogger.h"
#include "VskAircraftState.h"
#include "VskAtmosphere.h"
#include "VskConstants.h"
#include "VskDigest.h"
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

// Rotation part only.
inline AmxVector3d rotate(AmxTransform3d const& t, AmxVector3d const& v) {
    double const* m = t.m_;
    return AmxVector3d(m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
                       m[2] * v.x + m[6] * v.y + m[10] * v.z);
}

}  // namespace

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
}

void VskPmAeroPanel::calcLocalState(VskAircraftState const& state, VskAtmosphere const& atmosphere,
                                    VskEngineModel const* engine) {
    calcVelocity(state.v_body_, state.omega_);
    rates_ = state.omega_;

    // The wind where the panel is, so that shear and thermal edges across
    // the span reach the panels differently.
    AmxTransform3d const& b2e = state.body_to_earth_;
    double const* m = b2e.m_;
    double const px = point_.x, py = point_.y, pz = point_.z;
    double const w = m[3] * px + m[7] * py + m[11] * pz + m[15];
    double const ex = state.pos_ecef_.x + (m[0] * px + m[4] * py + m[8] * pz + m[12]) / w;
    double const ey = state.pos_ecef_.y + (m[1] * px + m[5] * py + m[9] * pz + m[13]) / w;
    double const ez = state.pos_ecef_.z + (m[2] * px + m[6] * py + m[10] * pz + m[14]) / w;
    double const r = std::sqrt(ex * ex + ey * ey + ez * ez);
    double const lat = 90.0 - std::acos(ez / r) * Amx::rad_to_deg;
    double const lon = std::atan2(ey, ex) * Amx::rad_to_deg;
    double const alt = r - Vsk::earth_radius;
    AmxVector3d const wind = atmosphere.getWinds(lat, lon, alt, state.search_triangle_);
    v_local_ -= rotate(state.local_to_body_, wind);

    if (slipstream_factor_ > 0.0 && engine) v_local_ -= engine->slipstream_ * slipstream_factor_;

    v_local_ = rotate(body_to_panel_, v_local_);
    calcAbsVelocity();
    calcAlphaBeta();
    updateTransforms();

    double const rho = atmosphere.getDensity(state.alt_);
    density_ = rho;
    double const u = v_local_.x, v = v_local_.y, wz = v_local_.z;
    q_chord_ = 0.5 * rho * (u * u + wz * wz);
    q_span_ = 0.5 * rho * v * v;
    double const mu = atmosphere.getViscosity(state.alt_);
    // A zero viscosity would give an infinite Reynolds number; keep the last.
    if (mu > 0.0) reynolds_ = rho * speed_ * chord_ / mu;
    double const h = state.alt_ - state.search_triangle_.height_;
    height_agl_ = h > 0.0 ? h : 0.0;
}

void VskPmAeroPanel::calcAlphaBeta() {
    double const u = v_local_.x, v = v_local_.y, w = v_local_.z;
    double const vv = speed_;
    if (vv >= 0.09 || std::isnan(vv)) {
        double s = v / vv;
        // Rounding can put |v|/V a hair above 1.
        if (s > 1.0) s = 1.0;
        else if (s < -1.0) s = -1.0;
        beta_ = std::asin(s);
    } else {
        beta_ = 0.0;
    }
    double const u2 = u * u;
    if (u2 >= 0.007 || std::isnan(u2))
        alpha_ = std::atan2(w, u);
    else
        alpha_ = 0.0;
}

void VskPmAeroPanel::updateTransforms() {
    double const a = alpha_, b = beta_ + sweep_;
    double const ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
    double const r[3][3] = {{ca * cb, sb, sa * cb}, {-ca * sb, cb, -sa * sb}, {-sa, 0.0, ca}};
    setRotationRows(panel_to_wind_, r);
    setTransposed(wind_to_panel_, panel_to_wind_);
}

bool VskPmAeroPanel::readRealKey(KbxCfgFile& cfg, char const* line, RealKey const* keys, std::size_t n,
                                 MD5& digest) {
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
