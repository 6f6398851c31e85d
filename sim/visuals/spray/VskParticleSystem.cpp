/*
 * Simulates a cloud of spray particles and draws them as camera-facing squares or point sprites.
 * VskParticleVisual sets the cloud's origin, places it in the scene and steps it; redraw then has
 * fillSplit divide the particles into big ones and the rest. When full size would exceed the pixel
 * budget, the big ones are laid into a coarse grid on the CPU (drawField) or drawn in a small
 * target (drawReduced), and the rest follow at full size. Programs and field textures are tied to
 * a context serial and made again after a context change.
 */
#include "VskParticleSystem.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "KbxLogger.h"
#include "NyxAlphaFunc.h"
#include "NyxBlendFunc.h"
#include "NyxDepthMask.h"
#include "NyxFlushPace.h"
#include "NyxGL.h"
#include "NyxGLContextSerial.h"
#include "NyxGroup.h"
#include "NyxImage.h"
#include "NyxPBuffer.h"
#include "NyxReducedTarget.h"
#include "NyxTextureManager.h"
#include "TzxTerrain.h"
#include "VskAircraft.h"
#include "VskConstants.h"
#include "VskSprayField.h"

namespace {

// 0 .. 1 inclusive from the C library's generator.
float rnd() { return static_cast<float>(random() & 0x7FFF) / 32767.0f; }

// The points' size from their texture coordinate; fixed-function
// fragments, the texture on the sprite's own coordinates.
char const* const point_vertex_shader =
    "#version 120\n"
    "void main() {\n"
    "    gl_Position = ftransform();\n"
    "    gl_FrontColor = gl_Color;\n"
    "    gl_PointSize = gl_MultiTexCoord0.x;\n"
    "}\n";

// The field over the frame: the corners come in normalised device
// coordinates; the depth is the nearest particle's, tested as the squares'
// would be.
char const* const field_vertex_shader =
    "#version 120\n"
    "void main() {\n"
    "    gl_Position = gl_Vertex;\n"
    "    gl_TexCoord[0] = gl_MultiTexCoord0;\n"
    "}\n";
char const* const field_fragment_shader =
    "#version 120\n"
    "uniform sampler2D light;\n"
    "uniform sampler2D depth;\n"
    "void main() {\n"
    "    gl_FragColor = texture2D(light, gl_TexCoord[0].st);\n"
    "    gl_FragDepth = texture2D(depth, gl_TexCoord[0].st).r;\n"
    "}\n";

// The state's alpha test.
constexpr float alpha_cut = 0.01f;

}  // namespace

VskParticleSystem::VskParticleSystem(NyxScene* scene) : NyxRenderNode(scene) {
    name_ = "Water spray";
    // Hidden by opaque geometry, not by one another.
    state_ = new NyxState;
    state_->enable(GL_BLEND);
    state_->enable(GL_DEPTH_TEST);
    state_->disable(GL_LIGHTING);
    state_->disable(GL_FOG);
    state_->addAttribute(new NyxDepthMask(false));
    state_->enableTexture(GL_TEXTURE_2D, 0);
    // Asked for once only: if there is no texture at this moment, the state stays without one.
    if (VskParticleTexture* tex = VskParticleTexture::getWaterTex()) state_->setTexture(tex, 0);
    state_->addAttribute(new NyxBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA));
    state_->addAttribute(new NyxAlphaFunc(GL_GREATER, alpha_cut));
}

VskParticleSystem::~VskParticleSystem() {
    // A program of an earlier context went with it.
    if (point_program_ != 0 && program_serial_ == Nyx::glContextSerial()) glDeleteProgram(point_program_);
    // The field's names have a serial of their own, since the two programs are made on separate
    // first uses and either may never have been asked for.
    if (field_serial_ == Nyx::glContextSerial()) {
        if (field_program_ != 0) glDeleteProgram(field_program_);
        if (field_textures_[0] != 0) glDeleteTextures(2, field_textures_);
    }
}

// Scatters n particles along the segment from p1 to p2. Nine random values go to each: the place
// on the segment, a size from 0.1 to 0.35, a shift of up to 0.1 either way on each axis, a change
// of up to 1 either way in each velocity component, and a lifetime from 0 to max_life_.
void VskParticleSystem::addParticles(int n, AmxPoint3d const& p1, AmxPoint3d const& p2, AmxVector3d const& v) {
    if (n <= 0) return;
    // Subtracted in double before anything becomes a float: near 6.4 million, about the earth's
    // radius in metres, floats are 0.5 apart, while offsets from a nearby origin keep their fine
    // detail.
    AmxVector3d const a = p1 - origin_, b = p2 - origin_;
    particles_.reserve(particles_.size() + static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        float r[9];
        for (float& x : r) x = rnd();
        double const t = r[0];
        Particle p;
        p.size = 0.1f + 0.25f * r[1];
        p.position = AmxPoint3f(static_cast<float>(a.x + t * (b.x - a.x) + 0.2 * r[2] - 0.1),
                                static_cast<float>(a.y + t * (b.y - a.y) + 0.2 * r[3] - 0.1),
                                static_cast<float>(a.z + t * (b.z - a.z) + 0.2 * r[4] - 0.1));
        p.velocity = AmxVector3f(static_cast<float>(v.x + 2.0 * r[5] - 1.0), static_cast<float>(v.y + 2.0 * r[6] - 1.0),
                                 static_cast<float>(v.z + 2.0 * r[7] - 1.0));
        p.lifetime = static_cast<float>(r[8] * max_life_);
        p.age = 0.0f;
        p.alpha = 1.0f;
        p.fall_speed = 0.0f;
        particles_.push_back(p);
    }
}

