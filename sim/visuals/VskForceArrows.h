#pragma once
// The scene side of an aerodynamic model's force arrows: a group with its
// own unlit, untextured state holding one force visual per panel. Handed to
// the model as its force-visual hook.

#include <vector>

#include "KbxRef.h"
#include "NyxGroup.h"
#include "VskForceVisual.h"
#include "hooks/VskForceVisualHook.h"

class VskForceArrows : public VskForceVisualHook {
public:
    NyxGroup* build(NyxScene* scene, std::size_t count) override;
    // Nothing for an arrow the group does not have.
    void update(std::size_t i, AmxPoint3d const& point, AmxVector3d const& vector, double alpha, double beta,
                double cl, double cd, double cm, double delta, double reynolds) override;

    KbxRef<NyxGroup> group_;
    std::vector<KbxRef<VskForceVisual>> arrows_;
};
