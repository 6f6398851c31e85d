#include "VskSun.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "KbxRef.h"
#include "NyxBlendFunc.h"
#include "NyxCamera.h"
#include "NyxColorAttribute.h"
#include "NyxDepthMask.h"
#include "NyxImageIO.h"
#include "NyxScene.h"
#include "NyxState.h"
#include "NyxTexture2D.h"

namespace {

// The file opens and its header reads.
bool readable(NyxImageIO& reader) {
    NyxImage image;
    bool const ok = reader.open(NyxImageIO::READ) && reader.readHeader(image);
    reader.close();
    return ok;
}

// The radius, in half sides of the square, outside which a bilinear lookup
// of the magnified image meets only texels of nothing (colour and alpha 0);
// 2 when the image cannot be read.
float glowRadius(NyxImageIO& reader, int& width) {
    NyxImage image, rgba;
    bool const ok = reader.open(NyxImageIO::READ) && reader.load(image);
    reader.close();
    width = 0;
    if (!ok || !image.convert(NyxImage::RGBA_32, rgba) || rgba.width() < 1 || rgba.height() < 1) return 2;
    int const w = rgba.width(), h = rgba.height();
    unsigned char const* p = rgba.getData(0);
    float far2 = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x, p += 4) {
            if (!(p[0] | p[1] | p[2] | p[3])) continue;
            float const dx = (x + 0.5f) / w - 0.5f, dy = (y + 0.5f) / h - 0.5f;
            far2 = std::max(far2, dx * dx * w * w + dy * dy * h * h);
        }
    width = std::min(w, h);
    if (far2 < 0) return 0;
    // A lookup reaches texels up to one texel away on each axis.
    return (std::sqrt(far2) + std::sqrt(2.0f)) / (0.5f * float(width));
}

}  // namespace

VskSun::VskSun(NyxScene* scene) : NyxRenderNode(scene) { name_ = "Sun"; }

bool VskSun::init(char const* texture_path, float distance, float size) {
    distance_ = distance;
    size_ = size;
    KbxRef<NyxState> state = new NyxState;
    state->enableTexture(GL_TEXTURE_2D, 0);
    state->enable(GL_BLEND);
    // The texture is premultiplied: its colour adds, its alpha darkens what
    // lies behind.
    KbxRef<NyxBlendFunc> blend = new NyxBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    state->addAttribute(blend.get());
    state->disable(GL_LIGHTING);
    state->enable(GL_DEPTH_TEST);
    state->disable(GL_FOG);
    KbxRef<NyxDepthMask> mask = new NyxDepthMask(false);
    state->addAttribute(mask.get());
    state->setNewColor(NyxColor4f(1, 1, 1, 1));
    state_ = state;

    KbxRef<NyxImageIO> reader = NyxImageIO::create(texture_path, nullptr);
    if (!reader || !readable(*reader)) {
        std::fprintf(stderr, "Failed to load sun texture: %s\n", texture_path);
        return false;
    }
    glow_radius_ = glowRadius(*reader, texture_width_);
    texture_ = new NyxTexture2D(scene_ ? &scene_->texture_manager_ : nullptr);
    texture_->setImageReader(reader.get());
    state_->setTexture(texture_.get(), 0);
    return true;
}

void VskSun::update(AmxVector3f const& d, NyxColor4f const& colour) {
    // a = z x d, b = a x d: not normalised, so the square shrinks with the
    // cosine of the elevation.
    AmxVector3f const a(-d.y, d.x, 0.0f);
    AmxVector3f const b(a.y * d.z - a.z * d.y, a.z * d.x - a.x * d.z, a.x * d.y - a.y * d.x);
    AmxPoint3f const c(d.x * distance_, d.y * distance_, d.z * distance_);
    float const h = 0.5f * size_;
    auto corner = [&](float sa, float sb) {
        return AmxPoint3f(c.x + sa * h * a.x + sb * h * b.x, c.y + sa * h * a.y + sb * h * b.y,
                          c.z + sa * h * a.z + sb * h * b.z);
    };
    corners_ = {corner(1, -1), corner(1, 1), corner(-1, 1), corner(-1, -1)};
    if (!state_) state_ = new NyxState;
    state_->setNewColor(colour);
    invalidateBSphere();
}

void VskSun::recalcBSphere() {
    AmxPoint3f m(0, 0, 0);
    for (AmxPoint3f const& p : corners_) {
        m.x += p.x / 4;
        m.y += p.y / 4;
        m.z += p.z / 4;
    }
    bs_center_ = m;
    bs_radius_ = size_;
    bsphere_dirty_ = false;
}

bool VskSun::traverse(NyxCamera const& camera, AmxTransform3f const& modelview) {
    // Magnified, the mipmaps are never read: plain bilinear filtering looks
    // the same and llvmpipe fills the square for a good deal less.
    magnified_ = false;
    if (texture_ && texture_width_ > 0 && camera.getNear() > 0 && camera.getTop() > 0) {
        AmxPoint3f m(0, 0, 0);
        for (AmxPoint3f const& p : corners_) m = AmxPoint3f(m.x + p.x / 4, m.y + p.y / 4, m.z + p.z / 4);
        AmxPoint3f const e = modelview.transform(m);
        float const dist = std::sqrt(e.x * e.x + e.y * e.y + e.z * e.z);
        AmxVector3f const side = corners_[1] - corners_[0];
        float const pixels_per_unit = float(camera.viewport_[3]) * camera.getNear() / (2 * camera.getTop());
        // With room for the square seen at a slant.
        magnified_ = dist > 0 && side.length() / dist * pixels_per_unit >= 1.5f * float(texture_width_);
        std::uint32_t const min_filter = magnified_ ? GL_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
        if (texture_->min_filter_ != min_filter) texture_->setMinFilter(min_filter);
    }
    return NyxRenderNode::traverse(camera, modelview);
}

void VskSun::redraw(NyxCamera const&, AmxTransform3f const&) {
    // A round glow magnified needs only the polygon about its circle: the
    // transparent corners cost fill all the same.
    if (magnified_ && glow_radius_ <= 1) {
        constexpr int n = 16;
        // Its edges touch the circle; the first vertex half a step round.
        float const r = glow_radius_ / std::cos(float(M_PI) / n);
        AmxPoint3f const& c0 = corners_[0];
        AmxVector3f const du = 0.5f * (corners_[1] - c0), dv = 0.5f * (corners_[3] - c0);
        AmxPoint3f const mid = c0 + du + dv;
        glBegin(GL_TRIANGLE_FAN);
        for (int i = 0; i < n; ++i) {
            float const a = float(M_PI) * (2 * i + 1) / n;
            float const u = r * std::cos(a), v = r * std::sin(a);
            glTexCoord2f(0.5f + 0.5f * u, 0.5f + 0.5f * v);
            AmxPoint3f const p = mid + u * du + v * dv;
            glVertex3f(p.x, p.y, p.z);
        }
        glEnd();
        return;
    }
    static float const uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    glBegin(GL_QUADS);
    for (int i = 0; i < 4; ++i) {
        glTexCoord2fv(uv[i]);
        glVertex3f(corners_[i].x, corners_[i].y, corners_[i].z);
    }
    glEnd();
}

NyxColor4f VskSun::spriteColor(NyxColor4f const& c) {
    auto clamp = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
    return NyxColor4f(clamp(c.r + 0.5f), clamp(c.g + 0.5f), clamp(c.b + 0.5f), clamp(c.a));
}
