#include "VskAircraftState.h"

#include <cmath>
#include <cstdio>

#include "Amx.h"
#include "TzxGroundQuery.h"
#include "VskAtmosphere.h"
#include "VskConstants.h"
#include "VskFlowAngle.h"
#include "mass/VskAircraftMass.h"

namespace {

char const axis_names[3] = {'x', 'y', 'z'};

// Clamps each component to [-limit, limit], one message per clamped one.
void clampComponents(AmxVector3d& v, double limit, char const* what) {
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(v[i]) > limit) {
            v[i] = v[i] > 0.0 ? limit : -limit;
            std::fprintf(stderr, "Maximum %s velocity limit reached (%c component)\n", what, axis_names[i]);
        }
    }
}

// Element (row, col) of a column-major transform.
inline double at(AmxTransform3d const& m, int row, int col) { return m.m_[col * 4 + row]; }

// atan2 that reads 0 when both arguments are exactly zero.
inline double angleOf(double y, double x) { return (y == 0.0 && x == 0.0) ? 0.0 : Vsk::flowAngle(y, x); }

}  // namespace

VskAircraftState::VskAircraftState() : search_triangle_(0.0f) {
    te_filter_.tau_ = 1.0;
    average_filter_.tau_ = 30.0;
    glide_filter_.tau_ = 0.5;
    initialize();
}

void VskAircraftState::initialize() {
    setRotations(0.0, 0.0, 0.0);
    setPosition(0.0, 0.0, 0.0);
    setVelocity(0.0);
    te_filter_.value_ = 0.0;
    te_filter_.tau_ = 1.0;
    average_filter_.value_ = 0.0;
    average_filter_.tau_ = 30.0;
    glide_filter_.tau_ = 0.5;
    vario_tas_ = 0.0;
    tas_rate_ = 0.0;
    te_vario_ = 0.0;
    te_average_ = 0.0;
    glide_ratio_ = 0.0;
    updraft_ = 0.0;
    vario_tas_prev_ = -9999.0;
}

void VskAircraftState::setPosition(double lat, double lon, double alt) {
    lat_ = lat;
    lon_ = lon;
    alt_ = alt;
    pos_rate_.set(0.0, 0.0, 0.0);
    pos_rate_prev_.set(0.0, 0.0, 0.0);
    updateEarthToLocal(lat, lon);
}

void VskAircraftState::setRotations(double heading, double pitch, double roll) {
    heading_ = heading;
    pitch_ = pitch;
    roll_ = roll;
    // At once, not only from the next step: a paused start has none, and
    // its views and pilots read the heading in degrees.
    heading_deg_ = std::fmod(heading * Amx::rad_to_deg, 360.0);
    if (heading_deg_ < 0.0) heading_deg_ += 360.0;
    double const cf = std::cos(0.5 * roll), sf = std::sin(0.5 * roll);
    double const ct = std::cos(0.5 * pitch), st = std::sin(0.5 * pitch);
    double const cp = std::cos(0.5 * heading), sp = std::sin(0.5 * heading);
    quat_.set(sf * ct * cp - cf * st * sp,  //
              cf * st * cp + sf * ct * sp,  //
              cf * ct * sp - sf * st * cp,  //
              cf * ct * cp + sf * st * sp);
    updateAttitudeMatrices();
    quat_dot_.set(0.0, 0.0, 0.0, 0.0);
    quat_dot_prev_.set(0.0, 0.0, 0.0, 0.0);
    omega_dot_.set(0.0, 0.0, 0.0);
}

void VskAircraftState::setVelocity(double v) {
    v_body_.set(v, 0.0, 0.0);
    v_abs_ = v;
    v_abs2_ = v * v;
    tas_ = v;
    v_ned_ = body_to_local_ * v_body_;
    pos_rate_.set(0.0, 0.0, 0.0);
    pos_rate_prev_.set(0.0, 0.0, 0.0);
    accel_ned_.set(0.0, 0.0, 0.0);
    accel_ned_prev_.set(0.0, 0.0, 0.0);
    omega_.set(0.0, 0.0, 0.0);
    omega_dot_.set(0.0, 0.0, 0.0);
    omega_dot_prev_.set(0.0, 0.0, 0.0);
}

void VskAircraftState::setVelocity(AmxVector3d const& v_body) {
    v_body_ = v_body;
    v_ned_ = body_to_local_ * v_body;
}

