// Before gl.h, which includes glext.h.
#define GL_GLEXT_PROTOTYPES
#include "VskCloud.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "NyxAlphaFunc.h"
#include "NyxBlendFunc.h"
#include "NyxCamera.h"
#include "NyxContext.h"
#include "NyxDepthMask.h"
#include "NyxDraw.h"
#include "NyxFramebufferBinding.h"
#include "NyxGL.h"
#include "NyxImage.h"
#include "NyxImpostor.h"
#include "NyxPBuffer.h"
#include "NyxReducedTarget.h"
#include "NyxScratchTexture.h"
#include "NyxScene.h"
#include "NyxTextureEnv.h"
#include "VskCloudGroup.h"
#include "VskOptions.h"

namespace {

// Draws a cloud made of particles, either as blended squares sorted by depth or, beyond a set
// distance, as one square carrying a picture kept for each camera. checkImpostor renews a missing
// or outdated picture through updateImpostor; redraw only shows what is there, so the check has to
// come first. Near clouds go through sortForDrawing, fillSplit and drawSplit, which may send the
// nearer particles to a target of lower resolution when they would fill too many pixels. All
// drawing works from draw_list_, which sortForDrawing refills with pointers into particles_ and
// with fresh depths. Positions are in the cloud's own frame, centred on the origin, where height
// is -z.
AmxVector3f column(AmxTransform3f const& m, int c) { return AmxVector3f(m.m_[4 * c], m.m_[4 * c + 1], m.m_[4 * c + 2]); }

AmxVector3f toVector(AmxPoint3f const& p) { return AmxVector3f(p.x, p.y, p.z); }

// Columns x, y, n: a square facing along n, its x axis level.
AmxTransform3f facing(AmxVector3f const& n) {
    // Perpendicular to n and without a z part. For n = (1, 0, 0) it gives x = (0, 1, 0) and y =
    // (0, 0, -1), so y points towards greater height. n must have unit length, or y comes out
    // scaled.
    AmxVector3f x(-n.y, n.x, 0);
    // Looking straight up or down: any level axis will do.
    if (x.length2() < 1e-12f) x = AmxVector3f(0, 1, 0);
    x.normalize();
    AmxVector3f const y = x.cross(n);
    float const m[16] = {x.x, x.y, x.z, 0, y.x, y.y, y.z, 0, n.x, n.y, n.z, 0, 0, 0, 0, 1};
    return AmxTransform3f(m);
}

// Where the eye is in the cloud's frame.
AmxVector3f eyeOf(AmxTransform3f const& modelview) {
    // The eye is the origin of eye space, so the inverted modelview carries it to its own
    // translation, column 3. inverse() works in place, hence the copy.
    AmxTransform3f eye = modelview;
    eye.inverse();
    return column(eye, 3);
}

}  // namespace

// fill_budget and window_samples, which drawing also reads, are not copied here: they keep the
// values the struct starts with unless the caller sets them.
VskCloudDrawOptions VskCloudDrawOptions::fromOptions(VskOptions const& options) {
    VskCloudDrawOptions o;
    o.impostor_dist = options.cloud_impostor_dist;
    o.clipping_dist = options.cloud_clipping_dist;
    o.impostor_tol = options.cloud_impostor_tol;
    o.impostor_res = options.cloud_impostor_res;
    o.use_fog = options.use_fog;
    return o;
}

// One set of counters for all clouds; the drawing methods only add to it.
VskCloud::Drawn VskCloud::drawn_;

VskCloud::VskCloud(NyxScene* scene, VskCloudGroup* group, VskCloudDrawOptions const& options)
    : NyxRenderNode(scene), group_(group), options_(options) {
    // Four transparent entries give the colour table its full length from the start;
    // updateImpostor reads entries 0 and 3.
    color_tab_.heights_.assign(4, 0.0f);
    color_tab_.colors_.assign(4, NyxColor4f(0, 0, 0, 0));
    render_state_.disable(GL_LIGHTING);
    render_state_.enableTexture(GL_TEXTURE_2D, 0);
    render_state_.getTextureUnit(0)->environment_ = new NyxTextureEnv(GL_MODULATE);
    // Kept as a member because redraw changes its alpha in place to fade the distant square.
    color_ = new NyxColorAttribute(NyxColor4f(1, 1, 1, 1));
    render_state_.addAttribute(color_.get());
    if (options_.use_fog)
        render_state_.enable(GL_FOG);
    else
        render_state_.disable(GL_FOG);
    render_state_.enable(GL_BLEND);
    KbxRef<NyxBlendFunc> blend = new NyxBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    render_state_.addAttribute(blend.get());
    // Fragments with zero alpha are dropped before blending, which spares the empty parts of the
    // squares and of the picture.
    render_state_.enable(GL_ALPHA_TEST);
    KbxRef<NyxAlphaFunc> alpha = new NyxAlphaFunc(GL_GREATER, 0);
    render_state_.addAttribute(alpha.get());
}

