/*
 * Simulates a cloud of water droplets and draws it as camera-facing textured quads.
 * VskParticleVisual anchors an empty cloud at the aircraft, adds particles to it, and on each
 * update places the cloud relative to the terrain origin and steps it. VskParticleSystem keeps
 * particles as float offsets from that anchor, ages and moves them, and at redraw packs the
 * visible ones into client arrays for one draw call. VskParticleTexture computes the soft round
 * droplet picture; its shared water texture must be initialized before a system is constructed,
 * because the constructor picks it up.
 */
#include "VskParticleSystem.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "NyxAlphaFunc.h"
#include "NyxBlendFunc.h"
#include "NyxDepthMask.h"
#include "NyxGroup.h"
#include "NyxImage.h"
#include "NyxPBuffer.h"
#include "NyxTextureManager.h"
#include "TzxTerrain.h"
#include "VskAircraft.h"
#include "VskConstants.h"

namespace {

// 0 .. 1 inclusive from the C library's generator.
float rnd() { return static_cast<float>(random() & 0x7FFF) / 32767.0f; }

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
    if (VskParticleTexture* tex = VskParticleTexture::getWaterTex()) state_->setTexture(tex, 0);
    state_->addAttribute(new NyxBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA));
    state_->addAttribute(new NyxAlphaFunc(GL_GREATER, 0.01f));
}

// Scatters n particles at random along the line from p1 to p2, which are earth-centred like
// origin_. origin_ must be set beforehand and stay put while particles live, since their positions
// are stored relative to it.
void VskParticleSystem::addParticles(int n, AmxPoint3d const& p1, AmxPoint3d const& p2, AmxVector3d const& v) {
    if (n <= 0) return;
    AmxVector3d const a = p1 - origin_, b = p2 - origin_;
    particles_.reserve(particles_.size() + static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        float r[9];
        for (float& x : r) x = rnd();
        double const t = r[0];
        Particle p;
        // Sizes start between 0.1 and 0.35. Below, each position coordinate is jittered by up to
        // 0.1 and each velocity component by up to 1 either way.
        p.size = 0.1f + 0.25f * r[1];
        p.position = AmxPoint3f(static_cast<float>(a.x + t * (b.x - a.x) + 0.2 * r[2] - 0.1),
                                static_cast<float>(a.y + t * (b.y - a.y) + 0.2 * r[3] - 0.1),
                                static_cast<float>(a.z + t * (b.z - a.z) + 0.2 * r[4] - 0.1));
        p.velocity = AmxVector3f(static_cast<float>(v.x + 2.0 * r[5] - 1.0), static_cast<float>(v.y + 2.0 * r[6] - 1.0),
                                 static_cast<float>(v.z + 2.0 * r[7] - 1.0));
        // Lifetimes spread evenly from 0 to max_life_, so a burst thins out gradually instead of
        // vanishing at once.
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
    // Survivors are packed towards the front of the same array. kept never exceeds i, so a write
    // cannot overwrite a particle not yet read.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
        Particle p = all[i];
        p.age = static_cast<float>(p.age + dt);
        if (p.age > p.lifetime) continue;
        float const f = p.fall_speed;
        // A lifetime of 0 has no share of life left, not 0/0.
        float const k = p.lifetime > 0.0f ? 1.0f - std::min(p.age / p.lifetime, 1.0f) : 0.0f;
        // Initial velocity loses its hold linearly as life runs out, while falling builds up
        // separately in fall_speed. The step uses the fall speed from before this update.
        p.position.x += (down.x * f + k * p.velocity.x) * fdt;
        p.position.y += (down.y * f + k * p.velocity.y) * fdt;
        p.position.z += (down.z * f + k * p.velocity.z) * fdt;
        p.size = static_cast<float>(p.size + dt * growth_);
        // Opacity falls with the cube of the remaining life: near 0.4 when fresh, 0.05 at half
        // life, 0 at the end.
        p.alpha = 0.4f * k * k * k;
        // Drag grows with the square of the speed, so falling levels off where 0.5 f² equals g,
        // about 4.4 m/s for g of 9.81.
        p.fall_speed = f + (g - 0.5f * f * f) * fdt;
        all[kept++] = p;
    }
    particles_.resize(kept);
}