void VskParticleSystem::update(double dt) {
    // Everything falls towards the earth's centre; an origin not yet set
    // gives no direction rather than NaN positions.
    double const r = std::sqrt(origin_.x * origin_.x + origin_.y * origin_.y + origin_.z * origin_.z);
    AmxVector3f const down = r > 0.0
                                 ? AmxVector3f(static_cast<float>(-origin_.x / r), static_cast<float>(-origin_.y / r),
                                               static_cast<float>(-origin_.z / r))
                                 : AmxVector3f(0, 0, 0);
    float const fdt = static_cast<float>(dt);
    float const g = static_cast<float>(Vsk::gravity_accel);
    // One pass: age, drop the expired (the rest keep their order, oldest
    // first), then move, grow and fade the survivor where it now stands.
    Particle* const all = particles_.data();
    std::size_t const n = particles_.size();
    std::size_t kept = 0;
    // Survivors are copied down within the same array; kept never passes i, so no particle is
    // overwritten before it is read.
    for (std::size_t i = 0; i < n; ++i) {
        Particle p = all[i];
        p.age = static_cast<float>(p.age + dt);
        if (p.age > p.lifetime) continue;
        float const f = p.fall_speed;
        // A lifetime of 0 has no share of life left, not 0/0.
        float const k = p.lifetime > 0.0f ? 1.0f - std::min(p.age / p.lifetime, 1.0f) : 0.0f;
        // The move uses the fall speed from before this step. The thrown velocity counts by k, so
        // it dies out as life runs down while the fall goes on.
        p.position.x += (down.x * f + k * p.velocity.x) * fdt;
        p.position.y += (down.y * f + k * p.velocity.y) * fdt;
        p.position.z += (down.z * f + k * p.velocity.z) * fdt;
        p.size = static_cast<float>(p.size + dt * growth_);
        // Halfway through its life a particle has k = 0.5 and alpha 0.4 * 0.125 = 0.05. The alpha
        // of 1 set at birth lasts only until the first update.
        p.alpha = 0.4f * k * k * k;
        // The drag grows with the square of the speed, so the fall levels off at the square root
        // of 2g, where the two terms cancel.
        p.fall_speed = f + (g - 0.5f * f * f) * fdt;
        all[kept++] = p;
    }
    particles_.resize(kept);
}

// A fixed radius, not one fitted to the cloud, so the particles can move without the bounds being
// worked out again.
void VskParticleSystem::recalcBSphere() {
    bs_radius_ = 10000.0f;
    bsphere_dirty_ = false;
}

// Makes room for count particles in the square arrays and the point arrays alike, since fillSplit
// decides only later which form each one takes. A square's slot is 4 vertices (12 position, 16
// colour and 8 texture floats) and 6 indices. The arrays never shrink here.
void VskParticleSystem::growBuffers(std::size_t count) {
    std::size_t const had = texcoords_.size() / 8;
    if (count <= had) return;
    // Room for half as many again, so a growing cloud reallocates rarely.
    std::size_t const room = std::max(count, had + had / 2);
    positions_.resize(room * 12);
    // New colours start at 1 and the two write methods touch alpha alone, so the particles stay
    // white.
    colours_.resize(room * 16, 1.0f);
    texcoords_.resize(room * 8);
    indices_.resize(room * 6);
    point_positions_.resize(room * 3);
    point_colours_.resize(room * 4, 1.0f);
    point_sizes_.resize(room);
    for (std::size_t i = had; i < room; ++i) {
        // Corners (-s, -s), (s, -s), (-s, s), (s, s); two triangles that
        // share the diagonal from the second to the third.
        static constexpr float st[8] = {0, 0, 1, 0, 0, 1, 1, 1};
        std::copy(st, st + 8, texcoords_.begin() + static_cast<std::ptrdiff_t>(i * 8));
        // Slot 1 has vertices 4 to 7 and indices 4 5 6, 6 5 7. These do not depend on the
        // particle, so only new slots are filled in.
        auto const v = static_cast<GLuint>(i * 4);
        GLuint const tri[6] = {v, v + 1, v + 2, v + 2, v + 1, v + 3};
        std::copy(tri, tri + 6, indices_.begin() + static_cast<std::ptrdiff_t>(i * 6));
    }
}

