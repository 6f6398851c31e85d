/*
 * Turns thermals and lee waves into translucent triangle strips in immediate-mode GL. redraw
 * measures the thermals against the position left by setAircraft and hands the near ones to
 * drawThermal, and passes the waves of finished generators to drawWave. Both draw calls work
 * alike: they shift the matrix to an anchor point relative to the reference origin, turn it into
 * local north-east-down axes, and then send small vertices in metres. Thermal arrows are computed
 * afresh on each draw, whereas wave arrows come ready-made from the wave's layers and only their
 * opacity is worked out here.
 */
#include "VskAtmosphereNode.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "Amx.h"
#include "NyxBlendFunc.h"
#include "NyxContext.h"
#include "NyxDepthMask.h"
#include "TzxGeo.h"
#include "TzxTerrain.h"
#include "TzxTools.h"
#include "VskAtmosphere.h"
#include "VskThermal.h"
#include "VskWave.h"
#include "VskWaveGen.h"

namespace {

constexpr double R = Tzx::earth_radius;

// Colour through the current render context, so its record stays true.
void setColour(float r, float g, float b, float a) {
    if (NyxContext* context = NyxContext::getCurrent())
        context->setColor(NyxColor4f(r, g, b, a));
    else
        glColor4f(r, g, b, a);
}

// Rotation from the local north-east-down frame at the point to earth axes.
void multLocalToEarth(double lat, double lon) {
    // The transpose of a pure rotation is its inverse, which turns earth-to-local into
    // local-to-earth. It multiplies onto the current matrix, so it has to follow the translation
    // to the anchor point.
    AmxTransform3f m;
    TzxTools::calcEarthToLocal(lat, lon, m);
    m.transposeRot();
    glMultMatrixf(m.m_);
}

void strip(std::vector<AmxPoint3f> const& vertices, std::size_t first, std::size_t count) {
    glBegin(GL_TRIANGLE_STRIP);
    for (std::size_t i = first; i < first + count; ++i) glVertex3f(vertices[i].x, vertices[i].y, vertices[i].z);
    glEnd();
}

}  // namespace

VskAtmosphereNode::VskAtmosphereNode(NyxScene* scene, VskAtmosphere const& atmosphere)
    : NyxRenderNode(scene), atmosphere_(atmosphere) {
    name_ = "Atmosphere";
    state_ = new NyxState;
    state_->disable(GL_LIGHTING);
    state_->disable(GL_FOG);
    state_->disableTexture(GL_TEXTURE_2D, 0);
    state_->enable(GL_DEPTH_TEST);
    state_->enable(GL_BLEND);
    state_->addAttribute(new NyxBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA));
    // Arrows are still tested against the depth buffer but do not write to it, so overlapping
    // translucent strips blend instead of cutting each other out.
    state_->addAttribute(new NyxDepthMask(false));
    state_->setNewColor(NyxColor4f(1, 0, 0, 1));
}

void VskAtmosphereNode::recalcBSphere() {
    bs_center_ = AmxPoint3f(0, 0, 0);
    bs_radius_ = std::numeric_limits<float>::infinity();
    bsphere_dirty_ = false;
}

void VskAtmosphereNode::setAircraft(double lat, double lon) {
    has_aircraft_ = true;
    aircraft_lat_ = lat;
    aircraft_lon_ = lon;
}

void VskAtmosphereNode::redraw(NyxCamera const&, AmxTransform3f const&) {
    AmxPoint3d const reference = TzxTerrain::curr_origin_;
    if (!has_aircraft_) return;
    // Metres per degree of latitude, roughly 111 km. The distance below treats the earth as flat
    // around the aircraft, with longitude shrunk by the cosine of its latitude; 0.1 degrees north
    // is about 11 km and so inside the default 20 km.
    double const k = R * Amx::deg_to_rad;
    for (auto const& t : atmosphere_.thermals()) {
        // A thermal without a path has no foot to read; the impossible -9999 puts it far beyond
        // the default draw distance.
        double const lat = t->path_.empty() ? -9999.0 : t->path_.front().x;
        double const lon = t->path_.empty() ? -9999.0 : t->path_.front().y;
        double const dn = (lat - aircraft_lat_) * k;
        double const de = (lon - aircraft_lon_) * k * std::cos(aircraft_lat_ * Amx::deg_to_rad);
        if (std::sqrt(dn * dn + de * de) < thermal_draw_distance_) drawThermal(*t, reference);
    }
    for (auto const& gen : atmosphere_.waveGens()) {
        if (!gen->isDone()) continue;
        for (auto const& w : gen->waves_) drawWave(*w, reference, TzxTerrain::cam_pos_);
    }
}