// The framebuffer is a bare GL name, so its context must be current when a cloud that has made one
// is destroyed.
VskCloud::~VskCloud() {
    if (framebuffer_ != 0) glDeleteFramebuffers(1, &framebuffer_);
}

// Reaches the pictures of all cameras. A dirty picture is still shown by drawImpostor until
// checkImpostor renews it.
void VskCloud::setDirty(bool dirty) {
    for (auto& entry : cache_) entry.second.dirty = dirty;
}

// The sphere is centred on the origin rather than on the middle of the particles, because the
// distances, the fade and the picture's view all measure from there. Without particles the radius
// is 0, and updateImpostor then makes no picture.
void VskCloud::recalcBSphere() {
    float radius = 0;
    for (auto const& p : particles_) radius = std::max(radius, toVector(p.position_).length() + p.size_);
    bs_center_ = AmxPoint3f(0, 0, 0);
    bs_radius_ = radius;
    bsphere_dirty_ = false;
}

// Removes at most one particle and returns, since the erase shifts the indices and shortens the
// list under both loops. The particle at i stays and its close neighbour goes; a pair exactly
// min_dist apart is kept. The erase also leaves draw_list_ stale until the next sortForDrawing.
bool VskCloud::cullStep(double min_dist) {
    size_t const n = particles_.size();
    for (size_t i = 0; i < n; ++i) {
        AmxVector3f const pi = toVector(particles_[i].position_);
        for (size_t j = 0; j < n; ++j) {
            if (j == i) continue;
            if ((toVector(particles_[j].position_) - pi).length() < min_dist) {
                particles_.erase(particles_.begin() + static_cast<std::ptrdiff_t>(j));
                return true;
            }
        }
    }
    return false;
}

// Starts over after each removal until a full pass finds no close pair. With positions 0, 1 and
// 1.5 on a line and min_dist 1.2, the particle at 1 goes and the other two, 1.5 apart, stay.
void VskCloud::cull(double min_dist) {
    int removed = 0;
    while (cullStep(min_dist)) ++removed;
    std::fprintf(stderr, "Culled: %d sprites\n", removed);
}

// Fills draw_list_ with the particles to draw, farthest first as blending needs. dir is the unit
// vector from the eye to the cloud's centre, and depth_ is measured along it. bs_radius_ must be
// up to date, as the growing edge is scaled by it.
void VskCloud::sortForDrawing(AmxVector3f const& e, AmxVector3f const& dir, bool keep_behind) {
    float const radius = bs_radius_;
    draw_list_.clear();
    for (auto& p : particles_) {
        AmxVector3f const pos = toVector(p.position_);
        if (visibility_ < 1) {
            // Growing from the centre, with a soft edge of a fifth of the
            // radius.
            float const g = (visibility_ * radius - pos.length()) / (0.2f * radius);
            // With visibility 0.5 and radius 100, a particle 45 from the centre gets (50 - 45) /
            // 20 = 0.25, one at 30 or less gets 1, and one at 50 or more is left out.
            if (!(g > 0)) continue;
            p.alpha_ = g > 1 ? 1.0f : g;
        }
        p.depth_ = (pos - e).dot(dir);
        // With keep_behind, a centre up to its own size behind the eye still counts, because the
        // square may reach into view. The picture is seen from outside the sphere and does without
        // these.
        if (p.depth_ >= (keep_behind ? -p.size_ : 0.0f)) draw_list_.push_back(&p);
    }
    std::sort(draw_list_.begin(), draw_list_.end(),
              [](VskCloudParticle const* a, VskCloudParticle const* b) { return VskCloudParticle::dist_desc(*a, *b); });
}

// Draws entries first to last - 1 of draw_list_, so that drawSplit can draw the list in two parts.
// With shared_rotation one matrix turns all the squares; otherwise each faces the eye by itself.
void VskCloud::drawParticles(AmxVector3f const& e, AmxVector3f const& dir, bool shared_rotation, std::size_t first,
                             std::size_t last) {
    AmxVector3f const& light = lightDirection();
    AmxTransform3f const shared = facing(dir);
    last = std::min(last, draw_list_.size());
    for (std::size_t i = first; i < last; ++i) {
        VskCloudParticle* const p = draw_list_[i];
        // Null when there is no table or the cell lies outside its 16 entries; fillSplit then
        // counts the whole square.
        float const* cover = cell_cover_ && p->cell_ >= 0 && p->cell_ < 16 ? cell_cover_[p->cell_].data() : nullptr;
        if (shared_rotation) {
            p->render(shared, color_tab_, light, cover);
            continue;
        }
        AmxVector3f const v = toVector(p->position_) - e;
        float const len = v.length();
        AmxVector3f n;
        if (p->size_ <= len && len > 0) {
            n = v * (1 / len);
            // Remembered for when the eye comes within the particle's size, where the direction to
            // its centre would swing wildly.
            p->facing_[0] = n.x, p->facing_[1] = n.y, p->facing_[2] = n.z;
        } else {
            // The eye is inside the particle: keep its last facing.
            n = AmxVector3f(p->facing_[0], p->facing_[1], p->facing_[2]);
        }
        p->render(facing(n), color_tab_, light, cover);
    }
}

