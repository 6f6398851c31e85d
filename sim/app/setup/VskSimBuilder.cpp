/*
 * Builds the scene objects an aircraft is shown with and returns them as hooks, all in the one
 * scene given at construction. The order of calls matters: loadModel records the shadow size on
 * the exterior visual, and createGeoNode later reads it from there to make the shadow, so the
 * exterior must already be loaded. A label likewise has to exist before createGeoNode can give it
 * a node. A model or font that cannot be loaded gives null, which the caller must expect.
 */
#include "setup/VskSimBuilder.h"

#include <GL/gl.h>

#include <algorithm>

#include "Amx.h"
#include "KbxLogger.h"
#include "NyxGroup.h"
#include "NyxNativeIO.h"
#include "NyxScene.h"
#include "NyxState.h"
#include "NyxFontManager.h"
#include "VskAircraft.h"
#include "label/VskAircraftLabel.h"
#include "VskApplication.h"
#include "VskDataDir.h"
#include "VskFlightContext.h"
#include "VskOptions.h"
#include "VskTrackRibbon.h"
#include "spray/VskParticleSystem.h"

namespace {
// A larger map costs memory and fill for no visible gain.
constexpr int max_shadow_res = 2048;

// The model's root lit white and shiny, with the cube map on texture unit
// 1; the model's own reflecting parts set up how it is looked up.
void reflectEnvironment(NyxNode& model, NyxCubeMap* map) {
    // A state the model already has is kept and changed in place, so its other settings survive.
    if (!model.state_) model.state_ = new NyxState;
    NyxState& s = *model.state_;
    s.setNewDiffuse(GL_FRONT_AND_BACK, NyxColor4f(1, 1, 1, 1));
    s.setNewAmbient(GL_FRONT_AND_BACK, NyxColor4f(0.4f, 0.4f, 0.4f, 1));
    s.setNewShininess(GL_FRONT_AND_BACK, 32);
    s.setTexture(map, 1);
    s.enableTexture(GL_TEXTURE_CUBE_MAP, 1);
}
}  // namespace

VskGeoPlacement::VskGeoPlacement(NyxScene* scene) : node_(new TzxGeoGfxNode(scene, Tzx::COOSYS_SURFACE)) {
    node_->name_ = "Aircraft placement";
}

void VskGeoPlacement::place(double lat, double lon, double alt) {
    node_->setPosition(lat, lon, alt);
    // The label hangs on a node of its own, so it would stay behind if only the model's node were
    // moved.
    if (label_node_) label_node_->setPosition(lat, lon, alt);
}