std::vector<std::vector<AmxPoint3f>> VskAtmosphereNode::thermalArrows(VskThermal const& thermal) {
    std::vector<std::vector<AmxPoint3f>> arrows;
    if (thermal.path_.empty()) return arrows;
    AmxPoint3d const& foot = thermal.path_.front();
    double const top = thermal.path_.back().z;
    double const cos_lat = std::cos(foot.x * Amx::deg_to_rad);
    // Centre line at altitude a, north and east of the foot, and the
    // point at distance w across the line at twist angle phi.
    auto at = [&](double a, double w, double phi) {
        AmxPoint3d const c = thermal.calcCenter(a);
        double const n = (c.x - foot.x) * Amx::deg_to_rad * R;
        double const e = (c.y - foot.y) * Amx::deg_to_rad * R * cos_lat;
        // At phi 0 the cross line runs east-west, and a growing phi turns its positive end towards
        // north. Down is positive, hence the negated height above the foot.
        return AmxPoint3f(static_cast<float>(n + w * std::sin(phi)), static_cast<float>(e + w * std::cos(phi)),
                          static_cast<float>(-(a - foot.z)));
    };
    // Arrows start every 400 m and their shafts are 200 m long, so a shaft ends below the top
    // while a tip may pass it by less than 50 m. A path from 0 to 1000 m gets arrows at 0 and 400;
    // 800 is not below 800.
    for (double s = foot.z; s < top - 200.0; s += 400.0) {
        std::vector<AmxPoint3f>& v = arrows.emplace_back();
        double a = s, phi = 0.0;
        for (int k = 0; k <= 10; ++k) {
            a = s + 20.0 * k;
            // Half a turn per 700 m, measured from the foot and not from the arrow's start, so
            // successive arrows follow one continuous twist.
            phi = (a - foot.z) * Amx::pi / 700.0;
            v.push_back(at(a, -25.0, phi));
            v.push_back(at(a, 25.0, phi));
        }
        // a and phi still hold the shaft's last step, which seats the head on its end at twice the
        // width. With 22 shaft vertices this makes 25 per arrow.
        v.push_back(at(a, -50.0, phi));
        v.push_back(at(a, 50.0, phi));
        v.push_back(at(a + 50.0, 0.0, phi));
    }
    return arrows;
}

void VskAtmosphereNode::drawThermal(VskThermal const& thermal, AmxPoint3d const& reference) {
    if (thermal.strength_ < 1.0f || thermal.path_.empty()) return;
    AmxPoint3d const& foot = thermal.path_.front();
    glPushMatrix();
    // Subtracting in double before GL sees the numbers cancels the huge earth-centred parts, which
    // would cost precision in float.
    glTranslated(thermal.origin_.x - reference.x, thermal.origin_.y - reference.y, thermal.origin_.z - reference.z);
    setColour(1, 0, 0, 0.4f);
    multLocalToEarth(foot.x, foot.y);
    for (auto const& arrow : thermalArrows(thermal)) strip(arrow, 0, arrow.size());
    glPopMatrix();
}