// Picks one of the two ways of drawing by the distance from the eye to the nearest point of the
// bounding sphere, then adds a grey veil if the eye is inside it. The modelview passed in must be
// the one GL currently uses, since the vertices are sent in the cloud's frame.
void VskCloud::redraw(NyxCamera const& camera, AmxTransform3f const& modelview) {
    if (visibility_ <= 0) return;
    if (bsphere_dirty_) recalcBSphere();
    AmxVector3f const e = eyeOf(modelview);
    float const dist = e.length();
    float const radius = bs_radius_;
    NyxContext* context = NyxContext::getCurrent();

    // Multisampled edges of thousands of blended squares cost much and show
    // nothing.
    bool const multisample = options_.window_samples > 0 && glIsEnabled(GL_MULTISAMPLE);
    if (multisample) glDisable(GL_MULTISAMPLE);

    if (dist - radius > options_.impostor_dist) {
        double const far = std::min(double(camera.getFar()), options_.clipping_dist);
        // Fades the square over the last radius before the far limit. With a limit of 10000 and a
        // radius of 500 it is opaque up to 9500, half faded at 9750 and gone at 10000.
        double const f = (far - dist) / radius;
        if (f > 0) {
            color_->color_ = NyxColor4f(1, 1, 1, static_cast<float>(std::min(f, 1.0)));
            drawImpostor(camera);
            ++drawn_.impostors;
        }
    } else if (dist > 0) {
        // Needs dist above 0: with the eye exactly at the centre there is no direction to sort
        // along, and only the veil below is drawn.
        AmxVector3f const dir = e * (-1 / dist);
        sortForDrawing(e, dir, true);
        // From two radii away the directions to the particles differ little, so one rotation
        // serves for all. fillSplit gets the same flag, or its areas would not match what is
        // drawn.
        bool const shared = dist >= 2 * radius;
        drawSplit(e, dir, shared, fillSplit(modelview, e, dir, shared));
        ++drawn_.particle_clouds;
        drawn_.particles += long(draw_list_.size());
    }

    if (radius > dist && context) {
        // Inside the cloud: grey, thicker above its base.
        float const span = highest_ - lowest_;
        // Reaches full strength a quarter of the way up. With lowest_ -100 and highest_ 300, a
        // height of -50 gives 4 * 50 / 400 = 0.5, and from 0 upwards it is 1. A cloud without
        // thickness counts as 1.
        float h = span > 0 ? 4.0f * (-e.z - lowest_) / span : 1.0f;
        h = std::clamp(h, 0.0f, 1.0f);
        // Strongest at the centre, half at 0.375 of the radius and nothing from 0.75 outwards, so
        // the veil does not appear suddenly on entering.
        float const a = h * visibility_ * (1 - std::min(dist / (0.75f * radius), 1.0f));
        glPushMatrix();
        // The veil's corners are given in eye space, on the near plane, where the camera's four
        // bounds cover the whole view.
        glLoadIdentity();
        context->pushState();
        context->apply(render_state_);
        context->disableTexture(GL_TEXTURE_2D, 0);
        context->setColor(NyxColor4f(0.8f, 0.8f, 0.8f, a));
        // Written depth at the near plane would hide whatever is drawn after the cloud.
        KbxRef<NyxDepthMask> mask = new NyxDepthMask(false);
        context->applyAttribute(mask.get());
        float const l = camera.getLeft(), r = camera.getRight(), b = camera.getBottom(), t = camera.getTop();
        float const n = camera.getNear();
        glBegin(GL_QUADS);
        glVertex3f(l, b, -n);
        glVertex3f(r, b, -n);
        glVertex3f(r, t, -n);
        glVertex3f(l, t, -n);
        glEnd();
        context->popState();
        glPopMatrix();
    }

    if (multisample) glEnable(GL_MULTISAMPLE);
}

// Clouds of a group share one target, which works because drawSplit begins and ends its use of it
// within a single call. A cloud without a group makes its own on first need.
NyxReducedTarget& VskCloud::reducedTarget() {
    if (group_) return group_->reducedTarget();
    if (!reduced_) reduced_ = std::make_unique<NyxReducedTarget>("Clouds");
    return *reduced_;
}

// Shared in the same way: updateImpostor copies its picture out of the scratch texture before
// returning, so the next cloud may overwrite it.
NyxScratchTexture& VskCloud::pictureScratch() {
    if (group_) return group_->pictureScratch();
    if (!scratch_) scratch_ = std::make_unique<NyxScratchTexture>();
    return *scratch_;
}