// Builds the square in the node's own frame, so the model-view matrix still has to be applied when
// it is drawn and then turns it parallel to the screen. p.size is half the edge, not the whole of
// it.
void VskParticleSystem::writeCorners(Particle const& p, std::size_t slot, AmxTransform3f const& m) {
    // The camera's right and up axes in the node's frame: the rows of the
    // model-view rotation.
    float const rx = m(0, 0), ry = m(0, 1), rz = m(0, 2);
    float const ux = m(1, 0), uy = m(1, 1), uz = m(1, 2);
    float* pos = positions_.data() + slot * 12;
    float* col = colours_.data() + slot * 16;
    float const s = p.size, n = -s;
    float const cx[4] = {n, s, n, s}, cy[4] = {n, n, s, s};
    for (int c = 0; c < 4; ++c) {
        pos[0] = p.position.x + rx * cx[c] + ux * cy[c];
        pos[1] = p.position.y + ry * cx[c] + uy * cy[c];
        pos[2] = p.position.z + rz * cx[c] + uz * cy[c];
        col[3] = p.alpha;
        pos += 3;
        col += 4;
    }
}

// size_px is the whole edge in pixels of the surface the point is drawn to, unlike p.size, which
// is half an edge in the node's units.
void VskParticleSystem::writePoint(Particle const& p, std::size_t slot, float size_px) {
    float* pos = point_positions_.data() + slot * 3;
    pos[0] = p.position.x;
    pos[1] = p.position.y;
    pos[2] = p.position.z;
    point_colours_[slot * 4 + 3] = p.alpha;
    point_sizes_[slot] = size_px;
}

// Writes the visible particles as squares packed into slots from 0 up, in their stored order, and
// returns how many slots were filled.
std::size_t VskParticleSystem::fillBuffers(AmxTransform3f const& m) {
    growBuffers(particles_.size());
    std::size_t drawn = 0;
    for (Particle const& p : particles_) {
        // Below half a step of an 8-bit channel the particle changes no
        // pixel (the texture only lowers its opacity further): not sent.
        if (!(p.alpha >= invisible_alpha)) continue;
        writeCorners(p, drawn++, m);
    }
    return drawn;
}

