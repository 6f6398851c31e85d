// The registration and competition-number textures and the canopy
// reflection of VskAircraftVisual.

#include <GL/gl.h>

#include <cstdio>
#include <vector>

#include "KbxLogger.h"
#include "NyxBlendFunc.h"
#include "NyxColorAttribute.h"
#include "NyxDepthMask.h"
#include "NyxFBOTexture.h"
#include "NyxFont.h"
#include "NyxFontManager.h"
#include "NyxIndexArray.h"
#include "NyxIndexRender.h"
#include "NyxScene.h"
#include "NyxTexture2D.h"
#include "NyxTextureGen.h"
#include "NyxVertexArray.h"
#include "NyxVertexArrayGroup.h"
#include "VskAircraftVisual.h"
#include "VskDataDir.h"
#include "VskTextTexture.h"

#ifndef GL_CLAMP
// Takes effect only where the GL header does not define the constant; the value is the one OpenGL
// assigns to it.
#define GL_CLAMP 0x2900
#endif

namespace {

// Each pair is handed to setTextTex, which looks for both names and puts the same text on all the
// nodes it finds.
char const* const registration_nodes[2] = {"registration_fuselage", "registration_wing"};
char const* const comp_nodes[2] = {"comp_tail", "comp_wing"};

NyxColor4f toNyx(VskColor4f const& c) { return NyxColor4f(c.r, c.g, c.b, c.a); }

// Shared by preloadFont and setTextTex, so that both ask the font manager for the same file, size
// and type. If they differed, preloading would not spare the first text its load.
NyxFont* registrationFont(VskAircraftVisual::Settings const& settings) {
    std::string const file = settings.font_file.empty() ? Vsk::data_dir + "/fonts/reg.ttf" : settings.font_file;
    return NyxFontManager::getFont(file, 32, NyxFont::POLYGON);
}

}  // namespace

void VskAircraftVisual::setRegistrationTex(std::string const& text, VskColor4f const& colour, int size) {
    queueText(text, colour, size, false);
}

void VskAircraftVisual::setCompTex(std::string const& text, VskColor4f const& colour, int size) {
    queueText(text, colour, size, true);
}

// Stamps the text with the scene's current frame, or 0 without a scene, and holds at most one text
// of each kind, so the queue has two entries at most.
void VskAircraftVisual::queueText(std::string const& text, VskColor4f const& colour, int size, bool comp) {
    int const frame = root_ && root_->scene_ ? root_->scene_->frame_ : 0;
    PendingText t{text, toNyx(colour), size, comp, frame};
    // A newer text of the same kind replaces one still waiting.
    for (PendingText& p : pending_texts_)
        if (p.comp == comp) {
            // The replacement keeps the old place in the queue but brings its own frame: a text
            // asked for in frame 10 and replaced in frame 11 can be drawn from frame 12 on.
            p = std::move(t);
            return;
        }
    pending_texts_.push_back(std::move(t));
}

void VskAircraftVisual::preloadFont(Settings const& settings) {
    // The manager keeps it once it has loaded.
    KbxRef<NyxFont> font = registrationFont(settings);
}

// Looks only at the front of the queue, and shares the scene and frame of the last draw with every
// other aircraft. Two aircraft that each ask for two texts in frame 10 therefore get them in
// frames 11 to 14, one a frame, if both are called each frame.
bool VskAircraftVisual::drawPendingText() {
    if (pending_texts_.empty()) return false;
    // Without a scene there are no frames to spread over.
    NyxScene const* scene = root_ ? root_->scene_ : nullptr;
    if (scene) {
        // Strictly later than the request, so the frame that asked for the text does not pay for
        // drawing it as well.
        if (scene->frame_ <= pending_texts_.front().frame) return false;
        if (scene == text_scene_ && scene->frame_ == text_frame_) return false;
        // The frame is claimed before drawing, so a text that setTextTex turns down uses it up
        // too. The scene pointer is kept for comparison and is not followed.
        text_scene_ = scene;
        text_frame_ = scene->frame_;
    }
    // Taken out of the queue before it is drawn, so each request gets one attempt, whatever comes
    // of it.
    PendingText const t = std::move(pending_texts_.front());
    pending_texts_.erase(pending_texts_.begin());
    // The character pointer and the font argument select the overloads that draw at once. The ones
    // taking a std::string would put the text back in the queue.
    if (t.comp) setCompTex(t.text.c_str(), t.colour, t.size, nullptr);
    else setRegistrationTex(t.text.c_str(), t.colour, t.size, nullptr);
    return true;
}

// The texture is twice as wide as high: a size of 256 gives 256 x 128. setCompTex below makes a
// square one.
void VskAircraftVisual::setRegistrationTex(char const* text, NyxColor4f const& colour, int size, NyxFont* font) {
    setTextTex(text, colour, size, size / 2, font, registration_nodes, "setRegistration", "no FBO or pbuffer");
}

