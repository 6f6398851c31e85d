/*
 * Renders an instrument's own drawing into an offscreen target and shows the result as a textured
 * rectangle. beginUpdate makes the target on first use, saves the caller's GL state and sets up
 * one unit per pixel; after the drawing, endUpdate switches back and restores. redraw sends only
 * the quad, its texture coming from the state_ that initialize builds. saved_ ties the pair
 * together: it is true only between a save and its restore.
 */
#include "base/VskDigitalScreen.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <algorithm>

#include "KbxLogger.h"
#include "NyxContext.h"
#include "NyxFBOTexture.h"
#include "NyxScene.h"
#include "NyxTexture2D.h"
#include "VskOptions.h"

VskDigitalScreen::VskDigitalScreen(NyxScene* scene, VskOptions const& options)
    : NyxRenderNode(scene), options_(options) {
    name_ = "(VskDigitalScreen)";
}

VskDigitalScreen::~VskDigitalScreen() = default;

void VskDigitalScreen::setGeometry(AmxPoint3f const& center, float width, float height) {
    center_ = center;
    width_ = width;
    height_ = height;
    invalidateBSphere();
}

bool VskDigitalScreen::setResolution(int x, int y) {
    // Only the numbers are stored. Once initialize has made the target, a new size would change
    // the viewport and projection but not the target itself.
    res_x_ = x;
    res_y_ = y;
    return true;
}

void VskDigitalScreen::initialize() {
    NyxTextureManager* manager = scene_ ? &scene_->texture_manager_ : nullptr;
    if (options_.use_fbo) {
        Kbx::log.logPuts(Kbx::LOG_DEBUG, "VskDigitalScreen: init FBO");
        // Held locally until initBuffers succeeds, so that a failure leaves texture_ null and
        // initialized_ false; beginUpdate then returns false and the next one tries again.
        KbxRef<NyxFBOTexture> fbo = new NyxFBOTexture(manager, res_x_, res_y_, 0, NyxImage::RGBA_32, GL_TEXTURE_2D);
        fbo->setParameters(GL_CLAMP, GL_CLAMP, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR);
        if (!fbo->initBuffers()) {
            Kbx::log.logPuts(Kbx::LOG_ERROR, "initBuffers() failed!");
            return;
        }
        texture_ = fbo.get();
    } else if (options_.use_pbuffer) {
        pbuffer_ = new NyxPBuffer(res_x_, res_y_, 0);
        pbuffer_->initialize(true, true);
        texture_ = new NyxTexture2D(manager, NyxImage::RGB_24);
        texture_->setParameters(GL_CLAMP, GL_CLAMP, GL_LINEAR, GL_LINEAR);
    } else {
        return;
    }
    // The budget's eviction must never take the only copy of the image.
    texture_->pinned_ = true;
    KbxRef<NyxState> state = new NyxState;
    state->enableTexture(GL_TEXTURE_2D, 0);
    state->setTexture(texture_.get(), 0);
    // Unlit and white, so that the image keeps its own colours whatever the light in the scene.
    state->disable(GL_LIGHTING);
    state->enable(GL_DEPTH_TEST);
    state->setNewColor(NyxColor4f(1, 1, 1, 1));
    state_ = state;
    initialized_ = true;
}

// The caller's matrices, too: the update sets its own projection.
void VskDigitalScreen::saveGLState() {
    if (NyxContext* context = NyxContext::getCurrent()) context->pushState();
    glPushAttrib(GL_TEXTURE_BIT | GL_TRANSFORM_BIT | GL_VIEWPORT_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    saved_ = true;
}

void VskDigitalScreen::restoreGLState() {
    if (!saved_) return;
    // Matrices go back first, each under its own mode; the glPopAttrib after them then returns the
    // caller's matrix mode and viewport.
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
    if (NyxContext* context = NyxContext::getCurrent()) context->popState();
    saved_ = false;
}

bool VskDigitalScreen::beginUpdate() {
    if (!initialized_) initialize();
    if (options_.use_fbo) {
        // The cast also gives null when use_fbo was switched on after a pixel buffer had been set
        // up: initialize does not run again, and texture_ is then a plain texture.
        auto* fbo = dynamic_cast<NyxFBOTexture*>(texture_.get());
        if (!fbo) return false;
        saveGLState();
        fbo->enableBuffers();
    } else if (options_.use_pbuffer) {
        if (!pbuffer_) return false;
        saveGLState();
        if (!pbuffer_->enable()) {
            // The target is left before the state is restored, the reverse of the order above.
            pbuffer_->disable();
            restoreGLState();
            return false;
        }
    } else {
        return false;
    }
    glViewport(0, 0, res_x_, res_y_);
    glClearColor(background_[0], background_[1], background_[2], background_[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    if (NyxContext* context = NyxContext::getCurrent()) {
        context->disable(GL_LIGHTING);
        context->setActiveTextureUnit(0);
        context->disableTexture(GL_TEXTURE_2D, 0);
    } else {
        glDisable(GL_LIGHTING);
        glDisable(GL_TEXTURE_2D);
    }
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluOrtho2D(0, res_x_, 0, res_y_);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    return true;
}

bool VskDigitalScreen::endUpdate() {
    if (options_.use_fbo) {
        auto* fbo = dynamic_cast<NyxFBOTexture*>(texture_.get());
        if (!fbo || !saved_) return false;
        fbo->disableBuffers();
        restoreGLState();
        return true;
    }
    if (options_.use_pbuffer && pbuffer_ && saved_) {
        // The copy reads the pixel buffer, so it has to come before disable.
        if (auto* texture = dynamic_cast<NyxTexture2D*>(texture_.get()))
            texture->setOffscreenImage(0, 0, res_x_, res_y_, 0);
        pbuffer_->disable();
        restoreGLState();
        return true;
    }
    return false;
}

void VskDigitalScreen::recalcBSphere() {
    bs_center_ = center_;
    bs_radius_ = std::max(width_, height_) / 2;
    bsphere_dirty_ = false;
}

// w and h are half extents. The image's lower left corner lands at the -y, +z corner, so up in the
// image runs towards -z: with width 2 and height 1 about the origin, texture corner (0, 0) sits at
// y = -1, z = 0.5.
void VskDigitalScreen::redraw(NyxCamera const&, AmxTransform3f const&) {
    AmxPoint3f const& c = center_;
    float const w = width_ / 2, h = height_ / 2;
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex3f(c.x, c.y - w, c.z + h);
    glTexCoord2f(1, 0);
    glVertex3f(c.x, c.y + w, c.z + h);
    glTexCoord2f(1, 1);
    glVertex3f(c.x, c.y + w, c.z - h);
    glTexCoord2f(0, 1);
    glVertex3f(c.x, c.y - w, c.z - h);
    glEnd();
}