void VskAircraftState::setV(AmxVector3d const& v_body) {
    v_body_ = v_body;
    v_abs_ = v_body.length();
}

void VskAircraftState::setVWind(AmxVector3d const& v_air) {
    v_air_ = v_air;
    tas_ = v_air.length();
}

void VskAircraftState::setAccel(AmxVector3d const& a_body) {
    accel_body_ = a_body;
    accel_ned_ = body_to_local_ * a_body;
    accel_ned_prev_ = accel_ned_;
}

void VskAircraftState::updateAccel(AmxVector3d const& force, AmxVector3d const& moment,
                                   VskAircraftMass const& mass, VskAircraftConfig const&) {
    accel_ned_ = body_to_local_ * force / mass.total_mass_;
    accel_ned_.z += Vsk::gravity_accel;

    double const ixx = mass.inertia_.x, iyy = mass.inertia_.y, izz = mass.inertia_.z;
    double const p = omega_.x, q = omega_.y, r = omega_.z;
    // An axis without inertia (all masses on it, none of their own) cannot
    // be turned by a finite moment: it gets no angular acceleration rather
    // than an infinite one.
    auto perAxis = [](double num, double inertia) { return inertia > 0.0 ? num / inertia : 0.0; };
    omega_dot_.set(perAxis(q * r * (iyy - izz) + moment.x, ixx),  //
                   perAxis(r * p * (izz - ixx) + moment.y, iyy),  //
                   perAxis(p * q * (ixx - iyy) + moment.z, izz));

    accel_body_ = local_to_body_ * accel_ned_ + omega_.cross(v_body_);
}

void VskAircraftState::updatePosVelAtt(double dt, VskAtmosphere const& atmosphere,
                                       TzxGroundQuery const& terrain) {
    double const h = 0.5 * dt;

    // Velocity and body rates: two-step Adams-Bashforth.
    v_ned_ += h * (3.0 * accel_ned_ - accel_ned_prev_);
    accel_ned_prev_ = accel_ned_;
    clampComponents(v_ned_, max_velocity, "linear");

    omega_ += h * (3.0 * omega_dot_ - omega_dot_prev_);
    omega_dot_prev_ = omega_dot_;
    clampComponents(omega_, max_rate, "rotational");

    // Position: trapezoid on the rates of latitude, longitude and altitude.
    double const re = Vsk::earth_radius + alt_;
    double const lat_rad = lat_ * Amx::deg_to_rad;
    double const cos_lat = std::cos(lat_rad);
    AmxVector3d rate;
    rate.x = v_ned_.x / re;
    rate.y = cos_lat != 0.0 ? v_ned_.y / (re * cos_lat) : pos_rate_prev_.y;
    rate.z = -v_ned_.z;
    lat_ += h * (rate.x + pos_rate_prev_.x) * Amx::rad_to_deg;
    lon_ += h * (rate.y + pos_rate_prev_.y) * Amx::rad_to_deg;
    alt_ += h * (rate.z + pos_rate_prev_.z);
    pos_rate_ = rate;
    pos_rate_prev_ = rate;

    // Attitude: trapezoid on the quaternion rate q' = q (x) (p, q, r, 0) / 2.
    double const p = omega_.x, q = omega_.y, r = omega_.z;
    double const qx = quat_.x, qy = quat_.y, qz = quat_.z, qw = quat_.w;
    quat_dot_.set(0.5 * (p * qw - q * qz + r * qy),  //
                  0.5 * (p * qz + q * qw - r * qx),  //
                  0.5 * (q * qx - p * qy + r * qw),  //
                  0.5 * (-p * qx - q * qy - r * qz));
    quat_ += h * (quat_dot_ + quat_dot_prev_);
    quat_dot_prev_ = quat_dot_;
    double const norm = quat_.length();
    if (norm >= 1e-9) quat_ /= norm;

    updateAfterMotion(dt, atmosphere, terrain);
}