void VskAircraftVisual::setCompTex(char const* text, NyxColor4f const& colour, int size, NyxFont* font) {
    setTextTex(text, colour, size, size, font, comp_nodes, "setCompId", "no pbuffer or fbo");
}

// Checks what is cheap first: a render target, a text, nodes to put it on, and only then the font,
// which may have to be read from disk. Each early return leaves the nodes and their present
// textures untouched.
void VskAircraftVisual::setTextTex(char const* text, NyxColor4f const& colour, int width, int height, NyxFont* font,
                                   char const* const names[2], char const* who, char const* no_target) {
    if (!settings_.use_fbo && !settings_.use_pbuffer) {
        Kbx::log.logPrintf(Kbx::LOG_DEBUG, "VskAircraftVisual::%s() - %s", who, no_target);
        return;
    }
    if (!text || !*text) {
        Kbx::log.logPrintf(Kbx::LOG_DEBUG, "VskAircraftVisual::%s() - empty string", who);
        return;
    }
    std::vector<KbxRef<NyxNode>> nodes;
    if (root_) {
        root_->findNodeSubstr(names[0], nodes);
        root_->findNodeSubstr(names[1], nodes);
    }
    // A null root_ also ends here, since it leaves the list empty. That is why root_ can be used
    // without a test further down.
    if (nodes.empty()) {
        Kbx::log.logPrintf(Kbx::LOG_DEBUG, "VskAircraftVisual::%s() - no nodes found", who);
        return;
    }
    // A node without a state of its own gets one for the texture to go in.
    for (auto const& node : nodes)
        if (!node->state_) node->state_ = new NyxState;
    // Holds a reference for the length of the call, whether the font came from the caller or from
    // the font manager.
    KbxRef<NyxFont> held = font;
    if (!held) {
        held = registrationFont(settings_);
        if (!held) return;  // the font manager has said why
    }
    Vsk::applyTextTexture(root_->scene_, nodes, nullptr, text, width, height, colour, NyxColor4f(1, 1, 1, 1),
                          held.get(), settings_.use_fbo, settings_.use_pbuffer, settings_.multisample_fbo);
}

