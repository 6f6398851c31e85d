#include "VskTrackRibbon.h"

#include <GL/gl.h>

#include <cmath>
#include <limits>
#include <span>

#include "Amx.h"
#include "NyxBlendFunc.h"
#include "NyxContext.h"
#include "NyxDepthMask.h"
#include "NyxGroup.h"
#include "TzxTerrain.h"
#include "VskAircraft.h"

namespace {

constexpr double earth_radius = 6378000.0;  // m, the ribbon's sphere
constexpr double clearance = 5.0;           // m kept free in front of the aircraft

AmxPoint3d earthPoint(double lat_deg, double lon_deg, double radius) {
    double const lat = lat_deg * Amx::deg_to_rad, lon = lon_deg * Amx::deg_to_rad;
    return AmxPoint3d(radius * std::cos(lat) * std::cos(lon), radius * std::cos(lat) * std::sin(lon),
                      radius * std::sin(lat));
}

AmxPoint3f toFloat(float const (&p)[3]) { return AmxPoint3f(p[0], p[1], p[2]); }

float distance(AmxPoint3f const& a, AmxPoint3f const& b) {
    float const dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

VskTrackRibbon::VskTrackRibbon(NyxScene* scene) : NyxRenderNode(scene) {
    name_ = "Track ribbon";
    // Translucent, seen from both sides, and not hiding what lies behind it.
    state_ = new NyxState;
    state_->disable(GL_LIGHTING);
    state_->disable(GL_CULL_FACE);
    state_->disableTexture(GL_TEXTURE_2D, 0);
    state_->enable(GL_BLEND);
    state_->addAttribute(new NyxBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA));
    state_->addAttribute(new NyxDepthMask(false));
}

void VskTrackRibbon::startSegment() {
    segments_.emplace_back();
    current_segment_ = static_cast<int>(segments_.size()) - 1;
}

void VskTrackRibbon::init(VskAircraft const* aircraft, int max_strip_vertices, double alt_offset) {
    clear();
    aircraft_ = aircraft;
    max_strip_vertices_ = max_strip_vertices;
    alt_offset_ = alt_offset;
    if (aircraft_) origin_ = earthPoint(aircraft_->lat_, aircraft_->lon_, earth_radius + aircraft_->alt_);
    is_followed_ = false;
    startSegment();
}

void VskTrackRibbon::setColor(NyxColor4f const& c) {
    color_ = c;
    base_alt_ = 0.0;
}

void VskTrackRibbon::setBaseAlt(double alt) {
    if (std::abs(base_alt_ - alt) <= 0.5) return;
    base_alt_ = alt;
    clear();
    startSegment();
    time_from_ = time_to_ = 0.0f;
}

void VskTrackRibbon::clear() {
    segments_.clear();
    sample_count_ = 0;
    current_segment_ = 0;
}

void VskTrackRibbon::update(float time_from, float time_to) {
    if (!aircraft_) return;
    std::vector<VskFix> const& fixes = aircraft_->fixes_;
    if (fixes.empty()) return;
    if (sample_count_ == 0)
        origin_ = earthPoint(fixes[0].latitude, fixes[0].longitude, earth_radius + fixes[0].altitude);
    is_followed_ = followed_ && followed_(*aircraft_);
    time_from_ = time_from;
    time_to_ = time_to;
    if (segments_.empty()) startSegment();

    double const b = halfHeight();
    for (std::size_t i = static_cast<std::size_t>(sample_count_); i < fixes.size(); ++i) {
        VskFix const& s = fixes[i];
        double const h = base_alt_ + s.altitude + alt_offset_;
        AmxPoint3d const lo = earthPoint(s.latitude, s.longitude, earth_radius + h - b);
        AmxPoint3d const up = earthPoint(s.latitude, s.longitude, earth_radius + h + b);
        Vertex const v{{static_cast<float>(lo.x - origin_.x), static_cast<float>(lo.y - origin_.y),
                        static_cast<float>(lo.z - origin_.z)},
                       {static_cast<float>(up.x - origin_.x), static_cast<float>(up.y - origin_.y),
                        static_cast<float>(up.z - origin_.z)},
                       s.time};
        Segment& current = segments_[static_cast<std::size_t>(current_segment_)];
        current.push_back(v);
        // A full strip closes; the next one starts on the same vertex.
        if (static_cast<int>(current.size()) >= max_strip_vertices_) {
            startSegment();
            segments_.back().push_back(v);
        }
        ++sample_count_;
    }
}

void VskTrackRibbon::recalcBSphere() {
    bs_center_ = AmxPoint3f(0, 0, 0);
    bs_radius_ = std::numeric_limits<float>::infinity();
    bsphere_dirty_ = false;
}

std::vector<std::vector<AmxPoint3f>> VskTrackRibbon::drawnStrips() const {
    std::vector<std::vector<AmxPoint3f>> strips;
    if (!aircraft_) return strips;
    AmxPoint3d const here = earthPoint(aircraft_->lat_, aircraft_->lon_, earth_radius + aircraft_->alt_ - halfHeight());
    AmxPoint3f const aircraft(static_cast<float>(here.x - origin_.x), static_cast<float>(here.y - origin_.y),
                              static_cast<float>(here.z - origin_.z));
    Vertex const* last = nullptr;
    for (Segment const& seg : segments_) {
        float const first_time = seg.empty() ? 0.0f : seg.front().time;
        float const last_time = seg.empty() ? 0.0f : seg.back().time;
        if (first_time > time_to_ || last_time < time_from_) continue;
        std::vector<AmxPoint3f> strip;
        for (Vertex const& v : seg) {
            if (v.time < time_from_ || v.time > time_to_) continue;
            if (distance(toFloat(v.lower), aircraft) <= clearance) continue;
            strip.push_back(toFloat(v.lower));
            strip.push_back(toFloat(v.upper));
            last = &v;
        }
        strips.push_back(std::move(strip));
    }
    if (last) {
        AmxPoint3f const lo = toFloat(last->lower), up = toFloat(last->upper);
        float const d = distance(lo, aircraft);
        if (d > clearance) {
            float const f = (d - static_cast<float>(clearance)) / d;
            AmxVector3f const step((aircraft.x - lo.x) * f, (aircraft.y - lo.y) * f, (aircraft.z - lo.z) * f);
            strips.push_back({lo, up, AmxPoint3f(lo.x + step.x, lo.y + step.y, lo.z + step.z),
                              AmxPoint3f(up.x + step.x, up.y + step.y, up.z + step.z)});
        }
    }
    return strips;
}

void VskTrackRibbon::redraw(NyxCamera const&, AmxTransform3f const& modelview) {
    AmxTransform3f shift;
    shift.setTranslate(static_cast<float>(origin_.x - TzxTerrain::curr_origin_.x),
                       static_cast<float>(origin_.y - TzxTerrain::curr_origin_.y),
                       static_cast<float>(origin_.z - TzxTerrain::curr_origin_.z));
    AmxTransform3f m = modelview * shift;
    float const w = m(3, 3);
    if (w != 1.0f && w != 0.0f)
        for (float& e : std::span<float>(m.data(), 16)) e /= w;

    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadMatrixf(m.data());
    NyxColor4f const c(color_.r, color_.g, color_.b, is_followed_ ? 0.8f : 0.4f);
    if (NyxContext* context = NyxContext::getCurrent())
        context->setColor(c);
    else
        glColor4f(c.r, c.g, c.b, c.a);
    for (std::vector<AmxPoint3f> const& strip : drawnStrips()) {
        if (strip.empty()) continue;
        glBegin(GL_TRIANGLE_STRIP);
        for (AmxPoint3f const& p : strip) glVertex3f(p.x, p.y, p.z);
        glEnd();
    }
    glPopMatrix();
}

VskRibbonVisual::VskRibbonVisual(NyxScene* scene, VskAircraft const& aircraft, double alt_offset)
    : node_(new VskTrackRibbon(scene)) {
    node_->init(&aircraft, 300, alt_offset);
}

VskRibbonVisual::~VskRibbonVisual() {
    // The aircraft goes; the scene must not draw from it any more.
    while (!node_->getParents().empty()) node_->getParents().front()->deleteChild(node_.get());
}

void VskRibbonVisual::setColor(VskColor4f const& c) { node_->setColor(NyxColor4f(c.r, c.g, c.b, c.a)); }

VskColor4f VskRibbonVisual::getColor() const {
    NyxColor4f const& c = node_->color_;
    return VskColor4f(c.r, c.g, c.b, c.a);
}