void VskAircraftState::updateAfterMotion(double dt, VskAtmosphere const& atmosphere,
                                         TzxGroundQuery const& terrain) {
    updateEarthToLocal(lat_, lon_);
    terrain.findTriangle(lat_, lon_, search_triangle_);
    updateAttitudeMatrices();

    // Euler angles from R.
    AmxTransform3d const& R = body_to_local_;
    pitch_ = std::asin(std::fmax(-1.0, std::fmin(1.0, -at(R, 2, 0))));
    heading_ = angleOf(at(R, 1, 0), at(R, 0, 0));
    if (heading_ < 0.0) heading_ += Amx::twopi;
    roll_ = angleOf(at(R, 2, 1), at(R, 2, 2));

    v_body_ = local_to_body_ * v_ned_;
    v_abs2_ = v_body_.length2();
    v_abs_ = std::sqrt(v_abs2_);

    // Air data.
    AmxVector3d const wind = atmosphere.getWinds(*this);
    updraft_ = -wind.z;
    v_air_ = v_body_ - local_to_body_ * wind;
    tas_ = v_air_.length();
    beta_ = tas_ >= 0.3 ? std::asin(std::fmax(-1.0, std::fmin(1.0, v_air_.y / tas_))) : 0.0;
    alpha_ = std::fabs(v_air_.x) < 0.3 ? 0.0 : Vsk::flowAngle(v_air_.z, v_air_.x);

    // Heading in degrees and turn rate, wrapped across north.
    double const r00 = at(R, 0, 0), r10 = at(R, 1, 0);
    if (r00 != 0.0 || r10 != 0.0) {
        double a = std::acos(std::fmax(-1.0, std::fmin(1.0, r00 / std::sqrt(r00 * r00 + r10 * r10))));
        if (r10 < 0.0) a = Amx::twopi - a;
        heading_deg_ = a * Amx::rad_to_deg;
    }
    updateTurnRate(dt);

    eas_ = tas_ * atmosphere.getSqrtDensityFactor(alt_);

    // Total-energy variometer: climb plus the rate of change of kinetic
    // energy per unit weight.
    vario_tas_ = tas_;
    if (vario_tas_prev_ == -9999.0) vario_tas_prev_ = vario_tas_;
    tas_rate_ = dt > 0.0 ? (vario_tas_ - vario_tas_prev_) / dt : 0.0;
    vario_tas_prev_ = vario_tas_;
    double const te = vario_tas_ * tas_rate_ / Vsk::gravity_accel - v_ned_.z;
    te_vario_ = te_filter_.eval(te, dt);
    te_average_ = average_filter_.eval(te, dt);
    if (te_vario_ < 0.0) {
        double const ground_speed = std::sqrt(v_ned_.x * v_ned_.x + v_ned_.y * v_ned_.y);
        glide_ratio_ = glide_filter_.eval(ground_speed / -te_vario_, dt);
    } else {
        glide_ratio_ = 0.0;
    }
}

void VskAircraftState::updateEarthToLocal(double lat, double lon) {
    double const la = lat * Amx::deg_to_rad, lo = lon * Amx::deg_to_rad;
    double const sla = std::sin(la), cla = std::cos(la);
    double const slo = std::sin(lo), clo = std::cos(lo);
    AmxTransform3d e;
    e.setRow(0, AmxVector3d(-sla * clo, -sla * slo, cla));  // north
    e.setRow(1, AmxVector3d(-slo, clo, 0.0));               // east
    e.setRow(2, AmxVector3d(-cla * clo, -cla * slo, -sla));  // down
    e.flags_ = AmxTransform3d::ROTATION;
    earth_to_local_ = e;
    local_to_earth_ = e;
    local_to_earth_.transposeRot();

    double const r = Vsk::earth_radius + alt_;
    pos_ecef_.set(r * cla * clo, r * cla * slo, r * sla);
}

void VskAircraftState::updateTurnRate(double dt) {
    if (heading_deg_prev_ == -999.0) heading_deg_prev_ = heading_deg_;
    double d = heading_deg_ - heading_deg_prev_;
    if (d > 180.0) d -= 360.0;
    if (d < -180.0) d += 360.0;
    heading_deg_prev_ = heading_deg_;
    // A step of no time (a paused frame) keeps the last rate.
    if (dt > 0.0) turn_rate_ = d / dt;
}

double VskAircraftState::calcElevation(TzxGroundQuery const& terrain) const {
    terrain.findTriangle(lat_, lon_, search_triangle_);
    return search_triangle_.height_;
}

void VskAircraftState::updateAttitudeMatrices() {
    body_to_local_ = quat_.getRotMatrix();
    local_to_body_ = body_to_local_;
    local_to_body_.transposeRot();
    earth_to_body_.setMult(local_to_body_, earth_to_local_);
    body_to_earth_ = earth_to_body_;
    body_to_earth_.transposeRot();
}
