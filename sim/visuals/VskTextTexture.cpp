/*
 * Draws a text into a texture through an off-screen target and puts that texture on unit 0 of the
 * given nodes; it also shortens messages for alerts. applyTextTexture needs a current render
 * context and takes either the FBO or the pixel buffer path. Both save the GL and context state,
 * call drawText, which changes it freely, and restore it in reverse order. Failures are logged and
 * give a null reference.
 */
#include "VskTextTexture.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdio>

#include "KbxLogger.h"
#include "NyxAlert.h"
#include "NyxContext.h"
#include "NyxFBOTexture.h"
#include "NyxFont.h"
#include "NyxGL.h"
#include "NyxPBuffer.h"
#include "NyxScene.h"
#include "NyxTexture2D.h"

namespace Vsk {

namespace {

// The format leaves its bracket open, so what has to begin with ")" to close it.
void logError(std::string const& text, char const* what) {
    Kbx::log.logPrintf(Kbx::LOG_ERROR, "Vsk::applyTextTexture(%s%s", text.c_str(), what);
}

// The text, centred, on the background; the target is bound and the
// viewport and matrices are the caller's to restore.
void drawText(NyxContext& context, std::string const& text, int width, int height, NyxColor4f const& text_colour,
              NyxColor4f const& background_colour, NyxFont* font, bool multisample) {
    context.disable(GL_LIGHTING);
    context.setActiveTextureUnit(0);
    context.disableTexture(GL_TEXTURE_2D, 0);
    glViewport(0, 0, width, height);
    bool const loaded = font && font->isLoaded();
    int w = 0, h = 0;
    if (loaded) font->getWidthHeight(text, w, h);
    std::fprintf(stderr, "text size: %d x %d\n", w, h);
    if (multisample) context.enable(GL_MULTISAMPLE);
    glClearColor(background_colour.r, background_colour.g, background_colour.b, background_colour.a);
    glClear(GL_COLOR_BUFFER_BIT);
    // Without a face there is no box to centre: the background alone.
    if (!loaded || w <= 0 || h <= 0) return;
    TextLayout const layout = textLayout(w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The projection spans the layout's box, not the texture's pixels, so the text is stretched to
    // fill width x height whatever its own proportions.
    gluOrtho2D(0, layout.ortho_width, 0, layout.ortho_height);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    float const colour[4] = {text_colour.r, text_colour.g, text_colour.b, text_colour.a};
    glColor4fv(colour);
    // A font in a render mode outside this range leaves only the background.
    if (font->getRenderMode() >= NyxFont::BITMAP && font->getRenderMode() <= NyxFont::EXTRUDE)
        font->output(float(layout.x), float(layout.y), text);
}

// Leaves the model-view as the matrix mode; the caller's glPushAttrib with GL_TRANSFORM_BIT is
// what brings the earlier mode back.
void pushMatrices() {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
}

void popMatrices() {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

}  // namespace

// Margins of a fifth of the width and half of the height, shared between both sides and cut to
// whole units. A 100 x 20 text gets a 120 x 30 box and starts at (10, 5).
TextLayout textLayout(int text_width, int text_height) {
    int const w = static_cast<int>(text_width * 1.2), h = static_cast<int>(text_height * 1.5);
    return {w, h, w / 2 - text_width / 2, h / 2 - text_height / 2};
}

KbxRef<NyxTexture> applyTextTexture(NyxScene* scene, std::vector<KbxRef<NyxNode>> const& nodes, NyxTexture* texture,
                                    std::string const& text, int width, int height, NyxColor4f const& text_colour,
                                    NyxColor4f const& background_colour, NyxFont* font, bool use_fbo,
                                    bool use_pbuffer, int samples) {
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "applyTextTexture(%s)", text.c_str());
    NyxContext* context = NyxContext::getCurrent();
    NyxTextureManager* manager = scene ? &scene->texture_manager_ : nullptr;
    if (!use_fbo && !use_pbuffer) {
        logError(text, "): Neither FBO nor PBuffer chosen!");
        return nullptr;
    }
    if (!context) {
        logError(text, "): No current render context!");
        return nullptr;
    }

    // The FBO wins when both flags are set, and a failure in it returns null without trying the
    // pixel buffer.
    if (use_fbo) {
        Kbx::log.logPrintf(Kbx::LOG_DEBUG, " - using FBO");
        KbxRef<NyxFBOTexture> fbo;
        if (texture) {
            // The cast gives null for any other kind of texture. A texture that passes is drawn
            // over with the buffers it already has, so samples then only decides whether
            // GL_MULTISAMPLE is enabled.
            fbo = dynamic_cast<NyxFBOTexture*>(texture);
            if (!fbo) {
                logError(text, "): Given texture is not an FBO texture!");
                return nullptr;
            }
        } else {
            Kbx::log.logPrintf(Kbx::LOG_DEBUG, " - creating FBO texture");
            fbo = new NyxFBOTexture(manager, width, height, 0, NyxImage::RGB_24, GL_TEXTURE_2D);
            fbo->setParameters(GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR);
            // Plain buffers are used when no samples are asked for or multisampled FBOs are not
            // supported.
            bool const ok = samples > 0 && NyxGL::hasMultisampleFBO() ? fbo->initMultisampleBuffers(samples)
                                                                       : fbo->initBuffers();
            if (!ok) {
                logError(text, "): Couldn't set up FBO texture!");
                return nullptr;
            }
        }
        // Null nodes and nodes without a state of their own are passed over; no state is created
        // for them.
        for (KbxRef<NyxNode> const& node : nodes) {
            if (!node || !node->state_) continue;
            NyxTextureUnit* unit = node->state_->getTextureUnit(0);
            if (unit->texture_.get() != fbo.get()) node->state_->setTexture(fbo.get(), 0);
            node->state_->enableTexture(GL_TEXTURE_2D, 0);
        }
        // The attribute bits cover the viewport and the matrix mode but not the matrices, which is
        // why those are pushed separately. The pushes must stay balanced with the pops below.
        glPushAttrib(GL_TRANSFORM_BIT | GL_VIEWPORT_BIT);
        pushMatrices();
        context->pushState();
        Kbx::log.logPrintf(Kbx::LOG_DEBUG, "  - enable FBO buffers");
        fbo->enableBuffers();
        drawText(*context, text, width, height, text_colour, background_colour, font,
                 samples > 0 && NyxGL::hasMultisampleFBO());
        Kbx::log.logPrintf(Kbx::LOG_DEBUG, " - disable FBO buffers");
        fbo->disableBuffers();
        context->popState();
        popMatrices();
        glPopAttrib();
        Kbx::log.logPrintf(Kbx::LOG_DEBUG, " - done");
        return KbxRef<NyxTexture>(fbo.get());
    }

    // The pixel buffer is a frame buffer of the same GL context: the
    // current render context records what the drawing changes, and it is
    // put back afterwards.
    KbxRef<NyxPBuffer> pbuffer = new NyxPBuffer(width, height, 0);
    pbuffer->initialize(true, true);
    glPushAttrib(GL_TRANSFORM_BIT | GL_VIEWPORT_BIT);
    // Only the attributes have been pushed at this point, so only they are popped on failure, and
    // the nodes still have their former textures.
    if (!pbuffer->enable()) {
        pbuffer->disable();
        glPopAttrib();
        logError(text, "): Couldn't enable PBuffer!");
        return nullptr;
    }
    // This path makes a new texture on each call and does not look at the texture argument;
    // samples plays no part either.
    KbxRef<NyxTexture2D> result = new NyxTexture2D(manager, NyxImage::RGB_24);
    result->setParameters(GL_CLAMP, GL_CLAMP, GL_LINEAR, GL_LINEAR);
    for (KbxRef<NyxNode> const& node : nodes)
        if (node && node->state_) node->state_->setTexture(result.get(), 0);
    pushMatrices();
    context->pushState();
    drawText(*context, text, width, height, text_colour, background_colour, font, false);
    // The picture is taken from the pixel buffer, so this has to follow the drawing and come
    // before the buffer is disabled.
    result->setOffscreenImage(0, 0, width, height, 0);
    context->popState();
    popMatrices();
    pbuffer->disable();
    glPopAttrib();
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, " - done");
    return KbxRef<NyxTexture>(result.get());
}

namespace {

// At most 255 bytes, as the alerts always showed, without cutting a UTF-8
// sequence in two.
std::string cut(char const* text) {
    // A null text counts as empty.
    std::string s = text ? text : "";
    if (s.size() <= 255) return s;
    // s[end] is the first byte dropped; while it is a continuation byte (10xxxxxx) the cut moves
    // back to the start of its character. For a three-byte character at bytes 254 to 256 the cut
    // goes from 255 to 254, and the whole character is left out.
    size_t end = 255;
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
    return s.substr(0, end);
}

}  // namespace

void errorMessage(char const* message, char const* explanation) {
    std::string const m = cut(message), e = cut(explanation);
    Nyx::showAlert(m.c_str(), e.c_str());
}

}  // namespace Vsk
