/*
 * Builds the scene nodes that show an aircraft and hands them back as hooks. A model file is
 * loaded, hung under a new transform and given its block's turn and offset once. The position over
 * the terrain sits in a separate node, so moving the aircraft through place() leaves the model's
 * own matrix untouched.
 */
#include "VskSimBuilder.h"

#include "Amx.h"
#include "KbxLogger.h"
#include "NyxGroup.h"
#include "NyxNativeIO.h"
#include "NyxScene.h"

VskModelVisual::VskModelVisual(NyxScene* scene, KbxRef<NyxNode> model, bool cockpit)
    : root_(new NyxTransform(scene)), cockpit_(cockpit) {
    root_->name_ = cockpit ? "Cockpit visual" : "Aircraft visual";
    root_->addChild(model.get());
}

VskGeoPlacement::VskGeoPlacement(NyxScene* scene) : node_(new TzxGeoGfxNode(scene, Tzx::COOSYS_SURFACE)) {
    node_->name_ = "Aircraft placement";
}

void VskGeoPlacement::place(double lat, double lon, double alt) { node_->setPosition(lat, lon, alt); }

VskVisualHook* VskSimBuilder::loadModel(ModelBlock const& block, VskAircraft&, VskFlightContext&) {
    NyxNativeIO io;
    KbxRef<NyxGroup> model =
        io.load(scene_, block.model_path.c_str(), block.texture_dir.c_str(), &scene_->texture_manager_);
    // Nothing has been made yet, so a failed load returns null and callers must expect it.
    if (!model) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "couldn't read model file %s", block.model_path.c_str());
        return nullptr;
    }
    auto* visual = new VskModelVisual(scene_, KbxRef<NyxNode>(model.get()), block.cockpit);
    // The block's turn of the model (about y, then x, then z; degrees),
    // then its offset in body axes.
    AmxTransform3f ry, rx, rz, t;
    ry.rotateY(static_cast<float>(block.rotate.y * Amx::deg_to_rad));
    rx.rotateX(static_cast<float>(block.rotate.x * Amx::deg_to_rad));
    rz.rotateZ(static_cast<float>(block.rotate.z * Amx::deg_to_rad));
    t.setTranslate(static_cast<float>(block.translate.x), static_cast<float>(block.translate.y),
                   static_cast<float>(block.translate.z));
    // The rightmost factor acts first, so the offset is added after the turns and is not turned
    // itself: translate (2, 0, 0) shifts the model 2 along body x whatever rotate holds.
    visual->model_matrix_ = t * rz * rx * ry;
    visual->root_->setTransMatrix(visual->model_matrix_);
    return visual;
}

VskGeoNodeHook* VskSimBuilder::createGeoNode(VskAircraft&, VskLabelHook*) { return new VskGeoPlacement(scene_); }