// Estimates how many pixels each listed particle fills and decides from which index on they go to
// the reduced target. A result with first equal to the list's length means all at full size. It
// relies on the sorted draw_list_ and on GL's current viewport and projection.
VskCloud::Split VskCloud::fillSplit(AmxTransform3f const& m, AmxVector3f const& e, AmxVector3f const& dir,
                                    bool shared_rotation) {
    Split split;
    std::size_t const n = draw_list_.size();
    split.first = n;
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLfloat projection[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    // Row r, column c of GL's column-major projection.
    auto P = [&projection](int r, int c) { return projection[c * 4 + r]; };
    // Normalised coordinates run from -1 to 1, hence the halves: in a viewport 1000 wide, a square
    // from -0.5 to 0.5 covers 1 * 500 pixels.
    float const sx = 0.5f * float(viewport[2]), sy = 0.5f * float(viewport[3]);
    covered_.resize(n);
    extent_.resize(n);
    double total = 0;
    AmxTransform3f const shared = facing(dir);
    for (std::size_t i = 0; i < n; ++i) {
        VskCloudParticle const& p = *draw_list_[i];
        std::array<float, 4>& f = extent_[i];
        // An empty rectangle, its minimum above its maximum; it stays so for a particle that is
        // skipped.
        f = {1, 1, -1, -1};
        covered_[i] = 0;
        // The part of the square drawn (see VskCloudParticle::render).
        float a0 = -1, a1 = 1;
        if (cell_cover_ && p.cell_ >= 0 && p.cell_ < 16) a0 = cell_cover_[p.cell_][0], a1 = cell_cover_[p.cell_][2];
        // An empty cell has nothing to draw and keeps a covered area of 0.
        if (!(a0 < a1) || !(p.size_ > 0)) continue;
        // Turned as drawParticles turns it.
        AmxVector3f const pos = toVector(p.position_);
        AmxVector3f normal = dir;
        if (!shared_rotation) {
            AmxVector3f const v = pos - e;
            float const len = v.length();
            // The same choice as in drawParticles, including the remembered facing when the eye is
            // inside the particle.
            normal = p.size_ <= len && len > 0 ? v * (1 / len)
                                               : AmxVector3f(p.facing_[0], p.facing_[1], p.facing_[2]);
        }
        AmxTransform3f const r = shared_rotation ? shared : facing(normal);
        AmxVector3f const x = column(r, 0) * p.size_, y = column(r, 1) * p.size_;
        // Corners in order round the square.
        float const ca[4] = {a0, a1, a1, a0}, cb[4] = {-a1, -a1, -a0, -a0};
        float clip[4][4];  // x, y, z, w
        for (int c = 0; c < 4; ++c) {
            AmxVector3f const q = pos + x * ca[c] + y * cb[c];
            float const ex = m(0, 0) * q.x + m(0, 1) * q.y + m(0, 2) * q.z + m(0, 3);
            float const ey = m(1, 0) * q.x + m(1, 1) * q.y + m(1, 2) * q.z + m(1, 3);
            float const ez = m(2, 0) * q.x + m(2, 1) * q.y + m(2, 2) * q.z + m(2, 3);
            for (int r = 0; r < 4; ++r) clip[c][r] = P(r, 0) * ex + P(r, 1) * ey + P(r, 2) * ez + P(r, 3);
        }
        // The square clipped at the near plane (z >= -w): its corners in
        // front and where its edges cross the plane bound what is drawn.
        float lo[2] = {1e30f, 1e30f}, hi[2] = {-1e30f, -1e30f};
        auto extend = [&lo, &hi](float const* v) {
            float const px = v[0] / v[3], py = v[1] / v[3];
            lo[0] = std::min(lo[0], px), hi[0] = std::max(hi[0], px);
            lo[1] = std::min(lo[1], py), hi[1] = std::max(hi[1], py);
        };
        for (int c = 0; c < 4; ++c) {
            float const* a = clip[c];
            float const* b = clip[(c + 1) % 4];
            // z + w is zero on the near plane and positive in front of it.
            float const da = a[2] + a[3], db = b[2] + b[3];
            if (da >= 0 && a[3] > 0) extend(a);
            if ((da >= 0) != (db >= 0)) {
                // Where the edge meets the plane: da = 3 and db = -1 give t = 0.75, and 3 + 0.75 *
                // (-1 - 3) = 0.
                float const t = da / (da - db);
                float v[4];
                for (int r = 0; r < 4; ++r) v[r] = a[r] + t * (b[r] - a[r]);
                if (v[3] > 0) extend(v);
            }
        }
        // Wholly behind the near plane: clipped away.
        if (!(hi[0] >= lo[0])) continue;
        // Cropped to the screen. A square wholly outside ends up with a side that is not positive
        // and so counts for nothing. The box around a turned square is somewhat larger than the
        // square, so the estimate leans high.
        f = {std::max(lo[0], -1.0f), std::max(lo[1], -1.0f), std::min(hi[0], 1.0f), std::min(hi[1], 1.0f)};
        if (f[2] > f[0] && f[3] > f[1]) covered_[i] = (f[2] - f[0]) * sx * (f[3] - f[1]) * sy;
        total += covered_[i];
    }
    drawn_.fill += total;
    double const budget = options_.fill_budget;
    // The target is asked about last, so a cloud within the budget never creates one.
    if (!(total > budget) || n == 0 || !reducedTarget().usable()) return split;

    // The extent of the particles from each index on, and what blending
    // it over the frame costs: a filtered read and a blend on every pixel,
    // measured on llvmpipe at about six particle fragments, most of whose
    // texels fail the alpha test.
    constexpr double composite_weight = 6.0;
    suffix_.resize(n + 1);
    // The empty extra entry lets the loop below read i + 1 for the last particle too.
    suffix_[n] = {1, 1, -1, -1};
    for (std::size_t i = n; i-- > 0;) {
        std::array<float, 4> const& f = extent_[i];
        std::array<float, 4> const& r = suffix_[i + 1];
        suffix_[i] = covered_[i] > 0 ? std::array<float, 4>{std::min(f[0], r[0]), std::min(f[1], r[1]),
                                                            std::max(f[2], r[2]), std::max(f[3], r[3])}
                                     : r;
    }
    auto area = [&](std::array<float, 4> const& r) {
        return r[2] > r[0] && r[3] > r[1] ? double((r[2] - r[0]) * sx) * double((r[3] - r[1]) * sy) : 0.0;
    };
    // The far particles stay in the frame, the near ones from `first` on
    // go to the target: the order of drawing is kept. The least division
    // that brings the cost within the budget, with as many at full size as
    // it allows; else the cheapest split at the greatest, if that saves.
    for (int d = 2; d <= 8; d *= 2) {
        // Dividing both sides by d leaves 1 / d² of the pixels: a quarter, a sixteenth or a
        // sixty-fourth.
        double const k = 1.0 / (d * d);
        double before = 0;
        std::size_t chosen = n;
        double cheapest = total;
        std::size_t cheapest_at = n;
        for (std::size_t i = 0; i < n; ++i) {
            // Ten particles of area 1, a budget of 6 and a composite cost of 1.2 give, for d = 2,
            // 0.75 * i + 3.7. That is 5.95 at i = 3 and 6.7 at i = 4, so three stay at full size.
            double const cost = before + (total - before) * k + composite_weight * area(suffix_[i]);
            // Overwritten by each later index that fits, so the last one wins and the fewest
            // particles lose resolution.
            if (cost <= budget) chosen = i;
            if (cost < cheapest) cheapest = cost, cheapest_at = i;
            before += covered_[i];
        }
        if (chosen < n) {
            split.first = chosen;
            split.division = d;
            break;
        }
        // Reached only when no division meets the budget. Since cheapest starts at total, a split
        // that saves nothing leaves first at n.
        if (d == 8 && cheapest < total) {
            split.first = cheapest_at;
            split.division = d;
        }
    }
    if (split.first < n) std::copy(suffix_[split.first].begin(), suffix_[split.first].end(), split.rect);
    return split;
}

// Draws the far part into the frame, then the near part into the target, and blends that over the
// frame; another order would break the blending. If the target cannot begin, the near part is
// drawn at full size as well.
void VskCloud::drawSplit(AmxVector3f const& e, AmxVector3f const& dir, bool shared_rotation, Split const& split) {
    last_division_ = 1;
    last_reduced_ = 0;
    std::size_t const n = draw_list_.size();
    drawParticles(e, dir, shared_rotation, 0, split.first);
    if (split.first >= n) return;
    NyxReducedTarget& target = reducedTarget();
    // Premultiplied colours, as in the frame.
    if (!target.begin(split.division, GL_ONE)) {
        drawParticles(e, dir, shared_rotation, split.first, n);
        return;
    }
    drawParticles(e, dir, shared_rotation, split.first, n);
    // Only the rectangle the near particles can touch is blended back, the same one fillSplit
    // charged for.
    target.end(split.rect);
    last_division_ = split.division;
    last_reduced_ = n - split.first;
    ++drawn_.reduced;
}

// Gives the side in texels of the picture this camera needs, or 0 if none is needed; impostorSize
// never returns less than 1, so the two cannot be confused. Pictures are wanted a radius farther
// out than redraw shows them: with a limit of 10000 and a radius of 500, up to 10500.
int VskCloud::impostorNeed(NyxCamera const& camera, AmxTransform3f const& modelview) {
    if (visibility_ <= 0) return 0;
    if (bsphere_dirty_) recalcBSphere();
    AmxTransform3f eye = modelview;
    eye.inverse();
    double const dist = column(eye, 3).length();
    double const d = dist - bs_radius_;
    if (d > options_.impostor_dist && d <= std::min(double(camera.getFar()), options_.clipping_dist) &&
        !isValid(camera, modelview, eye))
        return impostorSize(camera, dist);
    return 0;
}

// True tells that a renewal was tried; updateImpostor can still give up, for instance without a
// current context.
bool VskCloud::checkImpostor(NyxCamera const& camera, AmxTransform3f const& modelview) {
    if (impostorNeed(camera, modelview) == 0) return false;
    AmxTransform3f eye = modelview;
    eye.inverse();
    updateImpostor(camera, modelview, eye);
    return true;
}

// The level is the power of two of the picture's side, held to the larger side of the viewport:
// for 1000 pixels, level 10 would mean 1024 texels and becomes 9. The cap of 30 keeps the shift
// within an int.
int VskCloud::impostorLevel(NyxCamera const& camera, double dist) const {
    int const vpmax = std::max(camera.viewport_[2], camera.viewport_[3]);
    int level = NyxImpostor::textureLevel(bs_radius_, dist, vpmax);
    if (vpmax >= 1 && (1 << std::min(level, 30)) > vpmax) level = static_cast<int>(std::floor(std::log2(double(vpmax))));
    return level;
}

// Level 9 with an impostor_res of 256 gives 256, not 512.
int VskCloud::impostorSize(NyxCamera const& camera, double dist) const {
    return std::max(1, std::min(1 << std::min(impostorLevel(camera, dist), 30), options_.impostor_res));
}

// Gives the cloud's own texture its storage and attaches the scratch texture of the same size as
// the place to draw. On success the cloud's framebuffer stays bound for the caller; on failure the
// caller has to restore the earlier binding, which may already have been replaced.
bool VskCloud::bindPictureTarget(CacheItem& it, int size) {
    // Storage is made again only when the size changes or the texture
    // manager took the texture off the card.
    if (it.texture->gl_name_ == 0 || it.texture->width_ != size || it.texture->height_ != size) {
        it.texture->setParameters(GL_CLAMP, GL_CLAMP, GL_LINEAR, GL_LINEAR);
        it.texture->setImage(NyxImage(std::vector<unsigned char>(size_t(size) * size * 4), size, size, NyxImage::RGBA_32), 0);
    }
    std::uint32_t const scratch = pictureScratch().texture(size);
    if (scratch == 0) return false;
    if (framebuffer_ == 0) glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, scratch, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) return true;
    // Detached so that the cloud's framebuffer does not hold on to a scratch texture that others
    // use.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    return false;
}

