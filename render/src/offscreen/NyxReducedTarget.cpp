/*
 * Draws particles into a target a half, a quarter or an eighth of the viewport's size, then lays
 * the result over the frame. begin saves the frame's state, fits one of three cached targets,
 * copies the frame's depth into it and sets blending that gathers light in colour and let-through
 * in alpha. The caller draws, then end returns to the frame and blends one textured quad over the
 * drawing's rectangle. end may follow only a begin that returned true; after false the drawing
 * goes to the frame at full size. A target GL refuses sets failed_, which stops later tries.
 */
#include "NyxReducedTarget.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "KbxLogger.h"
#include "NyxGL.h"

// Colour (premultiplied, alpha the light let through) and a depth buffer
// of the frame's own format.
struct NyxReducedTarget::Target {
    GLuint fbo = 0, colour = 0, depth = 0;
    int width = 0, height = 0;
    GLenum depth_format = 0;

    ~Target() { release(); }

    // Also run before a rebuild and after a failure. Clearing fbo is what makes the next prepare
    // build afresh, so depth_format can keep its old value.
    void release() {
        if (fbo) glDeleteFramebuffers(1, &fbo);
        if (colour) glDeleteTextures(1, &colour);
        if (depth) glDeleteRenderbuffers(1, &depth);
        fbo = colour = depth = 0;
        width = height = 0;
    }

    // Leaves the target bound for drawing; false when it is incomplete.
    bool prepare(int w, int h, GLenum format, std::string const& owner) {
        // A match reuses the objects and binds nothing; begin binds the target itself afterwards.
        if (fbo && w == width && h == height && format == depth_format) return true;
        release();
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        glGenTextures(1, &colour);
        glBindTexture(GL_TEXTURE_2D, colour);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
        if (format) {
            GLint renderbuffer = 0;
            glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer);
            glGenRenderbuffers(1, &depth);
            glBindRenderbuffer(GL_RENDERBUFFER, depth);
            glRenderbufferStorage(GL_RENDERBUFFER, format, w, h);
            glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(renderbuffer));
            GLenum const point = format == GL_DEPTH24_STENCIL8 || format == GL_DEPTH32F_STENCIL8
                                     ? GL_DEPTH_STENCIL_ATTACHMENT
                                     : GL_DEPTH_ATTACHMENT;
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, point, GL_RENDERBUFFER, depth);
        }
        width = w;
        height = h;
        depth_format = format;
        GLenum const status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        if (status == GL_FRAMEBUFFER_COMPLETE) return true;
        Kbx::log.logPrintf(Kbx::LOG_WARNING, "%s: no small target (status 0x%x); drawn at full size", owner.c_str(),
                           status);
        return false;
    }
};

namespace {

// The depth format of the frame buffer bound for drawing, as a render
// buffer format a depth blit from it accepts; 0 when it has no depth.
GLenum frameDepthFormat(GLint bound) {
    // GL names the depth and stencil of the default frame buffer differently from the attachments
    // of a frame buffer object.
    GLenum const depth = bound == 0 ? GL_DEPTH : GL_DEPTH_ATTACHMENT;
    GLenum const stencil = bound == 0 ? GL_STENCIL : GL_STENCIL_ATTACHMENT;
    GLint type = GL_NONE;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, depth, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    if (type == GL_NONE) return 0;
    GLint bits = 0, stencil_bits = 0, component = GL_NONE;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, depth, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &bits);
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, depth, GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE,
                                          &component);
    GLint stencil_type = GL_NONE;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, stencil, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE,
                                          &stencil_type);
    // Asking for the size of an attachment that is not there is a GL error, so the type is tested
    // first.
    if (stencil_type != GL_NONE)
        glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, stencil, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE,
                                              &stencil_bits);
    bool const with_stencil = stencil_bits > 0;
    if (component == GL_FLOAT) return with_stencil ? GL_DEPTH32F_STENCIL8 : GL_DEPTH_COMPONENT32F;
    // A depth blit needs the same format on both sides, so a size with no exact match, such as 16
    // bits with stencil, gives 0. prepare then makes no depth buffer and begin copies no depth.
    if (with_stencil) return bits == 24 ? GL_DEPTH24_STENCIL8 : 0;
    switch (bits) {
    case 16:
        return GL_DEPTH_COMPONENT16;
    case 24:
        return GL_DEPTH_COMPONENT24;
    case 32:
        return GL_DEPTH_COMPONENT32;
    default:
        return 0;
    }
}

}  // namespace