void VskAtmosphereNode::drawWave(VskWave const& wave, AmxPoint3d const& reference, AmxPoint3d const& camera) {
    double const lat0 = wave.lat0_ * Amx::deg_to_rad, lon0 = wave.lon0_ * Amx::deg_to_rad;
    double const cam_dist = std::sqrt(camera.x * camera.x + camera.y * camera.y + camera.z * camera.z);
    // Height above a sphere of radius R, matching the wave's anchor below, which lies on that same
    // sphere.
    double const cam_alt = cam_dist - R;
    double const cam_lat = cam_dist > 0.0 ? Amx::halfpi - std::acos(camera.z / cam_dist) : 0.0;
    double const cam_lon = std::atan2(camera.y, camera.x);

    glPushMatrix();
    glTranslated(R * std::cos(lat0) * std::cos(lon0) - reference.x, R * std::cos(lat0) * std::sin(lon0) - reference.y,
                 R * std::sin(lat0) - reference.z);
    multLocalToEarth(wave.lat0_, wave.lon0_);
    // A negative angle about the upward axis equals a positive one about down: x turns from north
    // to the heading, so heading 90 points x east, and y lies to its right.
    glRotated(-wave.heading_, 0, 0, -1);

    double course = 0.0, d = 0.0;
    TzxTools::courseAndDistance(cam_lat, cam_lon, lat0, lon0, course, d);
    std::size_t const layers = wave.layers_.size();
    double const sp = layers >= 2 ? wave.depth_ / static_cast<double>(layers - 1) : 0.0;
    for (VskWave::GfxLayer const& layer : wave.layers_) {
        // Weight is 1 at the layer's own height and falls to 0 one spacing away. With a depth of
        // 3000 and four layers the spacing is 1000, so a camera 250 m off a layer sees it at 0.75.
        // A single layer has no spacing and keeps full weight.
        double const w = sp > 0.0 ? 1.0 - std::fabs(cam_alt - layer.height) / sp : 1.0;
        if (sp > 0.0 && !(w > 0.0)) continue;
        // Later arrows fade out; a lone arrow stays at full strength.
        double const last = std::max(layer.arrows - 1, 1);
        // Each arrow takes 15 consecutive vertices, and the size test stops before an incomplete
        // one. Four arrows at full weight get opacities 0.6, 0.4, 0.2 and 0.
        for (int a = 0; a < layer.arrows && (a + 1) * 15u <= layer.vertices.size(); ++a) {
            setColour(0, 0, 0.8f, static_cast<float>(0.6 * (1.0 - a / last) * w));
            strip(layer.vertices, a * 15u, 15);
        }
    }

    double const fade = std::max(0.0, 1.0 - d / 10000.0);
    double const r = wave.amplitude_ / 2.0;
    for (int i = 1; i <= 2; ++i) {
        for (int j = 1; j <= 3; ++j) {
            setColour(0.8f, 0, 0, static_cast<float>((1.0 - i / 3.0) * 0.6 * fade));
            glPushMatrix();
            // Marks sit at 5/6 and 10/6 of a wavelength along x, and at a quarter width left,
            // centre and a quarter width right. z points down, so -base_ raises them.
            glTranslated(i * wave.wavelength_ * 0.8333333333333334, j * wave.width_ / 4.0 - wave.width_ / 2.0,
                         -wave.base_);
            for (int k = 0; k < 4; ++k) {
                // Four curved arrows start a quarter turn apart. Steps are 4 degrees: the shaft
                // covers 0 to 36, and the tip lies at 44. Growing angles climb from the -x side
                // over the top towards +x.
                auto theta = [k](int m) { return k * Amx::halfpi + m * Amx::pi / 45.0; };
                glBegin(GL_TRIANGLE_STRIP);
                for (int m = 0; m < 10; ++m) {
                    double const th = theta(m);
                    glVertex3d(-r * std::cos(th), -25.0, -r * std::sin(th));
                    glVertex3d(-r * std::cos(th), 25.0, -r * std::sin(th));
                }
                glEnd();
                glBegin(GL_TRIANGLES);
                glVertex3d(-r * std::cos(theta(9)), -50.0, -r * std::sin(theta(9)));
                glVertex3d(-r * std::cos(theta(9)), 50.0, -r * std::sin(theta(9)));
                glVertex3d(-r * std::cos(theta(11)), 0.0, -r * std::sin(theta(11)));
                glEnd();
            }
            glPopMatrix();
        }
    }
    glPopMatrix();
}