// Projects the particles, chooses a division and fills the slots. Square slots and point slots are
// numbered apart, the big particles first in both: with 5 big ones of which 2 are points, big
// squares take square slots 0 to 2 and big points take point slots 0 and 1, and the rest start at
// square slot 3 and point slot 2. redraw works out the same ranges from the counts in Split, so
// the two must agree. A big particle bound for the field takes no slot.
VskParticleSystem::Split VskParticleSystem::fillSplit(AmxTransform3f const& m, float const* projection, int width,
                                                      int height, bool reducible, float max_point_px, bool field) {
    growBuffers(particles_.size());
    footprints_.resize(particles_.size());
    // Row r, column c of GL's column-major projection.
    auto P = [projection](int r, int c) { return projection[c * 4 + r]; };
    float const sx = 0.5f * static_cast<float>(width), sy = 0.5f * static_cast<float>(height);
    // Pixels each particle covers, kept for the choice of division.
    covered_.resize(particles_.size());
    double total = 0;
    std::size_t visible = 0;
    for (std::size_t i = 0; i < particles_.size(); ++i) {
        Particle const& p = particles_[i];
        Footprint& f = footprints_[i];
        // -1 marks a particle that is not sent at all. 0, set further down, marks one whose depth
        // puts it outside the view: it is still counted and written as a square, and GL clips it.
        f.half_px = -1.0f;
        // Written as a negation so that an alpha that is NaN is dropped as well.
        if (!(p.alpha >= invisible_alpha)) continue;
        float const x = p.position.x, y = p.position.y, z = p.position.z;
        float const ex = m(0, 0) * x + m(0, 1) * y + m(0, 2) * z + m(0, 3);
        float const ey = m(1, 0) * x + m(1, 1) * y + m(1, 2) * z + m(1, 3);
        float const ez = m(2, 0) * x + m(2, 1) * y + m(2, 2) * z + m(2, 3);
        // A square facing the camera lies at one depth: it is wholly in
        // front of the near plane, or clipped away whole.
        float const w = P(3, 0) * ex + P(3, 1) * ey + P(3, 2) * ez + P(3, 3);
        float const zc = P(2, 0) * ex + P(2, 1) * ey + P(2, 2) * ez + P(2, 3);
        f.half_px = 0.0f;
        f.inside = false;
        f.x0 = f.y0 = 1.0f;
        f.x1 = f.y1 = -1.0f;
        covered_[i] = 0.0f;
        ++visible;
        // Anything with w at or below zero, or NaN, leaves here, so the division below has a
        // positive divisor.
        if (!(w > 0.0f) || zc < -w || zc > w) continue;
        float const inv_w = 1.0f / w;
        float const cx = (P(0, 0) * ex + P(0, 1) * ey + P(0, 2) * ez + P(0, 3)) * inv_w;
        float const cy = (P(1, 0) * ex + P(1, 1) * ey + P(1, 2) * ez + P(1, 3)) * inv_w;
        // Half extents in normalised coordinates. With P(0, 0) = 1, size 0.5 and w = 10, hx is
        // 0.05; on a view 1000 pixels wide that is 25 pixels, an edge of 50.
        float const hx = std::abs(P(0, 0)) * p.size * inv_w, hy = std::abs(P(1, 1)) * p.size * inv_w;
        f.half_px = std::max(hx * sx, hy * sy);
        f.cx = cx;
        f.cy = cy;
        f.hx = hx;
        f.hy = hy;
        // Window depth as GL itself would map it, because the field has to be tested against the
        // frame's depth buffer. With a depth range of 0 to 1, zc = 0 gives 0.5.
        f.depth = depth_range_[0] + (depth_range_[1] - depth_range_[0]) * (0.5f * zc * inv_w + 0.5f);
        // GL drops a point whole once its centre leaves the view, where a square is cut at the
        // border, so only a particle wholly inside may become a point.
        f.inside = cx - hx > -1.0f && cx + hx < 1.0f && cy - hy > -1.0f && cy + hy < 1.0f;
        f.x0 = std::max(cx - hx, -1.0f);
        f.x1 = std::min(cx + hx, 1.0f);
        f.y0 = std::max(cy - hy, -1.0f);
        f.y1 = std::min(cy + hy, 1.0f);
        // Only the part within the view costs pixels; a particle beside the view ends up with an
        // empty span and counts as 0.
        covered_[i] = f.x1 > f.x0 && f.y1 > f.y0 ? ((f.x1 - f.x0) * sx) * ((f.y1 - f.y0) * sy) : 0.0f;
        total += covered_[i];
    }
    Split split;
    split.rest = visible;
    // With a budget of 100 and a total of 400: if 360 of it is big at division 2, the cost is 40 +
    // 360 / 4 = 130, too much; if 320 is big at division 4, it is 80 + 320 / 16 = 100, and 4 is
    // taken. The threshold rises with the division, so a big particle's half size is still at
    // least reduced_from_ in the small target's pixels.
    if (reducible && total > fill_budget_) {
        // The least division that brings the cost within the budget, else
        // the greatest. The young, small particles stay at full size.
        // What each of 2, 4 and 8 would send to the target, in one pass.
        double big[3] = {0, 0, 0};
        std::size_t n[3] = {0, 0, 0};
        for (std::size_t i = 0; i < particles_.size(); ++i) {
            // A skipped particle may have a covered_ value left from an earlier call, but its half
            // size of -1 stays under the thresholds as long as reduced_from_ is not negative.
            float const half = footprints_[i].half_px;
            for (int k = 0; k < 3; ++k)
                if (half >= reduced_from_ * static_cast<float>(2 << k)) {
                    big[k] += covered_[i];
                    ++n[k];
                }
        }
        for (int k = 0; k < 3; ++k) {
            int const d = 2 << k;
            split.division = d;
            split.big = n[k];
            if ((total - big[k]) + big[k] / (d * d) <= fill_budget_) break;
        }
        // With no particle big enough at the division reached, everything is drawn at full size.
        if (split.big == 0) split.division = 1;
        split.rest = visible - split.big;
    }
    // Oldest first within each part: the big ones are the old ones, so
    // the young drawn over them keep nearly the order of age.
    float const from_px = reduced_from_ * static_cast<float>(split.division);
    auto isBig = [&](Footprint const& f) { return split.division > 1 && f.half_px >= from_px; };
    // A point's edge in pixels of the target it goes to; 0 for a square.
    // Within GL's largest point at full size too, where the big ones go
    // when the small target cannot be had.
    auto pointPx = [&](Footprint const& f, bool big) {
        // A half size of 20 at division 4 is an edge of 40 pixels at full size and 10 in the
        // target. Below one pixel a square is used, and a max_point_px of 0 rules points out
        // altogether.
        float const full = 2.0f * f.half_px;
        float const px = full / (big ? static_cast<float>(split.division) : 1.0f);
        return f.inside && px >= 1.0f && full <= max_point_px ? px : 0.0f;
    };
    split.field = field && split.division > 1;
    // Points are counted before anything is written, because the rest's first slots lie just
    // behind those of the big ones.
    for (std::size_t i = 0; i < particles_.size(); ++i) {
        Footprint const& f = footprints_[i];
        if (f.half_px < 0.0f) continue;
        bool const big = isBig(f);
        if (big && split.field) continue;
        if (pointPx(f, big) > 0.0f) ++(big ? split.big_points : split.rest_points);
    }
    // The field's grid is the small target's.
    int const d = split.division;
    // Rounded up so that the grid covers the last odd pixels: a width of 1001 at division 4 gives
    // 251. drawField repeats this sum, and the splats fit its grid only while the two agree.
    float const gw = static_cast<float>(std::max(1, (width + d - 1) / d));
    float const gh = static_cast<float>(std::max(1, (height + d - 1) / d));
    splats_.clear();
    std::size_t big_squares = 0, rest_squares = split.big - split.big_points;
    std::size_t big_points = 0, rest_points = split.big_points;
    for (std::size_t i = 0; i < particles_.size(); ++i) {
        Footprint const& f = footprints_[i];
        if (f.half_px < 0.0f) continue;
        bool const big = isBig(f);
        float const px = pointPx(f, big);
        if (big) {
            // The extent is gathered from the clipped edges, so it stays within the view; both
            // ways of compositing the big particles can be limited to it.
            split.rect[0] = std::min(split.rect[0], f.x0);
            split.rect[1] = std::min(split.rect[1], f.y0);
            split.rect[2] = std::max(split.rect[2], f.x1);
            split.rect[3] = std::max(split.rect[3], f.y1);
            if (split.field) {
                // From the range -1 to 1 into cells: on a grid 250 wide, cx = 0 becomes 125 and hx
                // = 0.05 becomes 6.25.
                splats_.push_back({(f.cx + 1.0f) * 0.5f * gw, (f.cy + 1.0f) * 0.5f * gh, f.hx * 0.5f * gw,
                                   f.hy * 0.5f * gh, particles_[i].alpha, f.depth});
                continue;
            }
        }
        if (px > 0.0f)
            writePoint(particles_[i], big ? big_points++ : rest_points++, px);
        else
            writeCorners(particles_[i], big ? big_squares++ : rest_squares++, m);
    }
    return split;
}