NyxReducedTarget::NyxReducedTarget(std::string owner) : owner_(std::move(owner)) {}

NyxReducedTarget::~NyxReducedTarget() = default;

// One failure at one division rules out the others too, as failed_ is shared and is not cleared
// here.
bool NyxReducedTarget::usable() const { return !failed_ && NyxGL::hasFBO(); }

bool NyxReducedTarget::begin(int division, unsigned src_rgb) {
    if (!usable()) return false;
    // Rounds down to a division there is a slot for, with 2 as the least: 5 gives 4, 1 gives 2, 20
    // gives 8.
    int const d = division >= 8 ? 8 : division >= 4 ? 4 : 2;
    std::unique_ptr<Target>& slot = targets_[d == 2 ? 0 : d == 4 ? 1 : 2];
    if (!slot) slot = std::make_unique<Target>();
    Target& t = *slot;
    current_ = &t;
    frame_.save();
    // No GL state has changed yet and failed_ stays clear, so a later frame without samples can
    // still be drawn small.
    GLint samples = 0;
    glGetIntegerv(GL_SAMPLE_BUFFERS, &samples);
    // A multisampled frame's depth cannot be blitted to another size.
    if (samples > 0) return false;
    int const vx = frame_.viewport_[0], vy = frame_.viewport_[1], vw = frame_.viewport_[2], vh = frame_.viewport_[3];
    // Rounds up so that the last partial cell is kept: a width of 1921 at d = 4 gives (1921 + 3) /
    // 4 = 481. An empty viewport still gets 1 x 1, as GL takes no target of size 0.
    int const w = std::max(1, (vw + d - 1) / d), h = std::max(1, (vh + d - 1) / d);
    GLenum const format = frameDepthFormat(frame_.draw_);
    // Worked out before prepare, which overwrites the sizes and format compared here.
    bool const fresh = !t.fbo || w != t.width || h != t.height || format != t.depth_format;
    // A new target is checked once: whether GL takes the depth copy.
    if (fresh)
        while (glGetError() != GL_NO_ERROR) {
        }
    if (!t.prepare(w, h, format, owner_)) {
        failed_ = true;
        t.release();
        frame_.restore();
        return false;
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, t.fbo);
    // The blit reads from where the frame was being drawn, which need not be its read binding.
    // Depth may only be blitted with GL_NEAREST.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(frame_.draw_));
    if (format) glBlitFramebuffer(vx, vy, vx + vw, vy + vh, 0, 0, w, h, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    if (fresh && glGetError() != GL_NO_ERROR) {
        Kbx::log.logPrintf(Kbx::LOG_WARNING, "%s: the frame's depth cannot be copied; drawn at full size",
                           owner_.c_str());
        failed_ = true;
        t.release();
        frame_.restore();
        return false;
    }
    glViewport(0, 0, w, h);
    // The scissor box is in the frame's pixels and would cut the clear and the drawing in the
    // wrong place; end switches it back on.
    scissor_ = glIsEnabled(GL_SCISSOR_TEST);
    if (scissor_) glDisable(GL_SCISSOR_TEST);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear_);
    // Colour sums the particles' light; alpha keeps what the frame behind
    // lets through.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(clear_[0], clear_[1], clear_[2], clear_[3]);
    GLint const names[4] = {GL_BLEND_SRC_RGB, GL_BLEND_DST_RGB, GL_BLEND_SRC_ALPHA, GL_BLEND_DST_ALPHA};
    for (int i = 0; i < 4; ++i) glGetIntegerv(static_cast<GLenum>(names[i]), &blend_[i]);
    // Each layer multiplies the target's alpha by one minus its own. From the cleared 1, layers of
    // 0.25 and 0.5 leave 0.75 and then 0.375, so end keeps 0.375 of the frame. GL_BLEND itself is
    // left as the caller has it.
    glBlendFuncSeparate(src_rgb, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE_MINUS_SRC_ALPHA);
    return true;
}