// The reflection texture is projected onto the canopy's inside by object
// coordinates: s across its y extent, t across its x extent.
void VskAircraftVisual::initCanopyReflection() {
    // Called by initAnimations once canopy_inside_ is known to exist. With mode 0 no texture is
    // made, so canopyReflectionDue answers false from then on.
    if (settings_.canopy_reflection_mode == 0) {
        canopy_inside_->hidden_ = true;
        return;
    }
    std::vector<KbxRef<NyxNode>> groups;
    root_->findType(NyxVertexArrayGroup::Type(), groups);
    if (groups.size() > 1) std::fputs("Warning: found more than one Vertex Array Group, using first one...\n", stderr);
    std::vector<KbxRef<NyxNode>> renders;
    canopy_inside_->findType(NyxIndexRender::Type(), renders);
    // Start values beyond any expected coordinate, so that the first vertex replaces all four. The
    // flag tells an empty canopy from one with real bounds, which these numbers alone would not.
    float xmin = 999999, ymin = 999999, xmax = -999999, ymax = -999999;
    bool any = false;
    for (auto const& node : renders) {
        auto const& render = static_cast<NyxIndexRender const&>(*node);
        // The group that draws this node; the model's first only where it
        // has none. Indices past its array are not followed.
        NyxVertexArrayGroup const* group = render.findArrayGroup();
        if (!group && !groups.empty()) group = static_cast<NyxVertexArrayGroup const*>(groups.front().get());
        NyxVertexArray const* vertices = group ? group->vertex_array_.get() : nullptr;
        if (!vertices) continue;
        int const n = vertices->getSize();
        for (auto const& indices : render.getIndexArrays()) {
            if (!indices) continue;
            for (int i = 0; i < indices->getSize(); ++i) {
                // Bounds are taken over the indexed vertices only, because the array may also hold
                // vertices of other parts, and those would stretch the mapping.
                int const k = indices->getIndex(i);
                if (k < 0 || k >= n) continue;
                AmxPoint3d const p = vertices->getPoint3d(k);
                xmin = std::min(xmin, float(p.x)), xmax = std::max(xmax, float(p.x));
                ymin = std::min(ymin, float(p.y)), ymax = std::max(ymax, float(p.y));
                any = true;
            }
        }
    }
    float const dx = xmax - xmin, dy = ymax - ymin;
    // No vertices to map, or a canopy flat in x or y: the planes would
    // divide by zero. Without a mapping there is no reflection.
    if (!any || !(dx > 0) || !(dy > 0)) {
        Kbx::log.logPrintf(Kbx::LOG_WARNING, "VskAircraftVisual: canopy reflection off: %s",
                           any ? "the canopy has no extent in x or y" : "no vertices found under the canopy");
        canopy_inside_->hidden_ = true;
        return;
    }

    NyxTextureManager* manager = &root_->scene_->texture_manager_;
    KbxRef<NyxTexture> texture;
    // Decides how the reflection is filled later: the FBO texture is rendered into between
    // beginCanopyTextureRender and endCanopyTextureRender, while the plain one is copied by
    // updateCanopyTexture. No frame buffer is set up at this point; the first begin call does
    // that.
    if (settings_.use_fbo) texture = new NyxFBOTexture(manager, 512, 512, 24, NyxImage::RGBA_32, GL_TEXTURE_2D);
    else texture = new NyxTexture2D(manager, NyxImage::RGBA_32);
    texture->setParameters(GL_CLAMP, GL_CLAMP, GL_LINEAR, GL_LINEAR);
    canopy_texture_ = texture;

    KbxRef<NyxState> state = new NyxState;
    state->setTexture(canopy_texture_.get(), 0);
    NyxTextureUnit* unit = state->getTextureUnit(0);
    unit->enable(GL_TEXTURE_2D);
    unit->enable(GL_TEXTURE_GEN_S);
    unit->enable(GL_TEXTURE_GEN_T);
    unit->disable(GL_TEXTURE_GEN_R);
    unit->disable(GL_TEXTURE_GEN_Q);
    KbxRef<NyxTextureGen> gen = new NyxTextureGen;
    gen->setMode(GL_OBJECT_LINEAR);
    // Each plane maps the canopy's extent onto 0 to 1. With y from -0.4 to 0.4, dy is 0.8, the
    // factor 1.25 and the offset 0.5, so y = 0.2 gives s = 0.25 + 0.5 = 0.75. With x from 1 to 3,
    // t is x / 2 - 0.5, so x = 2.5 gives 0.75.
    gen->setPlane(GL_S, AmxPlane3f(0, 1 / dy, 0, -ymin / dy));
    gen->setPlane(GL_T, AmxPlane3f(1 / dx, 0, 0, -xmin / dx));
    unit->generator_ = gen;
    // The reflection is a thin blended layer: unlit, so its brightness comes from the texture, and
    // without depth writes, so it does not block what is drawn behind it afterwards.
    state->disable(GL_LIGHTING);
    state->enable(GL_BLEND);
    state->addAttribute(new NyxDepthMask(false));
    state->addAttribute(new NyxBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA));
    // The alpha is read here once, so canopy_ref_alpha_ has to be set before initialize for a
    // different strength to show.
    state->addAttribute(new NyxColorAttribute(NyxColor4f(1, 1, 1, canopy_ref_alpha_)));
    // Replaces the node's whole state, so whatever the model file gave this node no longer
    // applies.
    canopy_inside_->state_ = state;
}

// Sets up the buffers on first use, when fb_ is still 0. On false nothing has been enabled, so the
// caller should render the reflection and call endCanopyTextureRender only after true.
bool VskAircraftVisual::beginCanopyTextureRender() {
    auto* fbo = dynamic_cast<NyxFBOTexture*>(canopy_texture_.get());
    if (!fbo) return false;
    if (fbo->fb_ == 0) {
        Kbx::logDebug() << "Initialize canopy FBO" << Kbx::endl;
        if (!fbo->initBuffers()) {
            Kbx::logError() << "Initialize canopy FBO failed!" << Kbx::endl;
            return false;
        }
    }
    fbo->enableBuffers();
    return true;
}

// Tests the texture's type again, but not whether a begin came before; keeping the two calls
// paired is up to the caller.
bool VskAircraftVisual::endCanopyTextureRender() {
    auto* fbo = dynamic_cast<NyxFBOTexture*>(canopy_texture_.get());
    if (!fbo) return false;
    fbo->disableBuffers();
    return true;
}

// The counterpart for the plain texture, called after the view has been rendered. Without a canopy
// texture the cast gives null and nothing happens.
void VskAircraftVisual::updateCanopyTexture(int size) {
    if (auto* plain = dynamic_cast<NyxTexture2D*>(canopy_texture_.get())) plain->setOffscreenImage(0, 0, size, size, 0);
}

// Shows or hides the node and leaves the texture alone. canopyReflectionDue does not look at this
// flag, so hiding the node does not by itself stop the rendering.
void VskAircraftVisual::enableCanopyReflections(bool on) {
    if (canopy_inside_) canopy_inside_->hidden_ = !on;
}

// Mode 1 is due only while canopy_update_pending_ is set; other modes except 0, such as 2, are due
// at every call. The query leaves the flag as it is, so the caller has to clear it after
// rendering. The texture test also covers a canopy that could not be mapped.
bool VskAircraftVisual::canopyReflectionDue() const {
    if (!canopy_texture_ || settings_.canopy_reflection_mode == 0) return false;
    return settings_.canopy_reflection_mode != 1 || canopy_update_pending_;
}