// Tried once per context: the serial is noted before the attempt, so after a failure later calls
// return 0 without another compile or warning.
unsigned VskParticleSystem::pointProgram() {
    if (program_serial_ == Nyx::glContextSerial()) return point_program_;
    program_serial_ = Nyx::glContextSerial();
    point_program_ = 0;
    max_point_px_ = 0.0f;
    if (!NyxGL::hasShaderObjects()) return 0;
    GLuint const shader = glCreateShader(GL_VERTEX_SHADER);
    glShaderSource(shader, 1, &point_vertex_shader, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    GLuint program = ok ? glCreateProgram() : 0;
    if (program) {
        glAttachShader(program, shader);
        glLinkProgram(program);
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        if (!ok) {
            glDeleteProgram(program);
            program = 0;
        }
    }
    // Only the handle is given up: a shader attached to a program lives on until that program is
    // deleted.
    glDeleteShader(shader);
    if (!program) {
        Kbx::logWarning() << "Water spray: no point program, the particles go as squares" << Kbx::endl;
        return 0;
    }
    GLfloat aliased[2] = {0, 0}, sizes[2] = {0, 0};
    glGetFloatv(GL_ALIASED_POINT_SIZE_RANGE, aliased);
    glGetFloatv(GL_POINT_SIZE_RANGE, sizes);
    // The smaller of the two upper limits, so that an accepted size fits whether points are
    // smoothed or not.
    max_point_px_ = std::min(aliased[1], sizes[1]);
    point_program_ = program;
    return program;
}

// For first = 2 and count = 3 this draws vertices 8 to 19 with 18 indices, starting at index 12. A
// count of 0 has to return early: with first = 0 the last vertex would wrap round below zero.
void VskParticleSystem::drawSlots(std::size_t first, std::size_t count) const {
    if (count == 0) return;
    glDrawRangeElements(GL_TRIANGLES, static_cast<GLuint>(first * 4), static_cast<GLuint>((first + count) * 4 - 1),
                        static_cast<GLsizei>(count * 6), GL_UNSIGNED_INT, indices_.data() + first * 6);
}

// Expects the client arrays to be enabled, as redraw does, and points them back at the square
// arrays when done, because a later drawSlots reads whatever pointers are current. Without a point
// program it draws nothing.
void VskParticleSystem::drawPoints(std::size_t first, std::size_t count) {
    if (count == 0 || point_program_ == 0) return;
    GLint program = 0, origin = GL_UPPER_LEFT;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_POINT_SPRITE_COORD_ORIGIN, &origin);
    glUseProgram(point_program_);
    glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
    glEnable(GL_POINT_SPRITE);
    glTexEnvi(GL_POINT_SPRITE, GL_COORD_REPLACE, GL_TRUE);
    // The squares' texture runs up the screen.
    glPointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, GL_LOWER_LEFT);
    glVertexPointer(3, GL_FLOAT, 0, point_positions_.data());
    glColorPointer(4, GL_FLOAT, 0, point_colours_.data());
    // The single texture coordinate only carries the size to the vertex program; for the texture
    // look-up the sprite's own coordinates take its place.
    glTexCoordPointer(1, GL_FLOAT, 0, point_sizes_.data());
    glDrawArrays(GL_POINTS, static_cast<GLint>(first), static_cast<GLsizei>(count));
    glPointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, origin);
    glTexEnvi(GL_POINT_SPRITE, GL_COORD_REPLACE, GL_FALSE);
    glDisable(GL_POINT_SPRITE);
    glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
    glUseProgram(static_cast<GLuint>(program));
    glVertexPointer(3, GL_FLOAT, 0, positions_.data());
    glTexCoordPointer(2, GL_FLOAT, 0, texcoords_.data());
    glColorPointer(4, GL_FLOAT, 0, colours_.data());
}

// Squares go before points, so the order of age holds within each form but not between the two.
void VskParticleSystem::drawPart(std::size_t first_square, std::size_t squares, std::size_t first_point,
                                 std::size_t points) {
    drawSlots(first_square, squares);
    drawPoints(first_point, points);
}

// Draws the big slots into the small target, which is made on first use. On false no particle has
// been drawn, and redraw sends the same slots at full size.
bool VskParticleSystem::drawReduced(Split const& split) {
    if (!target_) target_ = std::make_unique<NyxReducedTarget>("Water spray");
    if (!target_->begin(split.division, GL_SRC_ALPHA)) return false;
    drawPart(0, split.big - split.big_points, 0, split.big_points);
    target_->end(split.rect);
    return true;
}

