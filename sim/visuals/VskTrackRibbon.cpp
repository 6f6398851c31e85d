/*
 * Turns an aircraft's fixes into strips of points and draws the part inside the time window.
 * update feeds only the new fixes to append, which keeps three stores in step: the vertices per
 * strip, the flat point array handed to GL and the boxes per piece. plan reads these without
 * changing them and yields index lists and a tail. redraw and drawnStrips both work from plan, so
 * they agree for the same camera and matrix. Stored points are offsets from origin_, which
 * therefore must not move while samples are kept.
 */
#include "VskTrackRibbon.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include "Amx.h"
#include "NyxBlendFunc.h"
#include "NyxCamera.h"
#include "NyxContext.h"
#include "NyxDepthMask.h"
#include "NyxFlushPace.h"
#include "NyxGroup.h"
#include "TzxTerrain.h"
#include "VskAircraft.h"

namespace {

constexpr double earth_radius = 6378000.0;  // m, the ribbon's sphere
constexpr double clearance = 5.0;           // m kept free in front of the aircraft

// Earth-centred position on a sphere: x points to latitude 0, longitude 0, and z to the north
// pole. Latitude 0, longitude 90 gives (0, radius, 0).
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

// Opens an empty strip in all three per-strip vectors, which must stay the same length. The start
// is counted in vertices, six floats each, so it has to be taken before the strip's first point
// goes into points_.
void VskTrackRibbon::startSegment() {
    segment_start_.push_back(points_.size() / 6);
    segments_.emplace_back();
    bounds_.emplace_back();
    current_segment_ = static_cast<int>(segments_.size()) - 1;
}

// Needs an open strip, since current_segment_ indexes segments_ and bounds_ directly. The same
// vertex goes into the strip and into points_, so that plan can search by time in one and index
// the other.
void VskTrackRibbon::append(Vertex const& v) {
    auto const k = static_cast<std::size_t>(current_segment_);
    Segment& seg = segments_[k];
    seg.push_back(v);
    points_.insert(points_.end(), {v.lower[0], v.lower[1], v.lower[2], v.upper[0], v.upper[1], v.upper[2]});
    // The vertex opens its piece and, past the first, closes the one before.
    std::size_t const j = seg.size() - 1, c = j / chunk_vertices_;
    std::vector<Bounds>& bounds = bounds_[k];
    // A new box starts as the single lower point, so that grow's minimum and maximum begin from a
    // real position rather than from zero.
    if (c == bounds.size()) bounds.push_back(Bounds{{v.lower[0], v.lower[1], v.lower[2]}, {v.lower[0], v.lower[1], v.lower[2]}});
    auto grow = [&v](Bounds& b) {
        for (int i = 0; i < 3; ++i) {
            b.lo[i] = std::min({b.lo[i], v.lower[i], v.upper[i]});
            b.hi[i] = std::max({b.hi[i], v.lower[i], v.upper[i]});
        }
    };
    grow(bounds[c]);
    // With 16 vertices per piece, vertex 16 opens piece 1 and also widens piece 0. Without this
    // the band between vertices 15 and 16 could stick out of both boxes and be culled while
    // visible.
    if (c > 0 && j % chunk_vertices_ == 0) grow(bounds[c - 1]);
}

void VskTrackRibbon::init(VskAircraft const* aircraft, int max_strip_vertices, double alt_offset) {
    clear();
    aircraft_ = aircraft;
    max_strip_vertices_ = max_strip_vertices;
    alt_offset_ = alt_offset;
    // Provisional: the first update that finds fixes moves the origin to the first of them.
    if (aircraft_) origin_ = earthPoint(aircraft_->lat_, aircraft_->lon_, earth_radius + aircraft_->alt_);
    is_followed_ = false;
    startSegment();
}

void VskTrackRibbon::setColor(NyxColor4f const& c) {
    color_ = c;
    base_alt_ = 0.0;
}

void VskTrackRibbon::setBaseAlt(double alt) {
    // Small changes are ignored because a change discards every strip. Since clear also zeroes
    // sample_count_, the next update converts all fixes again with the new altitude.
    if (std::abs(base_alt_ - alt) <= 0.5) return;
    base_alt_ = alt;
    clear();
    startSegment();
    time_from_ = time_to_ = 0.0f;
}

// Leaves no strip at all, so startSegment must run before the next append; update does that itself
// when it finds none. origin_, the colour and the time window stay as they are.
void VskTrackRibbon::clear() {
    segments_.clear();
    segment_start_.clear();
    bounds_.clear();
    points_.clear();
    sample_count_ = 0;
    current_segment_ = 0;
}

// Picks up at fix number sample_count_, so it relies on the aircraft's list growing at its end
// only. Earlier vertices keep the thickness and altitude they were made with.
void VskTrackRibbon::update(float time_from, float time_to) {
    if (!aircraft_) return;
    std::vector<VskFix> const& fixes = aircraft_->fixes_;
    if (fixes.empty()) return;
    // Only while nothing is stored: moving the origin later would displace all existing points.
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
        // The subtraction is done in double before narrowing. At 6.4 million metres a float
        // resolves only half a metre, while offsets from a nearby origin stay fine.
        Vertex const v{{static_cast<float>(lo.x - origin_.x), static_cast<float>(lo.y - origin_.y),
                        static_cast<float>(lo.z - origin_.z)},
                       {static_cast<float>(up.x - origin_.x), static_cast<float>(up.y - origin_.y),
                        static_cast<float>(up.z - origin_.z)},
                       s.time};
        append(v);
        // A full strip closes; the next one starts on the same vertex.
        if (static_cast<int>(segments_[static_cast<std::size_t>(current_segment_)].size()) >= max_strip_vertices_) {
            // With a limit of 300, vertex 299 of one strip is also vertex 0 of the next, so the
            // band shows no gap between them.
            startSegment();
            append(v);
        }
        ++sample_count_;
    }
}

