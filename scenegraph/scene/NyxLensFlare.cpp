/*
 * Draws a row of additive sprites on the line through the light's screen position and the middle
 * of the view. addFlare records each sprite and, where the image can be read, measures which part
 * of its texture is not black. redraw then finds the light and its brightness, groups the sprites
 * by state, and draws each as a polygon trimmed by outline to that measured part, which saves
 * filling black pixels. A texture without a measurement is drawn as a full square.
 */
#include "NyxLensFlare.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>

#include "NyxBlendFunc.h"
#include "NyxCamera.h"
#include "NyxColor.h"
#include "NyxContext.h"
#include "NyxImageIO.h"
#include "NyxTexture2D.h"

NyxLensFlare::NyxLensFlare(NyxScene* scene) : NyxRenderNode(scene) {
    state_ = new NyxState;
    state_->disable(GL_LIGHTING);
    state_->disable(GL_DEPTH_TEST);
    state_->enableTexture(GL_TEXTURE_2D, 0);
    state_->enable(GL_BLEND);
    // Adds to what lies behind without washing it out to white.
    KbxRef<NyxBlendFunc> blend = new NyxBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR);
    state_->addAttribute(blend.get());
}

// Bounds the texels that are not black by x, y, x + y and x - y, which together describe an
// octagon. Black can be left out because it adds nothing under this node's blend; alpha is not
// looked at. False means not measured, while a wholly black image succeeds with empty still set.
bool NyxLensFlare::coverage(NyxImage const& image, Coverage& out) {
    NyxImage rgba;
    if (!image.hasPixels() || image.numMipmaps() > 1 || !image.convert(NyxImage::RGBA_32, rgba)) return false;
    out = Coverage{};
    out.width = rgba.width();
    out.height = rgba.height();
    unsigned char const* p = rgba.getData(0);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x, p += 4) {
            if (!(p[0] | p[1] | p[2])) continue;
            // Texel centres are measured: texel (2, 3) counts as (2.5, 3.5), with the sum 6 and
            // the difference -1.
            float const cx = float(x) + 0.5f, cy = float(y) + 0.5f;
            if (out.empty) {
                out.x0 = out.x1 = cx, out.y0 = out.y1 = cy;
                out.s0 = out.s1 = cx + cy, out.d0 = out.d1 = cx - cy;
                out.empty = false;
                continue;
            }
            out.x0 = std::min(out.x0, cx), out.x1 = std::max(out.x1, cx);
            out.y0 = std::min(out.y0, cy), out.y1 = std::max(out.y1, cy);
            out.s0 = std::min(out.s0, cx + cy), out.s1 = std::max(out.s1, cx + cy);
            out.d0 = std::min(out.d0, cx - cy), out.d1 = std::max(out.d1, cx - cy);
        }
    return out.width > 0 && out.height > 0;
}

void NyxLensFlare::addFlare(NyxTexture* texture, float size, float position, float intensity) {
    // Each texture is measured once, however many sprites use it. One that could not be read gets
    // no entry and so keeps the full square.
    if (auto* t2 = dynamic_cast<NyxTexture2D*>(texture); t2 && t2->getImageReader() && !coverage_.count(texture)) {
        NyxImageIO& reader = *t2->getImageReader();
        NyxImage image;
        Coverage c;
        if (reader.open(NyxImageIO::READ) && reader.load(image) && coverage(image, c)) coverage_[texture] = {texture, c};
        reader.close();
    }
    // Sprites of one texture share a state: they are drawn together.
    for (Sprite const& s : sprites_)
        if (s.texture.get() == texture && s.state) {
            sprites_.push_back(Sprite{position, size, intensity, texture, s.state});
            return;
        }
    KbxRef<NyxState> state = new NyxState;
    if (texture) {
        state->enableTexture(GL_TEXTURE_2D, 0);
        state->setTexture(texture, 0);
    } else {
        state->disableTexture(GL_TEXTURE_2D, 0);
    }
    sprites_.push_back(Sprite{position, size, intensity, texture, state});
}