// One attempt per context, as in pointProgram. The texture names are zeroed without being deleted,
// since they belong to the earlier context, and that makes drawField create new ones.
unsigned VskParticleSystem::fieldProgram() {
    if (field_serial_ == Nyx::glContextSerial()) return field_program_;
    field_serial_ = Nyx::glContextSerial();
    field_program_ = 0;
    field_textures_[0] = field_textures_[1] = 0;
    field_w_ = field_h_ = 0;
    // The grid's sides can be any number, not just powers of two, and its depths go up as a single
    // float channel. Where one of these is not supported, the big particles are left to the small
    // target.
    if (!NyxGL::hasShaderObjects() || !NyxGL::hasNPOTTexture() || !NyxGL::isExtensionSupported("GL_ARB_texture_rg"))
        return 0;
    GLuint const shaders[2] = {glCreateShader(GL_VERTEX_SHADER), glCreateShader(GL_FRAGMENT_SHADER)};
    char const* const sources[2] = {field_vertex_shader, field_fragment_shader};
    GLuint program = glCreateProgram();
    GLint ok = 1;
    for (int i = 0; i < 2; ++i) {
        GLint compiled = 0;
        glShaderSource(shaders[i], 1, &sources[i], nullptr);
        glCompileShader(shaders[i]);
        glGetShaderiv(shaders[i], GL_COMPILE_STATUS, &compiled);
        ok = ok && compiled;
        glAttachShader(program, shaders[i]);
    }
    if (ok) {
        glLinkProgram(program);
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
    }
    for (GLuint shader : shaders) glDeleteShader(shader);
    if (!ok) {
        glDeleteProgram(program);
        Kbx::logWarning() << "Water spray: no field program, the big particles go through the small target"
                          << Kbx::endl;
        return 0;
    }
    // glUniform1i writes to the program in use, so this one is made current for a moment. The
    // units are those drawField binds: light on 0, depth on 1.
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "light"), 0);
    glUniform1i(glGetUniformLocation(program, "depth"), 1);
    glUseProgram(static_cast<GLuint>(current));
    field_program_ = program;
    return program;
}

namespace {

// A cell edge in normalised device coordinates, as the composite's square
// has it, so that spans and square meet the same pixels.
float cellEdge(int cell, int n) { return static_cast<float>(cell) / static_cast<float>(n); }

}  // namespace

void VskParticleSystem::drawCovered(std::vector<VskSprayField::Cells> const& cells, int w, int h) {
    last_composite_cells_ = 0;
    if (cells.empty()) return;
    // Immediate mode: the caller's vertex arrays and buffers stay bound.
    glBegin(GL_QUADS);
    for (VskSprayField::Cells const& c : cells) {
        float const s0 = cellEdge(c.i0, w), s1 = cellEdge(c.i1 + 1, w);
        float const t0 = cellEdge(c.j0, h), t1 = cellEdge(c.j1 + 1, h);
        NyxReducedTarget::cellQuad(s0, t0, s1, t1);
        last_composite_cells_ += static_cast<std::size_t>(c.i1 - c.i0 + 1) * static_cast<std::size_t>(c.j1 - c.j0 + 1);
    }
    glEnd();
}