void VskParticleSystem::recalcBSphere() {
    // A fixed radius spares recomputing the bounds as particles move.
    bs_radius_ = 10000.0f;
    bsphere_dirty_ = false;
}

void VskParticleSystem::growBuffers(std::size_t count) {
    // The buffers grow together, so the texture coordinates, at 8 floats per quad, tell how many
    // quads there is room for. With room for 100, a request for 101 yields 150 and one for 400
    // yields 400.
    std::size_t const had = texcoords_.size() / 8;
    if (count <= had) return;
    // Room for half as many again, so a growing cloud reallocates rarely.
    std::size_t const room = std::max(count, had + had / 2);
    positions_.resize(room * 12);
    // New colours are filled with 1, which sets red, green and blue for good; fillBuffers writes
    // only the alpha.
    colours_.resize(room * 16, 1.0f);
    texcoords_.resize(room * 8);
    indices_.resize(room * 6);
    // Texture coordinates and indices depend on the slot and not on the particle, so only the new
    // slots need filling. Slot 2 owns vertices 8 to 11 and gets indices 8, 9, 10, 10, 9, 11.
    for (std::size_t i = had; i < room; ++i) {
        // Corners (-s, -s), (s, -s), (-s, s), (s, s); two triangles that
        // share the diagonal from the second to the third.
        static constexpr float st[8] = {0, 0, 1, 0, 0, 1, 1, 1};
        std::copy(st, st + 8, texcoords_.begin() + static_cast<std::ptrdiff_t>(i * 8));
        auto const v = static_cast<GLuint>(i * 4);
        GLuint const tri[6] = {v, v + 1, v + 2, v + 2, v + 1, v + 3};
        std::copy(tri, tri + 6, indices_.begin() + static_cast<std::ptrdiff_t>(i * 6));
    }
}

// Writes the visible particles as quads without gaps from the start of the buffers and returns
// their number. Slots beyond it may hold stale data and must not be drawn.
std::size_t VskParticleSystem::fillBuffers(AmxTransform3f const& m) {
    growBuffers(particles_.size());
    // The camera's right and up axes in the node's frame: the rows of the
    // model-view rotation.
    float const rx = m(0, 0), ry = m(0, 1), rz = m(0, 2);
    float const ux = m(1, 0), uy = m(1, 1), uz = m(1, 2);
    float* pos = positions_.data();
    float* col = colours_.data();
    std::size_t drawn = 0;
    for (Particle const& p : particles_) {
        // Below half a step of an 8-bit channel the particle changes no
        // pixel (the texture only lowers its opacity further): not sent.
        if (!(p.alpha >= invisible_alpha)) continue;
        // size is half the quad's edge: a particle of size 0.1 is drawn 0.2 wide.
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
        ++drawn;
    }
    return drawn;
}

void VskParticleSystem::redraw(NyxCamera const&, AmxTransform3f const& m) {
    if (particles_.empty()) return;
    std::size_t const drawn = fillBuffers(m);
    // Besides saving a draw, this keeps the highest vertex number below, drawn * 4 - 1, from
    // wrapping around at zero.
    if (drawn == 0) return;
    // All particles in one draw, oldest first.
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    // The draw supplies no normals; an array left enabled by earlier drawing would be read through
    // a pointer that does not belong to this cloud.
    glDisableClientState(GL_NORMAL_ARRAY);
    // GL reads these vectors directly during the draw, so they must not be resized between here
    // and the draw call.
    glVertexPointer(3, GL_FLOAT, 0, positions_.data());
    glTexCoordPointer(2, GL_FLOAT, 0, texcoords_.data());
    glColorPointer(4, GL_FLOAT, 0, colours_.data());
    // Three quads use vertices 0 to 11 and 18 indices.
    glDrawRangeElements(GL_TRIANGLES, 0, static_cast<GLuint>(drawn * 4 - 1), static_cast<GLsizei>(drawn * 6),
                        GL_UNSIGNED_INT, indices_.data());
    glPopClientAttrib();
}

