#include "aero/VskPmAeroPanel.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <typeinfo>
#include <unordered_map>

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

bool VskPmPanelShape::sameBits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

std::size_t VskPmPanelShape::mixBits(std::size_t h, double v) {
    // FNV-1a over the value's bits, a word at a time.
    return (h ^ static_cast<std::size_t>(std::bit_cast<std::uint64_t>(v))) * 1099511628211u;
}

VskPmPanelShape::~VskPmPanelShape() = default;

std::unique_ptr<VskPmPanelShape> VskPmPanelShape::clone() const { return std::make_unique<VskPmPanelShape>(*this); }

bool VskPmPanelShape::sameAs(VskPmPanelShape const& o) const {
    if (typeid(*this) != typeid(o)) return false;
    for (int i = 0; i < 9; ++i)
        if (!sameBits(rotation[i], o.rotation[i])) return false;
    for (int i = 0; i < 16; ++i)
        if (!sameBits(body_to_panel.m_[i], o.body_to_panel.m_[i]) ||
            !sameBits(panel_to_body.m_[i], o.panel_to_body.m_[i]))
            return false;
    return sameBits(cos_sweep, o.cos_sweep) && sameBits(sin_sweep, o.sin_sweep) &&
           sameBits(slipstream_factor, o.slipstream_factor) && sameBits(chord, o.chord) &&
           sameBits(broken_drag, o.broken_drag) && sameBits(incidence, o.incidence) && sameBits(sweep, o.sweep) &&
           sameBits(dihedral, o.dihedral) && body_to_panel.flags_ == o.body_to_panel.flags_ &&
           panel_to_body.flags_ == o.panel_to_body.flags_ && name == o.name && gfx_node == o.gfx_node;
}

std::size_t VskPmPanelShape::hash() const {
    std::size_t h = std::hash<std::string>{}(name);
    for (double v : rotation) h = mixBits(h, v);
    return mixBits(mixBits(h, chord), slipstream_factor);
}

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

VskPmAeroPanel::VskPmAeroPanel() : VskPmAeroPanel(std::make_shared<VskPmPanelShape>()) {}
VskPmAeroPanel::VskPmAeroPanel(std::shared_ptr<VskPmPanelShape> shape) : shape_(std::move(shape)) {}
VskPmAeroPanel::~VskPmAeroPanel() = default;

VskPmPanelShape& VskPmAeroPanel::editShape() {
    // A copy of the panel holds the same shape without having shared it.
    if (shape_shared_ || shape_.use_count() > 1) {
        shape_ = shape_->clone();
        shape_shared_ = false;
    }
    return *shape_;
}

void VskPmAeroPanel::shareShape() {
    // Aircraft are also loaded on a worker thread. Shapes are looked up by
    // hash: a fleet of many types shares thousands.
    static std::mutex mutex;
    static std::unordered_multimap<std::size_t, std::weak_ptr<VskPmPanelShape>> in_use;
    std::size_t const h = shape_->hash();
    std::lock_guard<std::mutex> lock(mutex);
    auto [it, end] = in_use.equal_range(h);
    while (it != end) {
        std::shared_ptr<VskPmPanelShape> s = it->second.lock();
        if (!s) {
            it = in_use.erase(it);
            continue;
        }
        if (s == shape_ || s->sameAs(*shape_)) {
            shape_ = std::move(s);
            shape_shared_ = true;
            return;
        }
        ++it;
    }
    in_use.emplace(h, shape_);
    shape_shared_ = true;
}

void VskPmAeroPanel::initPanelTransform() {
    VskPmPanelShape& g = editShape();
    double const ca = std::cos(g.incidence), sa = std::sin(g.incidence);
    double const cs = std::cos(g.sweep), ss = std::sin(g.sweep);
    double const cd = std::cos(g.dihedral), sd = std::sin(g.dihedral);
    double const r[3][3] = {{ca * cs, sa * sd * cs + ss * cd, -sa * cs * cd + ss * sd},
                            {-ca * ss, -sa * ss * sd + cs * cd, sa * ss * cd + cs * sd},
                            {sa, -ca * sd, ca * cd}};
    setRotationRows(g.body_to_panel, r);
    setTransposed(g.panel_to_body, g.body_to_panel);
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) g.rotation[3 * j + i] = g.body_to_panel.m_[4 * j + i];
    g.cos_sweep = cs;
    g.sin_sweep = ss;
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
    // The flow stays in registers until it is in panel axes: for all the
    // compiler knows the shape's doubles could be the panel's own, so every
    // store to v_local_ would order the shape's loads after it.
    AmxVector3d const r(point_.x, point_.y, point_.z);
    AmxVector3d v = state.v_body_ + state.omega_.cross(r);
    rates_ = state.omega_;

    // In still air there is no wind to look up.
    if (!air.calm) v -= windAt(air);

    // Read after the wind's call: held across it, it would cost a saved
    // register.
    VskPmPanelShape const& shape = *shape_;
    double const slipstream = shape.slipstream_factor;
    if (slipstream > 0.0 && air.engine) v -= air.engine->slipstream_ * slipstream;

    v_local_ = bodyToPanel(v);
    calcAbsVelocity();
    calcAlphaBeta();

    double const rho = air.density;
    density_ = rho;
    double const u = v_local_.x, vs = v_local_.y, wz = v_local_.z;
    q_chord_ = 0.5 * rho * (u * u + wz * wz);
    q_span_ = 0.5 * rho * vs * vs;
    double const mu = air.viscosity;
    // A zero viscosity would give an infinite Reynolds number; keep the last.
    if (mu > 0.0) reynolds_ = rho * speed_ * shape.chord / mu;
    height_agl_ = air.height_agl;
}

AmxVector3d VskPmAeroPanel::windAt(VskPmStepAir const& air) const {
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
    return rotateBy(state.local_to_body_, wind);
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
    VskPmPanelShape const& g = *shape_;
    cos_b_ = cos_beta * g.cos_sweep - sin_beta * g.sin_sweep;
    sin_b_ = sin_beta * g.cos_sweep + cos_beta * g.sin_sweep;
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