namespace {

// The convex polygon left of ps where a x + b y <= c.
void clip(std::vector<std::array<float, 2>>& ps, float a, float b, float c) {
    std::vector<std::array<float, 2>> out;
    for (size_t i = 0; i < ps.size(); ++i) {
        auto const& p = ps[i];
        auto const& q = ps[(i + 1) % ps.size()];
        // Negative means inside. Clipping the unit square with a = 8, b = 0, c = 6 gives -6 at (0,
        // 0) and 2 at (1, 0), so t = 0.75 and the new corner is (0.75, 0).
        float const fp = a * p[0] + b * p[1] - c, fq = a * q[0] + b * q[1] - c;
        if (fp <= 0) out.push_back(p);
        if ((fp < 0) != (fq < 0) && fp != fq) {
            float const t = fp / (fp - fq);
            // A crossing exactly at an end point is left out, as that corner is already kept by
            // the test above and would appear twice.
            if (t > 0 && t < 1) out.push_back({p[0] + t * (q[0] - p[0]), p[1] + t * (q[1] - p[1])});
        }
    }
    ps.swap(out);
}

}  // namespace

bool NyxLensFlare::outline(Coverage const& c, float pixels_x, float pixels_y,
                           std::vector<std::array<float, 2>>& shape) {
    // A wholly black texture has nothing to show, and the caller skips the sprite.
    if (c.empty) return false;
    // How far, in texels, a lookup reaches: a bilinear one texel, one
    // through a mipmap level k of 2^k texels twice that (the level's box
    // and its own bilinear step), with a level to spare.
    float const t = std::max(c.width / std::max(pixels_x, 1e-6f), c.height / std::max(pixels_y, 1e-6f));
    float m = 1;
    // For 256 texels over 100 pixels, t is 2.56, its log2 rounds up to 2, and the margin becomes
    // 2^4 = 16 texels.
    if (t > 1) m = std::ldexp(1.0f, int(std::ceil(std::log2(t))) + 2);
    float const w = float(c.width), h = float(c.height);
    shape.assign({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    // Near an edge a repeating texture's lookups wrap round to the other.
    if (c.x0 - m < 0 || c.y0 - m < 0 || c.x1 + m > w || c.y1 + m > h) return true;
    // In texture coordinates: x = u w, y = v h.
    clip(shape, -w, 0, -(c.x0 - m));
    clip(shape, w, 0, c.x1 + m);
    clip(shape, 0, -h, -(c.y0 - m));
    clip(shape, 0, h, c.y1 + m);
    // The diagonal margins are doubled because a step of m in both x and y changes their sum or
    // difference by up to 2 m.
    clip(shape, -w, -h, -(c.s0 - 2 * m));
    clip(shape, w, h, c.s1 + 2 * m);
    clip(shape, -w, h, -(c.d0 - 2 * m));
    clip(shape, w, -h, c.d1 + 2 * m);
    // Fewer than three corners enclose no area, so there is nothing to draw.
    return shape.size() >= 3;
}

size_t NyxLensFlare::firstOfState(size_t i) const {
    // Serves as the sort key in redraw. States A, B, A give the keys 0, 1, 0 and the drawing order
    // 0, 2, 1, so equal states become neighbours in order of first use.
    for (size_t j = 0; j < i; ++j)
        if (sprites_[j].state == sprites_[i].state) return j;
    return i;
}

void NyxLensFlare::recalcBSphere() {
    bs_center_ = AmxPoint3f(0, 0, 0);
    // The sprites are placed on the screen and not in node coordinates, so no box around the node
    // could bound them.
    bs_radius_ = FLT_MAX;
    bsphere_dirty_ = false;
}

float NyxLensFlare::brightness(NyxCamera const& camera, AmxTransform3f const& modelview, float& sx, float& sy) const {
    AmxPoint3f const eye = modelview.transform(light_position_);
    sx = sy = 0;
    // The eye looks along negative z, so a positive z lies behind it. sx and sy are already zero
    // here, which leaves the caller defined values.
    if (eye.z > 0) return 0;
    AmxPoint3f const clip = camera.getProjectionMatrix().transform(eye);
    sx = clip.x;
    sy = clip.y;
    // Full brightness up to 1.2 from the middle of the view, then a linear fall to zero at 1.7; at
    // 1.5 it is 1 - 2 * 0.3 = 0.4. The light may therefore be somewhat outside the view and still
    // flare.
    float const b = 1 - 2 * (std::sqrt(sx * sx + sy * sy) - 1.2f);
    return b < 0 ? 0 : std::min(b, 1.0f);
}

void NyxLensFlare::redraw(NyxCamera const& camera, AmxTransform3f const& modelview) {
    float sx, sy;
    float const b = brightness(camera, modelview, sx, sy);
    // Also leaves on NaN. Both early returns come before the matrices are pushed, so the pushes
    // and pops stay paired.
    if (!(b > 0)) return;
    NyxContext* context = NyxContext::getCurrent();
    if (!context) return;

    GLfloat viewport[4];
    glGetFloatv(GL_VIEWPORT, viewport);
    float const aspect = viewport[3] > 0 ? viewport[2] / viewport[3] : 1.0f;

    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluOrtho2D(-1, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();

    // The blend, 1 - (1 - src)(1 - dst), does not care about order: the
    // sprites of one state go in one draw, each state applied once.
    order_.clear();
    for (size_t i = 0; i < sprites_.size(); ++i) {
        Sprite const& s = sprites_[i];
        // Unit 0 would fall back to no texture: a plain bright square.
        if (s.texture && !s.texture->prepare()) continue;
        order_.push_back(i);
    }
    std::stable_sort(order_.begin(), order_.end(), [this](size_t a, size_t b) {
        return firstOfState(a) < firstOfState(b);
    });
    NyxColor4f last;
    std::vector<std::array<float, 2>> shape;
    for (size_t k = 0; k < order_.size();) {
        NyxState* const state = sprites_[order_[k]].state.get();
        // GL allows no state change between glBegin and glEnd, so the state is applied, and the
        // textures above prepared, before the batch starts.
        context->apply(*state);
        glBegin(GL_TRIANGLES);
        for (; k < order_.size() && sprites_[order_[k]].state.get() == state; ++k) {
            Sprite const& s = sprites_[order_[k]];
            // Position 1 sits on the light, 0 in the middle of the view, and a negative one on the
            // opposite side.
            float const cx = s.position * sx, cy = s.position * sy;
            // Dividing by the aspect keeps the sprite square in pixels: size 1 in an 800 by 600
            // viewport gives hy = 0.2 and hx = 0.15, which is 120 pixels each way.
            float const hy = 0.2f * s.size, hx = hy / aspect;
            auto const found = s.texture ? coverage_.find(s.texture.get()) : coverage_.end();
            if (found == coverage_.end()) {
                shape.assign({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
            } else if (!outline(found->second.second, 2 * hx * viewport[2] / 2, 2 * hy * viewport[3] / 2, shape)) {
                continue;
            }
            float const f = b * s.intensity;
            last = NyxColor4f(color_[0] * f, color_[1] * f, color_[2] * f, color_[3] * f);
            glColor4f(last.r, last.g, last.b, last.a);
            // A fan around corner 0, written as separate triangles so that several sprites fit in
            // one glBegin. An octagon gives six.
            for (size_t i = 1; i + 1 < shape.size(); ++i)
                for (size_t j : {size_t(0), i, i + 1}) {
                    glTexCoord2f(shape[j][0], shape[j][1]);
                    // The same shape point gives texture coordinate and position, so trimming
                    // removes area without shifting the picture.
                    glVertex2f(cx - hx + 2 * hx * shape[j][0], cy - hy + 2 * hy * shape[j][1]);
                }
        }
        glEnd();
    }
    // The context's record of the current colour stays true.
    if (!order_.empty()) context->setColor(last);

    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}
