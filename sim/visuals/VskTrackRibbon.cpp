#include "VskTrackRibbon.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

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
    segment_start_.push_back(points_.size() / 6);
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
    segment_start_.clear();
    points_.clear();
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
        auto append = [this](Vertex const& x) {
            segments_[static_cast<std::size_t>(current_segment_)].push_back(x);
            points_.insert(points_.end(), {x.lower[0], x.lower[1], x.lower[2], x.upper[0], x.upper[1], x.upper[2]});
        };
        append(v);
        // A full strip closes; the next one starts on the same vertex.
        if (static_cast<int>(segments_[static_cast<std::size_t>(current_segment_)].size()) >= max_strip_vertices_) {
            startSegment();
            append(v);
        }
        ++sample_count_;
    }
}

void VskTrackRibbon::recalcBSphere() {
    bs_center_ = AmxPoint3f(0, 0, 0);
    bs_radius_ = std::numeric_limits<float>::infinity();
    bsphere_dirty_ = false;
}

void VskTrackRibbon::plan(Plan& out) const {
    out.indices.clear();
    out.counts.clear();
    out.starts.clear();
    out.has_tail = false;
    if (!aircraft_) return;
    AmxPoint3d const here = earthPoint(aircraft_->lat_, aircraft_->lon_, earth_radius + aircraft_->alt_ - halfHeight());
    AmxPoint3f const aircraft(static_cast<float>(here.x - origin_.x), static_cast<float>(here.y - origin_.y),
                              static_cast<float>(here.z - origin_.z));
    Vertex const* last = nullptr;
    for (std::size_t k = 0; k < segments_.size(); ++k) {
        Segment const& seg = segments_[k];
        float const first_time = seg.empty() ? 0.0f : seg.front().time;
        float const last_time = seg.empty() ? 0.0f : seg.back().time;
        if (first_time > time_to_ || last_time < time_from_) continue;
        std::size_t const start = out.indices.size();
        auto const base = static_cast<unsigned>(segment_start_[k]);
        for (std::size_t j = 0; j < seg.size(); ++j) {
            Vertex const& v = seg[j];
            if (v.time < time_from_ || v.time > time_to_) continue;
            if (distance(toFloat(v.lower), aircraft) <= clearance) continue;
            unsigned const i = 2 * (base + static_cast<unsigned>(j));
            out.indices.push_back(i);
            out.indices.push_back(i + 1);
            last = &v;
        }
        out.starts.push_back(start);
        out.counts.push_back(static_cast<int>(out.indices.size() - start));
    }
    if (!last) return;
    AmxPoint3f const lo = toFloat(last->lower), up = toFloat(last->upper);
    float const d = distance(lo, aircraft);
    if (d <= clearance) return;
    float const f = (d - static_cast<float>(clearance)) / d;
    AmxVector3f const step((aircraft.x - lo.x) * f, (aircraft.y - lo.y) * f, (aircraft.z - lo.z) * f);
    AmxPoint3f const tail[4] = {lo, up, AmxPoint3f(lo.x + step.x, lo.y + step.y, lo.z + step.z),
                                AmxPoint3f(up.x + step.x, up.y + step.y, up.z + step.z)};
    for (int c = 0; c < 4; ++c) {
        out.tail[c][0] = tail[c].x;
        out.tail[c][1] = tail[c].y;
        out.tail[c][2] = tail[c].z;
    }
    out.has_tail = true;
}

std::vector<std::vector<AmxPoint3f>> VskTrackRibbon::drawnStrips() const {
    Plan p;
    plan(p);
    std::vector<std::vector<AmxPoint3f>> strips;
    for (std::size_t s = 0; s < p.starts.size(); ++s) {
        std::vector<AmxPoint3f> strip;
        for (int n = 0; n < p.counts[s]; ++n) {
            float const* q = &points_[3 * std::size_t{p.indices[p.starts[s] + static_cast<std::size_t>(n)]}];
            strip.emplace_back(q[0], q[1], q[2]);
        }
        strips.push_back(std::move(strip));
    }
    if (p.has_tail) {
        std::vector<AmxPoint3f> tail;
        for (auto const& q : p.tail) tail.emplace_back(q[0], q[1], q[2]);
        strips.push_back(std::move(tail));
    }
    return strips;
}

void VskTrackRibbon::redraw(NyxCamera const&, AmxTransform3f const& modelview) {
    plan(plan_);
    bool const any = !plan_.indices.empty() || plan_.has_tail;
    if (!any) return;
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
    // Positions only, straight from the kept points: one call for all strips.
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    if (!plan_.indices.empty()) {
        strip_pointers_.clear();
        for (std::size_t start : plan_.starts) strip_pointers_.push_back(plan_.indices.data() + start);
        glVertexPointer(3, GL_FLOAT, 0, points_.data());
        glMultiDrawElements(GL_TRIANGLE_STRIP, plan_.counts.data(), GL_UNSIGNED_INT, strip_pointers_.data(),
                            static_cast<GLsizei>(plan_.counts.size()));
    }
    if (plan_.has_tail) {
        glVertexPointer(3, GL_FLOAT, 0, plan_.tail);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    glPopClientAttrib();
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