VskVisualHook* VskSimBuilder::loadModel(ModelBlock const& block, VskAircraft& aircraft, VskFlightContext&) {
    NyxNativeIO io;
    KbxRef<NyxGroup> model =
        io.load(scene_, block.model_path.c_str(), block.texture_dir.c_str(), &scene_->texture_manager_);
    if (!model) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "couldn't read model file %s", block.model_path.c_str());
        return nullptr;
    }
    // Both are needed: the block has to ask for reflections and the flight must have a map.
    if (block.env_map && env_map_) reflectEnvironment(*model, env_map_.get());
    // The block's turn of the model (about y, then x, then z; degrees),
    // then its offset in body axes.
    AmxTransform3f ry, rx, rz, t;
    ry.rotateY(static_cast<float>(block.rotate.y * Amx::deg_to_rad));
    rx.rotateX(static_cast<float>(block.rotate.x * Amx::deg_to_rad));
    rz.rotateZ(static_cast<float>(block.rotate.z * Amx::deg_to_rad));
    t.setTranslate(static_cast<float>(block.translate.x), static_cast<float>(block.translate.y),
                   static_cast<float>(block.translate.z));
    // The rightmost matrix acts first, so the model is turned and then shifted. The offset itself
    // is therefore not turned: a translate of (1, 0, 0) moves the model 1 along body x whatever
    // the angles are.
    KbxRef<NyxTransform> placed = new NyxTransform(scene_, t * rz * rx * ry);
    placed->name_ = block.cockpit ? "Cockpit visual" : "Aircraft visual";
    placed->addChild(model.get());
    auto* visual = new VskAircraftVisual(VskAircraftVisual::Settings::fromOptions(VskApplication::opts_));
    // The canopy values are set before initialize is called and only for the cockpit; an exterior
    // keeps the visual's defaults.
    if (block.cockpit) {
        visual->canopy_ref_alpha_ = static_cast<float>(block.canopy_ref_a);
        visual->canopy_ref_pt_ = AmxPoint3f(static_cast<float>(block.canopy_ref_pt.x),
                                            static_cast<float>(block.canopy_ref_pt.y),
                                            static_cast<float>(block.canopy_ref_pt.z));
    }
    visual->initialize(placed.get(), aircraft);
    if (!block.cockpit && block.shadow) {
        // Made with the placed node the aircraft gets later (createGeoNode).
        if (block.shadow_res <= 0) {
            Kbx::log.logPrintf(Kbx::LOG_WARNING, "shadow_res %d: the aircraft casts no shadow", block.shadow_res);
        } else {
            // Only the size is noted here: 1024 stays 1024, while 4096 becomes 2048 with a
            // warning. Zero or less never reaches this line.
            visual->shadow_map_size_ = std::min(block.shadow_res, max_shadow_res);
            if (block.shadow_res > max_shadow_res)
                Kbx::log.logPrintf(Kbx::LOG_WARNING, "shadow_res %d: using %d", block.shadow_res, max_shadow_res);
        }
    }
    return visual;
}

// A hook of another type is passed over silently.
void VskSimBuilder::initializeGearNodes(VskVisualHook& model, VskAircraft& aircraft) {
    if (auto* visual = dynamic_cast<VskAircraftVisual*>(&model)) visual->initializeGearNodes(aircraft);
}

VskGeoNodeHook* VskSimBuilder::createGeoNode(VskAircraft& aircraft, VskLabelHook* label) {
    auto* placement = new VskGeoPlacement(scene_);
    // A missing exterior or one of another type gives a null cast, and the placement then has no
    // shadow.
    if (auto* ext = dynamic_cast<VskAircraftVisual*>(aircraft.ext_visual_); ext && ext->shadow_map_size_ > 0) {
        placement->shadow_ = new TzxShadowObject(placement->node_.get(), ext->shadow_map_size_);
        placement->shadow_->up_[2] = -1.0f;
        // Off until the aircraft's first update gives it the sun.
        placement->shadow_->enabled_ = false;
        // The visual and the placement refer to the same shadow object, so what the visual changes
        // on its update acts on the one cast from this node.
        ext->shadow_ = placement->shadow_.get();
    }
    // Without a label label_node_ stays null, which place() tests for.
    if (auto* visual = dynamic_cast<VskLabelVisual*>(label)) {
        placement->label_node_ = new TzxGeoGfxNode(scene_, Tzx::COOSYS_SURFACE);
        placement->label_node_->name_ = "Label placement";
        placement->label_node_->addChild(visual->label_.get());
    }
    return placement;
}

VskLabelHook* VskSimBuilder::createLabel(VskAircraft&, VskFlightContext& context) {
    VskOptions const& o = context.options();
    KbxRef<NyxFont> font(NyxFontManager::getFont(Vsk::data_dir + "/fonts/arial.ttf", o.label_size, NyxFont::TEXTURE));
    // The aircraft simply goes without a label.
    if (!font) return nullptr;
    return new VskLabelVisual(scene_, font.get(), o);
}

VskRibbonHook* VskSimBuilder::createRibbon(VskAircraft& aircraft, double offset) {
    return new VskRibbonVisual(scene_, aircraft, offset);
}

VskParticleHook* VskSimBuilder::createParticles(VskAircraft& aircraft) { return new VskParticleVisual(scene_, aircraft); }
