#include "VskSun.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>

#include "KbxRef.h"
#include "NyxBlendFunc.h"
#include "NyxColorAttribute.h"
#include "NyxDepthMask.h"
#include "NyxImageIO.h"
#include "NyxScene.h"
#include "NyxState.h"
#include "NyxTexture2D.h"

namespace {

// The file opens and its header reads; the pixels wait for the first draw.
bool readable(NyxImageIO& reader) {
    NyxImage image;
    bool const ok = reader.open(NyxImageIO::READ) && reader.readHeader(image);
    reader.close();
    return ok;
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
    KbxRef<NyxTexture2D> texture = new NyxTexture2D(scene_ ? &scene_->texture_manager_ : nullptr);
    texture->setImageReader(reader.get());
    state_->setTexture(texture.get(), 0);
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

void VskSun::redraw(NyxCamera const&, AmxTransform3f const&) {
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