// Lays the splats into the grid, uploads its light and depth, and blends them over the frame in
// one pass. It needs the splats_ of this frame's fillSplit and a working field program;
// split.field is set only when redraw has found one. Bindings, program, blend factors and alpha
// test are put back afterwards, the active unit last.
void VskParticleSystem::drawField(Split const& split, int width, int height) {
    int const d = split.division;
    int const w = std::max(1, (width + d - 1) / d), h = std::max(1, (height + d - 1) / d);
    // The alpha test the squares would meet.
    field_.reset(w, h, VskParticleTexture::waterTexels());
    field_.add(splats_, alpha_cut);
    field_.spreadDepth();
    field_.pixels(field_pixels_);

    GLint active = GL_TEXTURE0, bound[2] = {0, 0}, program = 0, blend[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    GLenum const blend_names[4] = {GL_BLEND_SRC_RGB, GL_BLEND_DST_RGB, GL_BLEND_SRC_ALPHA, GL_BLEND_DST_ALPHA};
    for (int i = 0; i < 4; ++i) glGetIntegerv(blend_names[i], &blend[i]);
    // Storage is made on first use and whenever the grid changes size; otherwise the pixels are
    // replaced in the textures already there.
    bool const fresh = field_textures_[0] == 0 || w != field_w_ || h != field_h_;
    if (field_textures_[0] == 0) glGenTextures(2, field_textures_);
    for (int unit = 1; unit >= 0; --unit) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound[unit]);
        glBindTexture(GL_TEXTURE_2D, field_textures_[unit]);
        if (fresh) {
            // Light filtered across cells; depth as it lies.
            GLint const filter = unit == 0 ? GL_LINEAR : GL_NEAREST;
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
        GLint alignment = 4;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        if (unit == 0) {
            if (fresh)
                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, field_pixels_.data());
            else
                glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, field_pixels_.data());
        } else {
            GLint length = 0;
            glGetIntegerv(GL_UNPACK_ROW_LENGTH, &length);
            // Tells GL how far apart the rows of the depth array lie, as only the first w floats
            // of each are taken.
            glPixelStorei(GL_UNPACK_ROW_LENGTH, field_.stride());
            if (fresh)
                glTexImage2D(GL_TEXTURE_2D, 0, GL_R32F, w, h, 0, GL_RED, GL_FLOAT, field_.depths());
            else
                glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RED, GL_FLOAT, field_.depths());
            glPixelStorei(GL_UNPACK_ROW_LENGTH, length);
        }
        glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    }
    field_w_ = w;
    field_h_ = h;

    // frame = frame * let-through + light over the particles' extent. The
    // depth test and mask are the spray's own.
    bool const alpha_test = glIsEnabled(GL_ALPHA_TEST);
    // Nearly opaque cells let little through: no alpha test on that.
    if (alpha_test) glDisable(GL_ALPHA_TEST);
    glUseProgram(field_program_);
    // The light is added as it stands, while the frame is scaled by the texture's alpha: a frame
    // value of 0.4 with 0.75 let through and light of 0.2 gives 0.3 + 0.2 = 0.5. The last two
    // factors leave the frame's own alpha as it was.
    glBlendFuncSeparate(GL_ONE, GL_SRC_ALPHA, GL_ZERO, GL_ONE);
    // The program takes the corners as they come.
    if (field_spans_) {
        // With spans on, only the cells that coverage reports are drawn; otherwise the cells come
        // from the whole rectangle round the big particles.
        field_.coverage(cells_);
        drawCovered(cells_, w, h);
    } else {
        last_composite_cells_ = NyxReducedTarget::drawCells(split.rect, w, h);
    }
    glUseProgram(static_cast<GLuint>(program));
    glBlendFuncSeparate(static_cast<GLenum>(blend[0]), static_cast<GLenum>(blend[1]), static_cast<GLenum>(blend[2]),
                        static_cast<GLenum>(blend[3]));
    if (alpha_test) glEnable(GL_ALPHA_TEST);
    for (int unit = 1; unit >= 0; --unit) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound[unit]));
    }
    glActiveTexture(static_cast<GLenum>(active));
}

// Draws the big, mostly older particles first, by the field, the small target or at full size, and
// then the rest over them. The last_ counters are cleared ahead of the early returns, so they
// never show an earlier frame's figures.
void VskParticleSystem::redraw(NyxCamera const&, AmxTransform3f const& m) {
    last_division_ = 1;
    last_reduced_ = 0;
    last_points_ = 0;
    last_field_ = false;
    last_composite_cells_ = 0;
    if (particles_.empty()) return;
    // What is drawn so far goes to the renderer: a software renderer
    // rasterises it on its threads while the particles are sorted out and
    // the field is laid here.
    NyxFlushPace::tick();
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLfloat projection[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetFloatv(GL_DEPTH_RANGE, depth_range_);
    bool const field = use_field_ && fieldProgram() != 0;
    // Until the target has been made, only the general support for frame buffers can be asked
    // about; after that its own answer counts.
    bool const reducible = field || (target_ ? target_->usable() : NyxGL::hasFBO());
    float const max_point_px = use_points_ && pointProgram() != 0 ? max_point_px_ : 0.0f;
    Split const split = fillSplit(m, projection, viewport[2], viewport[3], reducible, max_point_px, field);
    if (split.big + split.rest == 0) return;
    last_points_ = split.big_points + split.rest_points;
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, positions_.data());
    glTexCoordPointer(2, GL_FLOAT, 0, texcoords_.data());
    glColorPointer(4, GL_FLOAT, 0, colours_.data());
    if (split.big > 0 && split.field) {
        drawField(split, viewport[2], viewport[3]);
        last_division_ = split.division;
        last_reduced_ = split.big;
        last_field_ = true;
    } else if (split.big > 0) {
        if (drawReduced(split)) {
            last_division_ = split.division;
            last_reduced_ = split.big;
        } else {
            // At full size after all: the points were sized for the target.
            for (std::size_t i = 0; i < split.big_points; ++i) point_sizes_[i] *= static_cast<float>(split.division);
            drawPart(0, split.big - split.big_points, 0, split.big_points);
        }
    }
    // The rest lies behind the big slots. When the field is used big_points is 0, so the squares
    // start at slot split.big and the slots before it go undrawn.
    drawPart(split.big - split.big_points, split.rest - split.rest_points, split.big_points, split.rest_points);
    glPopClientAttrib();
}

VskParticleTexture::VskParticleTexture(NyxTextureManager* manager) : NyxTexture2D(manager, NyxImage::UNDEF) {
    wrap_s_ = wrap_t_ = GL_CLAMP;
    min_filter_ = mag_filter_ = GL_LINEAR;
}

VskParticleTexture::~VskParticleTexture() = default;