// A picture serves while it is clean, still on the card, seen from nearly the same direction and
// of about the right size.
bool VskCloud::isValid(NyxCamera const& camera, AmxTransform3f const&, AmxTransform3f const& eye) {
    CacheItem& it = item(camera);
    if (it.dirty || !it.texture || it.texture->gl_name_ == 0) return false;
    if (bsphere_dirty_) recalcBSphere();
    AmxVector3f const e = column(eye, 3);
    double const dist = e.length();
    if (!(dist > 0)) return false;
    double const cosine = (e.x * it.eye_dir[0] + e.y * it.eye_dir[1] + e.z * it.eye_dir[2]) / dist;
    // impostor_tol is a cosine: 0.99 would allow a turn of about 8 degrees since the picture was
    // made.
    if (!(cosine >= options_.impostor_tol)) return false;
    // One level of slack keeps an eye hovering at a size boundary from renewing the picture each
    // frame: one of level 7 serves for levels 6 to 8.
    return std::abs(impostorLevel(camera, dist) - it.level) <= 1;
}

// Renders the cloud as seen from the eye into this camera's cache entry: it fixes the square and
// the view, chooses where to draw, draws the particles and copies the result into the entry's
// texture. The eye must be outside the sphere, as the view is fitted around it.
void VskCloud::updateImpostor(NyxCamera const& camera, AmxTransform3f const&, AmxTransform3f const& eye) {
    CacheItem& it = item(camera);
    if (bsphere_dirty_) recalcBSphere();
    AmxVector3f const e = column(eye, 3);
    float const dist = e.length();
    float const radius = bs_radius_;
    NyxContext* context = NyxContext::getCurrent();
    if (!(dist > radius) || !(radius > 0) || !context) return;

    // The square faces the eye, upright as the camera is.
    AmxVector3f const dir = e * (-1 / dist);
    AmxVector3f const z = -dir;
    AmxVector3f x = column(eye, 1).cross(z);
    // The camera's up axis lies along the line of sight, so another axis has to define the
    // square's right side.
    if (x.length2() < 1e-12f) x = AmxVector3f(0, 1, 0).cross(z);
    x.normalize();
    AmxVector3f y = z.cross(x);
    y.normalize();
    float const o[16] = {x.x, x.y, x.z, 0, y.x, y.y, y.z, 0, z.x, z.y, z.z, 0, 0, 0, 0, 1};
    it.orientation = AmxTransform3f(o);
    // Points from the centre to the eye, as a unit vector, which is what isValid compares with.
    it.eye_dir[0] = z.x, it.eye_dir[1] = z.y, it.eye_dir[2] = z.z;

    // A look-at from the eye to the origin, the sphere filling the view.
    KbxRef<NyxCamera> render_camera = new NyxCamera;
    render_camera->fitSphere(dist, radius);
    AmxVector3f const n = z;
    AmxVector3f x2 = y.cross(n);
    x2.normalize();
    AmxVector3f y2 = n.cross(x2);
    y2.normalize();
    // The axes form the rows of the rotation, and the last column moves the eye to the origin.
    float const v[16] = {x2.x, y2.x, n.x, 0, x2.y, y2.y, n.y, 0, x2.z, y2.z, n.z, 0,
                         -x2.dot(e), -y2.dot(e), -n.dot(e), 1};
    render_camera->view_matrix_ = AmxTransform3f(v);
    // The near plane's half width carried out to the centre's distance: a width of 20 at near 100
    // and a distance of 1000 give 0.5 * 20 * 10 = 100.
    it.half_size = (render_camera->getRight() - render_camera->getLeft()) * 0.5f * dist / render_camera->getNear();
    it.level = impostorLevel(camera, dist);
    int const size = impostorSize(camera, dist);
    if (!it.texture) it.texture = new NyxTexture2D(scene_ ? &scene_->texture_manager_ : nullptr, NyxImage::RGBA_32);

    // Where frame buffers exist, drawn into the scratch texture and copied
    // into the cloud's own, which is thus never a render target: sampling
    // one that was makes the software renderer finish all queued drawing
    // first, at every picture of every frame.
    NyxFramebufferBinding saved;
    bool direct = false;
    if (NyxGL::hasFBO()) {
        saved.save();
        direct = bindPictureTarget(it, size);
        if (!direct) saved.restore();
    }
    // Else the picture needs its coverage: a frame buffer without alpha
    // (the window's, usually) would give opaque squares. Such a frame
    // buffer gives way to an offscreen one of the cloud's.
    GLint alpha_bits = 0;
    if (!direct) glGetIntegerv(GL_ALPHA_BITS, &alpha_bits);
    NyxPBuffer* target = nullptr;
    if (!direct && alpha_bits == 0) {
        // Made at least impostor_res wide, so that later, larger pictures can use it again.
        if (!target_ || target_->getWidth() < size) {
            target_ = new NyxPBuffer(std::max(size, options_.impostor_res), std::max(size, options_.impostor_res),
                                     NyxPBuffer::ALPHA);
            if (!target_->initialize(false, true)) {
                target_ = nullptr;
                return;
            }
        }
        target = target_.get();
        if (!target->enable()) {
            target->disable();
            return;
        }
    }

    // The attributes and matrices saved from here on are restored in reverse order below, while
    // the same target is still current.
    glPushAttrib(GL_VIEWPORT_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glClearColor(0, 0, 0, 0);
    // Without a framebuffer object or offscreen buffer, this clears the frame buffer in use, so
    // such pictures must be made before the frame itself is drawn.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    context->pushState();
    if (state_) context->apply(*state_);
    // The particles are ordered by the sort alone; depth values would only cut into their soft
    // edges.
    context->disable(GL_DEPTH_TEST);
    render_camera->viewport_ = {0, 0, size, size};
    render_camera->apply();
    // Fog belongs to the square when it is shown, through render_state_; in the picture as well it
    // would count twice.
    context->disable(GL_FOG);

    // Behind the particles, the cloud's colours with no coverage: what the
    // edges of the picture blend towards.
    context->disable(GL_BLEND);
    context->disableTexture(GL_TEXTURE_2D, 0);
    NyxColor4f const low = color_tab_.colors_.empty() ? NyxColor4f() : color_tab_.colors_[0];
    NyxColor4f const high = color_tab_.colors_.empty() ? NyxColor4f() : color_tab_.colors_[std::min<size_t>(3, color_tab_.colors_.size() - 1)];
    AmxTransform3f const rotation = facing(dir);
    AmxVector3f const rx = column(rotation, 0), ry = column(rotation, 1);
    // Positions along ry, which points towards greater height for a level view. The low colour
    // holds up to lowest_, the high one from highest_, and GL blends between them.
    float const rows[4] = {-radius, lowest_, highest_, radius};
    glBegin(GL_TRIANGLE_STRIP);
    for (int row = 0; row < 4; ++row) {
        NyxColor4f const& c = row < 2 ? low : high;
        glColor4f(c.r, c.g, c.b, 0);
        for (float sx : {-radius, radius}) {
            AmxVector3f const p = rx * sx + ry * rows[row];
            glVertex3f(p.x, p.y, p.z);
        }
    }
    glEnd();
    context->enable(GL_BLEND);
    context->enableTexture(GL_TEXTURE_2D, 0);

    // Fills the depths that coverPicture reads, so it has to come before both calls below.
    sortForDrawing(e, dir, false);
    drawParticles(e, dir, true);
    coverPicture(it, e, x2, y2, dist, size);

    if (direct) {
        // The copy must be made while the cloud's framebuffer is still bound; the scratch texture
        // is then released for the next cloud.
        NyxScratchTexture::copyInto(it.texture->gl_name_, size);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    } else {
        it.texture->setParameters(GL_CLAMP, GL_CLAMP, GL_LINEAR, GL_LINEAR);
        it.texture->setOffscreenImage(0, 0, size, size, 0);
    }
    // Rendered again when the manager needs the room.
    it.texture->pinned_ = false;
    it.texture->updateCachePtr();
    context->popState();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
    if (target) target->disable();
    if (direct) saved.restore();
    it.size = size;
    it.waited = 0;
    ++drawn_.renewals;
    // Cleared only here, so a return further up leaves a dirty entry to be tried again.
    it.dirty = false;
}

// Finds the part of the picture that holds anything and stores it as texture coordinates, left,
// bottom, right, top, so that drawImpostor can skip the empty border.
void VskCloud::coverPicture(CacheItem& it, AmxVector3f const& e, AmxVector3f const& x, AmxVector3f const& y, float dist,
                            int size) {
    // Each square of the drawing (turned by facing(dir), so square to the
    // line of sight) projected from the eye onto the picture's plane
    // through the origin, where the picture spans +-half_size.
    float lo[2] = {1, 1}, hi[2] = {-1, -1};
    if (!draw_list_.empty() && it.half_size > 0) {
        AmxTransform3f const rotation = facing(e * (-1 / dist));
        AmxVector3f const rx = column(rotation, 0), ry = column(rotation, 1);
        // Half extents along x and y of a square of half side 1.
        float const ex = std::abs(rx.dot(x)) + std::abs(ry.dot(x));
        float const ey = std::abs(rx.dot(y)) + std::abs(ry.dot(y));
        for (VskCloudParticle const* p : draw_list_) {
            AmxVector3f const v = toVector(p->position_) - e;
            float const depth = p->depth_;
            // Such a particle cannot be projected, so the whole picture is taken.
            if (!(depth > 0)) {
                lo[0] = lo[1] = -1, hi[0] = hi[1] = 1;
                break;
            }
            // Scales from the particle's depth to the picture's plane and then to +-1. With dist
            // 1000, depth 500 and half_size 100, k is 0.02, and an offset of 20 lands at 0.4.
            float const k = dist / (depth * it.half_size);
            float const u = v.dot(x), w = v.dot(y);
            lo[0] = std::min(lo[0], (u - p->size_ * ex) * k);
            hi[0] = std::max(hi[0], (u + p->size_ * ex) * k);
            lo[1] = std::min(lo[1], (w - p->size_ * ey) * k);
            hi[1] = std::max(hi[1], (w + p->size_ * ey) * k);
        }
    }
    // A texel and a half more: a sample reaches the texels next to it.
    float const margin = 1.5f / float(size);
    for (int i = 0; i < 2; ++i) {
        if (lo[i] > hi[i]) {
            it.covered[i] = it.covered[i + 2] = 0;  // nothing to draw
            continue;
        }
        // Maps -1 to 1 onto 0 to 1: for lo = -0.5 and a size of 128, 0.25 - 0.012 = 0.238.
        it.covered[i] = std::clamp(0.5f * (lo[i] + 1) - margin, 0.0f, 1.0f);
        it.covered[i + 2] = std::clamp(0.5f * (hi[i] + 1) + margin, 0.0f, 1.0f);
    }
}

// Shows the stored picture with the alpha redraw has just set; if none has been made for this
// camera, nothing is drawn.
void VskCloud::drawImpostor(NyxCamera const& camera) {
    CacheItem& it = item(camera);
    NyxContext* context = NyxContext::getCurrent();
    if (!it.texture || !context) return;
    render_state_.setTexture(it.texture.get(), 0);
    context->pushState();
    context->apply(render_state_);
    // Changed in place: the record would take it for the one it holds.
    context->applyAttribute(color_.get());
    glPushMatrix();
    // The square keeps the orientation it had when the picture was made; isValid limits how far
    // the eye may move away from it.
    glMultMatrixf(it.orientation.m_);
    float const* c = it.covered;
    if (c[0] < c[2] && c[1] < c[3]) Nyx::drawTexturedSquarePart(it.half_size, c[0], c[1], c[2], c[3]);
    glPopMatrix();
    context->popState();
}
