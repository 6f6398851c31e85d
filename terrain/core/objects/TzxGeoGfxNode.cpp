/*
 * Turns a geographic position and an attitude into the float matrix that places a node's children
 * in the scene. The setters store values and raise dirty flags; the work waits until traverse or
 * recalcBSphere finds transform_dirty_ set and calls updateTransform, which first refreshes the
 * two rotations whose own flags are raised. Earth positions stay in double precision until the
 * drawing origin has been subtracted.
 */
#include "objects/TzxGeoGfxNode.h"

#include <cmath>

#include "Amx.h"
#include "TzxTerrain.h"
#include "TzxTools.h"

TzxGeoGfxNode::TzxGeoGfxNode(NyxScene* scene, Tzx::Coosys coosys) : NyxTransform(scene), coosys_(coosys) {
    local_to_body_.flags_ = 0;
    earth_to_local_.flags_ = 0;
}

void TzxGeoGfxNode::setPosition(double lat, double lon, double alt) {
    lat_ = lat;
    lon_ = lon;
    alt_ = alt;
    earth_to_local_dirty_ = true;
    transform_dirty_ = true;
    if (!bsphere_dirty_) invalidateBSphere();
}

void TzxGeoGfxNode::setAttitude(double heading, double pitch, double roll) {
    heading_ = heading;
    pitch_ = pitch;
    roll_ = roll;
    local_to_body_dirty_ = true;
}

void TzxGeoGfxNode::updateEarthToLocal() const {
    if (coosys_ == Tzx::COOSYS_SURFACE) {
        TzxTools::calcEarthToLocal(lat_, lon_, earth_to_local_);
    } else {
        earth_to_local_.setIdentity();
        earth_to_local_.flags_ = 0;
    }
    ecef_pos_ = TzxTools::geoToXYZ(lat_, lon_, alt_);
    earth_to_local_dirty_ = false;
}

void TzxGeoGfxNode::updateLocalToBody() const {
    double const psi = heading_ * Amx::deg_to_rad, theta = pitch_ * Amx::deg_to_rad, phi = roll_ * Amx::deg_to_rad;
    double const cps = std::cos(psi), sps = std::sin(psi);
    double const cth = std::cos(theta), sth = std::sin(theta);
    double const cph = std::cos(phi), sph = std::sin(phi);
    // The product Rz(psi) * Ry(theta) * Rx(phi), so roll acts first and heading last. Whatever the
    // member's name suggests, it takes body axes into the local frame: with heading 90 and no
    // pitch or roll the first column is (0, 1, 0), and the body's x axis points east.
    double const b[3][3] = {{cth * cps, sph * sth * cps - cph * sps, cph * sth * cps + sph * sps},
                            {cth * sps, sph * sth * sps + cph * cps, cph * sth * sps - sph * cps},
                            {-sth, sph * cth, cph * cth}};
    local_to_body_.setIdentity();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) local_to_body_.m_[c * 4 + r] = static_cast<float>(b[r][c]);
    local_to_body_.flags_ = AmxTransform3f::ROTATION;
    local_to_body_dirty_ = false;
}

void TzxGeoGfxNode::updateTransform() {
    if (earth_to_local_dirty_) updateEarthToLocal();
    if (local_to_body_dirty_) updateLocalToBody();
    // M = T * E^T * B: the children's body axes turned into the local frame
    // by the attitude (B), then into earth axes (E inverted), then moved to
    // the node's place relative to the drawing origin.
    AmxTransform3f local_to_earth;
    local_to_earth.setIdentity();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) local_to_earth.m_[c * 4 + r] = earth_to_local_.m_[r * 4 + c];
    AmxTransform3f const q = local_to_earth * local_to_body_;
    matrix_.setIdentity();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) matrix_.m_[c * 4 + r] = q.m_[c * 4 + r];
    AmxPoint3d const& o = TzxTerrain::curr_origin_;
    // Subtract in double, then narrow: near 6.4 million metres a float moves in steps of half a
    // metre, which would make the node jitter, while the difference is small close to the origin.
    matrix_.m_[12] = static_cast<float>(ecef_pos_.x - o.x);
    matrix_.m_[13] = static_cast<float>(ecef_pos_.y - o.y);
    matrix_.m_[14] = static_cast<float>(ecef_pos_.z - o.z);
    matrix_.flags_ = AmxTransform3f::ROTATION | AmxTransform3f::TRANSLATION;
    transform_dirty_ = false;
    invalidateBSphere();
}

bool TzxGeoGfxNode::traverse(NyxCamera const&, AmxTransform3f const&) {
    if (transform_dirty_) updateTransform();
    transform_dirty_ = true;  // the origin may move before the next frame
    return true;
}

void TzxGeoGfxNode::recalcBSphere() {
    // This has to precede the base call, because updateTransform invalidates the sphere and
    // changes the matrix.
    if (transform_dirty_) updateTransform();
    NyxTransform::recalcBSphere();
}