// An infinite radius keeps a test of the node's sphere from rejecting the ribbon; plan culls piece
// by piece instead.
void VskTrackRibbon::recalcBSphere() {
    bs_center_ = AmxPoint3f(0, 0, 0);
    bs_radius_ = std::numeric_limits<float>::infinity();
    bsphere_dirty_ = false;
}

// Works in three stages: finds the strips and vertices inside the time window, gathers visible
// pieces into runs and thins each run, then builds the tail from the newest vertex clear of the
// aircraft. Out's vectors are cleared but keep their capacity, which spares a reused plan its
// allocations.
void VskTrackRibbon::plan(Plan& out, NyxCamera const* camera, AmxTransform3f const& m) const {
    out.indices.clear();
    out.counts.clear();
    out.starts.clear();
    out.has_tail = false;
    if (!aircraft_) return;
    // Lowered by half the band's height, because distances are measured to the vertices' lower
    // points.
    AmxPoint3d const here = earthPoint(aircraft_->lat_, aircraft_->lon_, earth_radius + aircraft_->alt_ - halfHeight());
    AmxPoint3f const aircraft(static_cast<float>(here.x - origin_.x), static_cast<float>(here.y - origin_.y),
                              static_cast<float>(here.z - origin_.z));
    float const* e = m.data();
    float scale2 = 0.0f;
    // The longest of the three axis columns gives the largest stretch of the matrix, so radii
    // scaled by it are never too small.
    for (int c = 0; c < 12; c += 4) scale2 = std::max(scale2, e[c] * e[c] + e[c + 1] * e[c + 1] + e[c + 2] * e[c + 2]);
    float const scale = std::sqrt(scale2);
    // Whether the camera may see the piece, and how far (m) a vertex there
    // may lie off the band drawn without it: half a pixel at the piece's
    // nearest distance. Negative: every vertex is drawn.
    float const* P = camera ? camera->getProjectionMatrix().data() : nullptr;
    // Pixels covered by one metre at distance 1. A projection entry of 2, a viewport 1000 high and
    // scale 1 give 1000, so at distance 2000 half a pixel is 0.5 * 2000 / 1000 = 1 m.
    float const pixels = camera ? P[5] * static_cast<float>(camera->viewport_[3]) / 2 * scale : 0.0f;
    auto seen = [&](Bounds const& b, float& tolerance) {
        tolerance = -1.0f;
        if (!camera) return true;
        float const cx = (b.lo[0] + b.hi[0]) / 2, cy = (b.lo[1] + b.hi[1]) / 2, cz = (b.lo[2] + b.hi[2]) / 2;
        float const dx = b.hi[0] - cx, dy = b.hi[1] - cy, dz = b.hi[2] - cz;
        // Half the box's diagonal: the sphere encloses the whole box, so a piece may be kept
        // needlessly but not dropped while in view.
        float const r = std::sqrt(dx * dx + dy * dy + dz * dz) * scale;
        AmxPoint3f const c = m.transform(AmxPoint3f(cx, cy, cz));
        if (camera->frustumTest(c.x, c.y, c.z, r) == NyxCamera::OUTSIDE) return false;
        if (pixels > 0.0f) {
            bool const perspective = camera->getProjectionType() == NyxCamera::PERSPECTIVE;
            // The eye looks along negative z, so this is the sphere's nearest depth. The near
            // plane is the floor, because a sphere around the eye would give zero or less. In a
            // parallel projection size does not depend on depth.
            float const d = perspective ? std::max(-c.z - r, camera->getNear()) : 1.0f;
            tolerance = 0.5f * d / pixels;
        }
        return true;
    };
    // The band between two kept vertices, and a vertex's squared distance
    // from it at either edge: set up once for all the vertices it spans.
    struct Band {
        float s[2][3], u[2][3], inv[2];
        Band(Vertex const& a, Vertex const& b) {
            for (int e = 0; e < 2; ++e) {
                float const(&p)[3] = e ? a.upper : a.lower;
                float const(&q)[3] = e ? b.upper : b.lower;
                float uu = 0.0f;
                for (int c = 0; c < 3; ++c) {
                    s[e][c] = p[c];
                    u[e][c] = q[c] - p[c];
                    uu += u[e][c] * u[e][c];
                }
                // Two coincident points have no direction; a zero here makes off2 measure the
                // distance to the start point instead of dividing by zero.
                inv[e] = uu > 0.0f ? 1.0f / uu : 0.0f;
            }
        }
        float off2(Vertex const& v) const {
            float worst = 0.0f;
            for (int e = 0; e < 2; ++e) {
                float const(&p)[3] = e ? v.upper : v.lower;
                float const w[3] = {p[0] - s[e][0], p[1] - s[e][1], p[2] - s[e][2]};
                // Clamped to the stretch between the two kept vertices, so a vertex lying beyond
                // either end counts its distance to that end.
                float const k = std::clamp((w[0] * u[e][0] + w[1] * u[e][1] + w[2] * u[e][2]) * inv[e], 0.0f, 1.0f);
                float const d[3] = {w[0] - k * u[e][0], w[1] - k * u[e][1], w[2] - k * u[e][2]};
                // The worse of the two edges decides, since both have to stay within the
                // tolerance.
                worst = std::max(worst, d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            }
            return worst;
        }
    };
    // Only a piece whose box comes within the clearance can hold a vertex
    // too near the aircraft.
    auto near = [&](Bounds const& b) {
        float const p[3] = {aircraft.x, aircraft.y, aircraft.z};
        for (int i = 0; i < 3; ++i)
            if (p[i] < b.lo[i] - static_cast<float>(clearance) || p[i] > b.hi[i] + static_cast<float>(clearance))
                return false;
        return true;
    };
    auto clear_of = [&](Vertex const& v) { return distance(toFloat(v.lower), aircraft) > clearance; };
    auto before = [](Vertex const& v, float t) { return v.time < t; };
    auto after = [](float t, Vertex const& v) { return t < v.time; };

    // Strips are in time order: the first that reaches into the window by
    // halving. A strip just started may still be empty (and is last).
    std::size_t const full = !segments_.empty() && segments_.back().empty() ? segments_.size() - 1 : segments_.size();
    // The predicate reads the last vertex of a strip, which is why an empty strip must be outside
    // the searched range.
    auto const first = std::partition_point(segments_.begin(), segments_.begin() + static_cast<std::ptrdiff_t>(full),
                                            [this](Segment const& s) { return s.back().time < time_from_; });
    Vertex const* last = nullptr;
    for (auto it = first; it != segments_.begin() + static_cast<std::ptrdiff_t>(full); ++it) {
        Segment const& seg = *it;
        if (seg.front().time > time_to_) break;
        auto const k = static_cast<std::size_t>(it - segments_.begin());
        // Together these give the half-open range [from, to) with both window ends included: times
        // 1, 2, 3, 4 and the window 2 to 3 give from = 1 and to = 3.
        std::size_t const from = static_cast<std::size_t>(std::lower_bound(seg.begin(), seg.end(), time_from_, before) - seg.begin());
        std::size_t const to = static_cast<std::size_t>(std::upper_bound(seg.begin(), seg.end(), time_to_, after) - seg.begin());
        auto const base = static_cast<unsigned>(segment_start_[k]);
        std::vector<Bounds> const& bounds = bounds_[k];
        // Runs of pieces in view; a piece out of view ends the run. Within
        // a run a vertex that lies within its tolerance of the band from the
        // last one kept to the next is left out, up to max_skip in a row.
        constexpr std::size_t max_skip = 8;
        std::vector<std::size_t>& run = out.run;
        std::vector<float>& tolerance = out.tolerance;
        run.clear();
        tolerance.clear();
        bool pushed = false;
        auto emit = [&](std::size_t j) {
            // With base 300, vertex 2 of the strip yields the point indices 604 and 605, lower
            // before upper, as the triangle strip needs.
            unsigned const i = 2 * (base + static_cast<unsigned>(j));
            out.indices.push_back(i);
            out.indices.push_back(i + 1);
        };
        auto close = [&]() {
            // The first call for a strip records an entry even when its run is empty, with a count
            // of 0; later empty runs add nothing.
            if (pushed && run.empty()) return;
            std::size_t const start = out.indices.size();
            std::size_t const n = run.size();
            // The first and last vertices of a run are kept unconditionally, so thinning does not
            // shorten the band.
            if (n > 0) emit(run[0]);
            for (std::size_t i = 1, a = 0; i + 1 < n; ++i) {
                // Here a is the position in the run of the last vertex kept. From a = 0, vertex 8
                // is kept however straight the path is, which bounds the work of the inner loop.
                bool keep = tolerance[i] < 0.0f || i - a >= max_skip;
                if (!keep) {
                    Band const band(seg[run[a]], seg[run[i + 1]]);
                    // Dropping vertex i widens the band to reach i + 1, so the vertices dropped
                    // since a are tested again too, each against its own tolerance. Testing only i
                    // would let small deviations add up along a gentle curve.
                    for (std::size_t q = a + 1; q <= i && !keep; ++q) {
                        float const t = tolerance[q];
                        keep = t < 0.0f || band.off2(seg[run[q]]) > t * t;
                    }
                }
                if (keep) {
                    emit(run[i]);
                    a = i;
                }
            }
            if (n > 1) emit(run[n - 1]);
            out.starts.push_back(start);
            // Counted from the indices actually emitted, as thinning makes the run's size useless
            // here.
            out.counts.push_back(static_cast<int>(out.indices.size() - start));
            run.clear();
            tolerance.clear();
            pushed = true;
        };
        std::size_t next = from;  // first vertex not yet taken
        // For from = 5 and to = 40 the pieces contribute vertices 5..16, 17..32 and 33..39: next
        // keeps a shared vertex from being taken twice.
        for (std::size_t c = from / chunk_vertices_; from < to && c * chunk_vertices_ < to; ++c) {
            std::size_t const lo = std::max(next, c * chunk_vertices_);
            std::size_t const hi = std::min(to - 1, (c + 1) * chunk_vertices_);  // inclusive
            float tol = -1.0f;
            if (!seen(bounds[c], tol)) {
                if (!run.empty()) close();
                // The shared vertex hi stays available: if the piece 16..32 is hidden, the next
                // one starts at 32 and its band is complete. The maximum keeps next from stepping
                // back over vertices already taken.
                next = std::max(next, hi);
                continue;
            }
            bool const check = near(bounds[c]);
            // The per-vertex distance is computed only where the piece's box comes near the
            // aircraft.
            for (std::size_t j = lo; j <= hi; ++j) {
                if (check && !clear_of(seg[j])) continue;
                run.push_back(j);
                tolerance.push_back(tol);
            }
            next = hi + 1;
        }
        close();
        // The newest vertex clear of the aircraft carries the tail.
        for (std::size_t j = to; j > from; --j)
            if (clear_of(seg[j - 1])) {
                last = &seg[j - 1];
                break;
            }
    }
    if (!last) return;
    AmxPoint3f const lo = toFloat(last->lower), up = toFloat(last->upper);
    float const d = distance(lo, aircraft);
    if (d <= clearance) return;
    // From 25 m away f is 0.8: the tail runs 20 m and ends 5 m short. The upper edge takes the
    // same step, so the band's cross-section stays unchanged along the tail.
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

// The incoming matrix is relative to the terrain's current origin, the points to origin_. The
// difference is formed in double, then narrowed, so the large earth-centred parts cancel first.
AmxTransform3f VskTrackRibbon::pointsModelview(AmxTransform3f const& modelview) const {
    AmxTransform3f shift;
    shift.setTranslate(static_cast<float>(origin_.x - TzxTerrain::curr_origin_.x),
                       static_cast<float>(origin_.y - TzxTerrain::curr_origin_.y),
                       static_cast<float>(origin_.z - TzxTerrain::curr_origin_.z));
    AmxTransform3f m = modelview * shift;
    float const w = m(3, 3);
    // plan reads scale and distances straight from the matrix entries, which holds only for w = 1.
    // A zero w is left alone rather than divided by.
    if (w != 1.0f && w != 0.0f)
        for (float& e : std::span<float>(m.data(), 16)) e /= w;
    return m;
}

std::vector<std::vector<AmxPoint3f>> VskTrackRibbon::drawnStrips(NyxCamera const* camera,
                                                                 AmxTransform3f const& modelview) const {
    // A local plan, so that this const query leaves the frame's plan_ alone.
    Plan p;
    plan(p, camera, pointsModelview(modelview));
    std::vector<std::vector<AmxPoint3f>> strips;
    for (std::size_t s = 0; s < p.starts.size(); ++s) {
        std::vector<AmxPoint3f> strip;
        for (int n = 0; n < p.counts[s]; ++n) {
            // Indices count points of three floats each, hence the factor 3.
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

void VskTrackRibbon::redraw(NyxCamera const& camera, AmxTransform3f const& modelview) {
    // What is drawn so far rasterises while the strips are planned.
    NyxFlushPace::tick();
    AmxTransform3f const m = pointsModelview(modelview);
    plan(plan_, &camera, m);
    bool const any = !plan_.indices.empty() || plan_.has_tail;
    if (!any) return;

    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadMatrixf(m.data());
    // The alpha of color_ is not used for drawing: a followed aircraft gets 0.8, others 0.4.
    NyxColor4f const c(color_.r, color_.g, color_.b, is_followed_ ? 0.8f : 0.4f);
    if (NyxContext* context = NyxContext::getCurrent())
        context->setColor(c);
    else
        glColor4f(c.r, c.g, c.b, c.a);
    // Positions only, straight from the kept points: one call for all strips.
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    // Arrays left enabled by earlier drawing would be read through their old pointers, for more
    // vertices than they may hold.
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    if (!plan_.indices.empty()) {
        strip_pointers_.clear();
        // Taken only after planning, because a growing index vector could move and leave these
        // pointers dangling.
        for (std::size_t start : plan_.starts) strip_pointers_.push_back(plan_.indices.data() + start);
        glVertexPointer(3, GL_FLOAT, 0, points_.data());
        glMultiDrawElements(GL_TRIANGLE_STRIP, plan_.counts.data(), GL_UNSIGNED_INT, strip_pointers_.data(),
                            static_cast<GLsizei>(plan_.counts.size()));
    }
    if (plan_.has_tail) {
        // The four corners alternate lower and upper, so they form two triangles with no index
        // list.
        glVertexPointer(3, GL_FLOAT, 0, plan_.tail);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    glPopClientAttrib();
    glPopMatrix();
}

// The node keeps a pointer to the aircraft, so this object must not outlive it. Putting node_ into
// a scene is left to the caller.
VskRibbonVisual::VskRibbonVisual(NyxScene* scene, VskAircraft const& aircraft, double alt_offset)
    : node_(new VskTrackRibbon(scene)) {
    node_->init(&aircraft, 300, alt_offset);
}

VskRibbonVisual::~VskRibbonVisual() {
    // The aircraft goes; the scene must not draw from it any more.
    while (!node_->getParents().empty()) node_->getParents().front()->deleteChild(node_.get());
}

void VskRibbonVisual::setColor(VskColor4f const& c) { node_->setColor(NyxColor4f(c.r, c.g, c.b, c.a)); }

// Returns the colour as it was set, including its alpha, not the opacity redraw uses.
VskColor4f VskRibbonVisual::getColor() const {
    NyxColor4f const& c = node_->color_;
    return VskColor4f(c.r, c.g, c.b, c.a);
}