VskParticleTexture::VskParticleTexture(NyxTextureManager* manager) : NyxTexture2D(manager, NyxImage::UNDEF) {
    wrap_s_ = wrap_t_ = GL_CLAMP;
    min_filter_ = mag_filter_ = GL_LINEAR;
}

VskParticleTexture::~VskParticleTexture() = default;

// Smooth falloff over d, the squared distance from the centre: 255 at d 0 and 0 at d 1. At half
// the radius d is 0.25 and the polynomial gives one half, truncated to 127. Values past 1 are cut
// off, as the polynomial would go negative.
int VskParticleTexture::wyvill(double d) {
    if (d > 1.0) return 0;
    double const w = 1.0 - 2.4444444444444446 * d + 1.8888888888888888 * d * d - 0.4444444444444444 * d * d * d;
    return static_cast<int>(255.0 * w);
}

namespace {

// Every pixel from its d: 0 at the centre, 1 on the inscribed circle.
template <class Pixel>
std::vector<std::uint8_t> generate(int w, int h, Pixel pixel) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    std::uint8_t* px = out.data();
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) {
            // Maps the first and last pixel to exactly -1 and 1, so both w and h must be at least
            // 2. A width of 5 gives -1, -0.5, 0, 0.5, 1.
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

std::vector<std::uint8_t> VskParticleTexture::gaussPixels(float k, int w, int h) {
    // Unlike the wyvill curve this does not reach 0 at the circle: with k 3 the value at d 1 is
    // still 12.
    return generate(w, h, [k](double d, int& rgb, int& a) { rgb = a = static_cast<int>(255.0 * std::exp(-k * d)); });
}

std::vector<std::uint8_t> VskParticleTexture::waterPixels(int w, int h) {
    return generate(w, h, [](double d, int& rgb, int& a) {
        // Colour stays white right to the edge and only alpha falls off, so blending does not
        // darken the droplet's rim.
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
    water_tex_ = new VskParticleTexture(manager);
    water_tex_->genWaterTex(w, h);
}

void VskParticleTexture::cleanup() { water_tex_ = nullptr; }

VskParticleVisual::VskParticleVisual(NyxScene* scene, VskAircraft const& aircraft)
    : transform_(new NyxTransform(scene)), system_(new VskParticleSystem(scene)), aircraft_(aircraft) {
    transform_->name_ = "Water spray place";
    transform_->addChild(system_.get());
    transform_->hidden_ = true;
}

VskParticleVisual::~VskParticleVisual() {
    while (!transform_->getParents().empty()) transform_->getParents().front()->deleteChild(transform_.get());
}

// The anchor moves only while the cloud is empty; shifting it under live particles would make them
// all jump.
void VskParticleVisual::addParticles(int count, AmxPoint3d const& from, AmxPoint3d const& to,
                                     AmxVector3d const& velocity) {
    if (count <= 0) return;
    // A fresh cloud starts at the aircraft, so offsets stay small.
    if (system_->particles_.empty())
        system_->origin_ = AmxPoint3d(aircraft_.pos_ecef_.x, aircraft_.pos_ecef_.y, aircraft_.pos_ecef_.z);
    system_->addParticles(count, from, to, velocity);
}

void VskParticleVisual::update(double dt, VskAircraft const&) {
    // When the last particle expires in the step below, the transform is hidden one call later;
    // until then redraw has nothing to draw.
    if (system_->particles_.empty()) {
        transform_->hidden_ = true;
        return;
    }
    transform_->hidden_ = false;
    AmxTransform3f place;
    // Recomputed on each update because the terrain origin can change. The subtraction is done in
    // double, so only the small difference is rounded to float.
    place.setTranslate(static_cast<float>(system_->origin_.x - TzxTerrain::curr_origin_.x),
                       static_cast<float>(system_->origin_.y - TzxTerrain::curr_origin_.y),
                       static_cast<float>(system_->origin_.z - TzxTerrain::curr_origin_.z));
    transform_->setTransMatrix(place);
    system_->update(dt);
}
