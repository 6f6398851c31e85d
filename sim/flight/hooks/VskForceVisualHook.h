#pragma once
// The drawing side of an aerodynamic model's force arrows: a group of one
// arrow per panel that the scene shows in body axes. The model owns the hook
// and feeds it after each step; the scene side builds and owns the nodes.

#include <cstddef>

#include "AmxPoint.h"
#include "AmxVector.h"

class NyxGroup;
class NyxScene;

class VskForceVisualHook {
public:
    virtual ~VskForceVisualHook() = default;

    // A new group of count arrows in the scene, dropping any built before.
    virtual NyxGroup* build(NyxScene* scene, std::size_t count) = 0;
    // Arrow i from the point (body axes, m) along the vector, with the
    // panel's angles in degrees and its coefficients, control deflection
    // and Reynolds number riding along.
    virtual void update(std::size_t i, AmxPoint3d const& point, AmxVector3d const& vector, double alpha,
                        double beta, double cl, double cd, double cm, double delta, double reynolds) = 0;
};