// d is the squared distance from the centre, so halfway to the edge it is 0.25, not 0.5. Outside
// the circle the result is 0, which leaves the picture's corners clear.
int VskParticleTexture::wyvill(double d) {
    if (d > 1.0) return 0;
    return static_cast<int>(255.0 * VskSprayField::falloff(d));
}

namespace {

// Every pixel from its d: 0 at the centre, 1 on the inscribed circle.
template <class Pixel>
std::vector<std::uint8_t> generate(int w, int h, Pixel pixel) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    std::uint8_t* px = out.data();
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) {
            // Both axes run from -1 to 1 with the end pixels on the border: w = 5 gives -1, -0.5,
            // 0, 0.5 and 1. Width and height must be at least 2, as the divisor would be 0
            // otherwise.
            double const y = 2.0 * i / (h - 1) - 1.0, x = 2.0 * j / (w - 1) - 1.0;
            int rgb = 0, a = 0;
            pixel(x * x + y * y, rgb, a);
            px[0] = px[1] = px[2] = static_cast<std::uint8_t>(rgb & 0xFF);
            px[3] = static_cast<std::uint8_t>(a & 0xFF);
            px += 4;
        }
    return out;
}

}  // namespace

std::vector<std::uint8_t> VskParticleTexture::wyvillPixels(int w, int h) {
    return generate(w, h, [](double d, int& rgb, int& a) { rgb = a = wyvill(d); });
}

// There is no cut at the circle here: with k = 2, a pixel where d is 1 gets 34 and a corner, where
// d is 2, still gets 4.
std::vector<std::uint8_t> VskParticleTexture::gaussPixels(float k, int w, int h) {
    return generate(w, h, [k](double d, int& rgb, int& a) { rgb = a = static_cast<int>(255.0 * std::exp(-k * d)); });
}

// White throughout with the shape in alpha alone, so filtering between neighbouring pixels does
// not darken the rim.
std::vector<std::uint8_t> VskParticleTexture::waterPixels(int w, int h) {
    return generate(w, h, [](double d, int& rgb, int& a) {
        rgb = 255;
        a = wyvill(d);
    });
}

void VskParticleTexture::upload(std::vector<std::uint8_t> const& pixels, int w, int h) {
    format_ = NyxImage::RGBA_32;
    // Drops the previous picture from the card, uploads and pins this one.
    setImage(NyxImage(std::vector<unsigned char>(pixels.begin(), pixels.end()), w, h, NyxImage::RGBA_32), 0);
}

void VskParticleTexture::genWyvillTex(int w, int h) { upload(wyvillPixels(w, h), w, h); }
void VskParticleTexture::genGaussTex(float k, int w, int h) { upload(gaussPixels(k, w, h), w, h); }
void VskParticleTexture::genWaterTex(int w, int h) { upload(waterPixels(w, h), w, h); }

void VskParticleTexture::initialize(NyxTextureManager* manager, int w, int h) {
    // A system built earlier is not told of the new texture; its state keeps what the constructor
    // fetched.
    water_tex_ = new VskParticleTexture(manager);
    water_tex_->genWaterTex(w, h);
    water_texels_ = w;
}

void VskParticleTexture::cleanup() { water_tex_ = nullptr; }

// The node starts hidden, and update shows it once there are particles.
VskParticleVisual::VskParticleVisual(NyxScene* scene, VskAircraft const& aircraft)
    : transform_(new NyxTransform(scene)), system_(new VskParticleSystem(scene)), aircraft_(aircraft) {
    transform_->name_ = "Water spray place";
    transform_->addChild(system_.get());
    transform_->hidden_ = true;
}

// Takes the node out of its parents, front first, until none is left; the loop relies on
// deleteChild removing that parent from the list.
VskParticleVisual::~VskParticleVisual() {
    while (!transform_->getParents().empty()) transform_->getParents().front()->deleteChild(transform_.get());
}

// The origin moves only while the cloud is empty: live particles are stored relative to it and
// would all jump with it.
void VskParticleVisual::addParticles(int count, AmxPoint3d const& from, AmxPoint3d const& to,
                                     AmxVector3d const& velocity) {
    if (count <= 0) return;
    // A fresh cloud starts at the aircraft, so offsets stay small.
    if (system_->particles_.empty())
        system_->origin_ = AmxPoint3d(aircraft_.pos_ecef_.x, aircraft_.pos_ecef_.y, aircraft_.pos_ecef_.z);
    system_->addParticles(count, from, to, velocity);
}

// The node's place is the cloud's origin seen from the terrain's current one, subtracted in double
// so that the large coordinates cancel before the cast. If the last particles expire in this call,
// the node stays shown until the next one, and redraw returns early on the empty list.
void VskParticleVisual::update(double dt, VskAircraft const&) {
    if (system_->particles_.empty()) {
        transform_->hidden_ = true;
        return;
    }
    transform_->hidden_ = false;
    AmxTransform3f place;
    place.setTranslate(static_cast<float>(system_->origin_.x - TzxTerrain::curr_origin_.x),
                       static_cast<float>(system_->origin_.y - TzxTerrain::curr_origin_.y),
                       static_cast<float>(system_->origin_.z - TzxTerrain::curr_origin_.z));
    transform_->setTransMatrix(place);
    system_->update(dt);
}
