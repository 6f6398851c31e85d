#pragma once
// One aerodynamic force as lines in the aircraft's body frame: the force
// in white, its x, y and z parts in red, green and blue, from its point of
// application. Unlit, untextured and without depth test, so it shows
// through the model.

#include "AmxPoint.h"
#include "AmxVector.h"
#include "NyxRenderNode.h"

class VskForceVisual : public NyxRenderNode {
public:
    explicit VskForceVisual(NyxScene* scene);

    // Stores point (m) and force (N) unless the node is hidden; the panel
    // numbers are not shown.
    void update(AmxPoint3d const& point, AmxVector3d const& force, double alpha, double beta, double cl, double cd,
                double cm, double delta, double reynolds);
    // Stores them in any case.
    void setVector(float x, float y, float z, float fx, float fy, float fz);

    // Centre at the point, radius the drawn length of the force; 0 while
    // the group holding the arrow is hidden.
    void recalcBSphere() override;
    void redraw(NyxCamera const& camera, AmxTransform3f const& modelview) override;

    AmxPoint3f position_{0, 0, 0};  // m, body axes
    AmxVector3f force_{0, 0, 0};    // N, body axes
    float scale_ = 0.001f;          // m of line per N
};