void NyxReducedTarget::end(float const rect[4]) {
    Target const& t = *current_;
    current_ = nullptr;
    frame_.restore();
    if (scissor_) glEnable(GL_SCISSOR_TEST);

    // frame = frame * let-through + light, over the drawing's extent.
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    glBindTexture(GL_TEXTURE_2D, t.colour);
    // Here the source alpha is the let-through, so it scales the frame's colour, and the light is
    // added unscaled. The last two factors leave the frame's own alpha as it was.
    glBlendFuncSeparate(GL_ONE, GL_SRC_ALPHA, GL_ZERO, GL_ONE);
    // Where the drawing is nearly opaque little light comes through: that
    // must not fail an alpha test. Fog would tint the flat square.
    GLenum const off[3] = {GL_DEPTH_TEST, GL_ALPHA_TEST, GL_FOG};
    bool was[3];
    for (int i = 0; i < 3; ++i) {
        was[i] = glIsEnabled(off[i]);
        if (was[i]) glDisable(off[i]);
    }
    bool const texturing = glIsEnabled(GL_TEXTURE_2D);
    if (!texturing) glEnable(GL_TEXTURE_2D);
    GLint mode = GL_MODELVIEW;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    // cellQuad gives its corners in clip space, so both matrices must be identity. The caller's
    // are pushed, and its matrix mode is put back last.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glColor4f(1, 1, 1, 1);
    drawCells(rect, t.width, t.height);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(static_cast<GLenum>(mode));
    if (!texturing) glDisable(GL_TEXTURE_2D);
    for (int i = 0; i < 3; ++i)
        if (was[i]) glEnable(off[i]);
    glColor4fv(colour);
    glBlendFuncSeparate(static_cast<GLenum>(blend_[0]), static_cast<GLenum>(blend_[1]), static_cast<GLenum>(blend_[2]),
                        static_cast<GLenum>(blend_[3]));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
}

std::size_t NyxReducedTarget::drawCells(float const rect[4], int w, int h) {
    // Rounded out to whole cells, one more for the filter.
    auto out = [](float ndc, int n, float pad) {
        float const px = (ndc + 1.0f) * 0.5f * static_cast<float>(n) + pad;
        float const whole = pad < 0 ? std::floor(px) : std::ceil(px);
        return std::clamp(whole / static_cast<float>(n), 0.0f, 1.0f);
    };
    float const s0 = out(rect[0], w, -1.0f), t0 = out(rect[1], h, -1.0f);
    float const s1 = out(rect[2], w, 1.0f), t1 = out(rect[3], h, 1.0f);
    // Immediate mode: the caller's vertex arrays and buffers stay bound.
    glBegin(GL_QUADS);
    cellQuad(s0, t0, s1, t1);
    glEnd();
    // Both edges lie on whole cells, so rounding just removes float error: 0.24 to 0.76 of 100 is
    // 52 cells.
    auto cells = [](float a, float b, int n) {
        return static_cast<std::size_t>(std::lround((b - a) * static_cast<float>(n)));
    };
    return cells(s0, s1, w) * cells(t0, t1, h);
}

// The target covers the whole viewport, so one pair of numbers serves as texture coordinate and,
// scaled to -1 .. 1, as position: 0.24 lands at -0.52.
void NyxReducedTarget::cellQuad(float s0, float t0, float s1, float t1) {
    float const s[4] = {s0, s1, s1, s0}, t[4] = {t0, t0, t1, t1};
    for (int k = 0; k < 4; ++k) {
        glTexCoord2f(s[k], t[k]);
        glVertex2f(s[k] * 2 - 1, t[k] * 2 - 1);
    }
}
