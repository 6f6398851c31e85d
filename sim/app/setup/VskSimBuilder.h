#pragma once
// What the simulator gives an aircraft when it is built: its exterior and
// cockpit models from their native model files (VskAircraftVisual, the
// block's turn and offset on a transform above the loaded model; the
// exterior's root hangs under the placed node, the cockpit's is moved in
// front of the camera by the view step), the placed node that carries
// the exterior model over the terrain with its shadow, the label on a placed node of its
// own, the track ribbon, the water-ballast spray, the sound set and the
// automatic pilots its file names, and the instrument panel of its panel
// file, hung into the cockpit model (VskSimBuilderPanel.cpp). A model whose
// block asks for the environment reflects the flight's cube map.

#include "KbxRef.h"
#include "NyxCubeMap.h"
#include "NyxTransform.h"
#include "objects/TzxGeoGfxNode.h"
#include "objects/TzxShadowObject.h"
#include "VskPilotBuilder.h"
#include "hooks/VskGeoNodeHook.h"
#include "hooks/VskVisualHook.h"
#include "VskAircraftVisual.h"
#include "VskMixerControl.h"

class NyxScene;

// The exterior model's place: latitude, longitude, altitude and attitude.
class VskGeoPlacement : public VskGeoNodeHook {
public:
    explicit VskGeoPlacement(NyxScene* scene);

    void place(double lat, double lon, double alt) override;

    KbxRef<TzxGeoGfxNode> node_;
    // The label's own placed node (the flight's label group draws it with
    // its state); null without a label.
    KbxRef<TzxGeoGfxNode> label_node_;
    // The exterior model's shadow on the terrain, cast by this node's
    // children; null when the model casts none.
    KbxRef<TzxShadowObject> shadow_;
};

class VskSimBuilder : public VskPilotBuilder {
public:
    explicit VskSimBuilder(NyxScene* scene) : scene_(scene) {}

    VskVisualHook* loadModel(ModelBlock const& block, VskAircraft& aircraft, VskFlightContext& context) override;
    VskGeoNodeHook* createGeoNode(VskAircraft& aircraft, VskLabelHook* label) override;
    // The label in the options' label size; null when its font is missing.
    VskLabelHook* createLabel(VskAircraft& aircraft, VskFlightContext& context) override;
    VskRibbonHook* createRibbon(VskAircraft& aircraft, double offset) override;
    VskParticleHook* createParticles(VskAircraft& aircraft) override;
    void initializeGearNodes(VskVisualHook& model, VskAircraft& aircraft) override;
    // No g-stress model yet: the player sees no vision effect to go with it.
    VskPilot* createHumanPilot(VskAircraft&) override { return nullptr; }
    // Sound sets only while sound is on (VskFlightSound.cpp).
    VskSoundHook* createSound(VskAircraft& aircraft) override;
    bool initializeSound(VskSoundHook& sound, char const* file, VskAircraft& aircraft,
                         VskFlightContext& context) override;

    VskPanelHook* createPanel(VskAircraft& aircraft) override;
    bool initializePanel(VskPanelHook& panel, char const* file, VskAircraft& aircraft,
                         VskFlightContext& context) override;

    // The mixer every aircraft sound is made with; null: no sound.
    KbxRef<VskMixerControl> mixer_;
    // The flight's environment map, for models whose block sets env_map;
    // null while environment mapping is off.
    KbxRef<NyxCubeMap> env_map_;

private:
    NyxScene* scene_;
};
