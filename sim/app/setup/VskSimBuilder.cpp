#include "setup/VskSimBuilder.h"

#include "Amx.h"
#include "KbxLogger.h"
#include "NyxGroup.h"
#include "NyxNativeIO.h"
#include "NyxScene.h"
#include "VskApplication.h"

VskGeoPlacement::VskGeoPlacement(NyxScene* scene) : node_(new TzxGeoGfxNode(scene, Tzx::COOSYS_SURFACE)) {
    node_->name_ = "Aircraft placement";
}

void VskGeoPlacement::place(double lat, double lon, double alt) { node_->setPosition(lat, lon, alt); }

VskVisualHook* VskSimBuilder::loadModel(ModelBlock const& block, VskAircraft& aircraft, VskFlightContext&) {
    NyxNativeIO io;
    KbxRef<NyxGroup> model =
        io.load(scene_, block.model_path.c_str(), block.texture_dir.c_str(), &scene_->texture_manager_);
    if (!model) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "couldn't read model file %s", block.model_path.c_str());
        return nullptr;
    }
    // The block's turn of the model (about y, then x, then z; degrees),
    // then its offset in body axes.
    AmxTransform3f ry, rx, rz, t;
    ry.rotateY(static_cast<float>(block.rotate.y * Amx::deg_to_rad));
    rx.rotateX(static_cast<float>(block.rotate.x * Amx::deg_to_rad));
    rz.rotateZ(static_cast<float>(block.rotate.z * Amx::deg_to_rad));
    t.setTranslate(static_cast<float>(block.translate.x), static_cast<float>(block.translate.y),
                   static_cast<float>(block.translate.z));
    KbxRef<NyxTransform> placed = new NyxTransform(scene_, t * rz * rx * ry);
    placed->name_ = block.cockpit ? "Cockpit visual" : "Aircraft visual";
    placed->addChild(model.get());
    auto* visual = new VskAircraftVisual(VskAircraftVisual::Settings::fromOptions(VskApplication::opts_));
    if (block.cockpit) {
        visual->canopy_ref_alpha_ = static_cast<float>(block.canopy_ref_a);
        visual->canopy_ref_pt_ = AmxPoint3f(static_cast<float>(block.canopy_ref_pt.x),
                                            static_cast<float>(block.canopy_ref_pt.y),
                                            static_cast<float>(block.canopy_ref_pt.z));
    }
    visual->initialize(placed.get(), aircraft);
    return visual;
}

void VskSimBuilder::initializeGearNodes(VskVisualHook& model, VskAircraft& aircraft) {
    if (auto* visual = dynamic_cast<VskAircraftVisual*>(&model)) visual->initializeGearNodes(aircraft);
}

VskGeoNodeHook* VskSimBuilder::createGeoNode(VskAircraft&, VskLabelHook*) { return new VskGeoPlacement(scene_); }
