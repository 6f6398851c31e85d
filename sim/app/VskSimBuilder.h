#pragma once
// What the simulator gives an aircraft when it is built: its exterior and
// cockpit models from their native model files, and the placed node that
// carries the exterior model over the terrain. Panel, sound, pilots, label,
// ribbon and spray are not made here yet: the aircraft flies without them.

#include "KbxRef.h"
#include "NyxTransform.h"
#include "objects/TzxGeoGfxNode.h"
#include "VskAircraftBuilder.h"
#include "hooks/VskGeoNodeHook.h"
#include "hooks/VskVisualHook.h"

class NyxScene;

// A loaded model under a transform of its own: the exterior's in body axes
// under the aircraft's placed node, the cockpit's moved in front of the
// camera by the view step.
class VskModelVisual : public VskVisualHook {
public:
    VskModelVisual(NyxScene* scene, KbxRef<NyxNode> model, bool cockpit);

    bool isHidden() const override { return root_->hidden_; }

    KbxRef<NyxTransform> root_;
    bool cockpit_;
    // The model block's turn and offset, body axes; the cockpit's view
    // matrix is applied after it.
    AmxTransform3f model_matrix_;
};

// The exterior model's place: latitude, longitude, altitude and attitude.
class VskGeoPlacement : public VskGeoNodeHook {
public:
    explicit VskGeoPlacement(NyxScene* scene);

    void place(double lat, double lon, double alt) override;

    KbxRef<TzxGeoGfxNode> node_;
};

class VskSimBuilder : public VskAircraftBuilder {
public:
    explicit VskSimBuilder(NyxScene* scene) : scene_(scene) {}

    VskVisualHook* loadModel(ModelBlock const& block, VskAircraft& aircraft, VskFlightContext& context) override;
    VskGeoNodeHook* createGeoNode(VskAircraft& aircraft, VskLabelHook* label) override;

private:
    NyxScene* scene_;
};
