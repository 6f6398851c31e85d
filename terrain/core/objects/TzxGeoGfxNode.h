#pragma once
// A node placed by latitude, longitude and altitude and turned by heading,
// pitch and roll; its matrix maps its children (north-east-down body axes
// when oriented on the surface) into scene coordinates relative to
// TzxTerrain::curr_origin_ and is rebuilt at every traversal, since that
// origin moves with the camera.

#include "AmxPoint.h"
#include "AmxTransform3.h"
#include "NyxTransform.h"

namespace Tzx {
// How a placed node is oriented.
enum Coosys : int {
    COOSYS_EARTH = 1,    // earth-centred axes
    COOSYS_SURFACE = 2,  // the local north-east-down frame at its position
};
}  // namespace Tzx

class TzxGeoGfxNode : public NyxTransform {
public:
    TzxGeoGfxNode(NyxScene* scene, Tzx::Coosys coosys);

    // Degrees and metres above the terrain sphere.
    void setPosition(double lat, double lon, double alt);
    // Degrees.
    void setAttitude(double heading, double pitch, double roll);

    void updateEarthToLocal() const;
    void updateLocalToBody() const;
    void updateTransform();

    // Rebuilds the matrix when flagged and flags it again for the next
    // traversal; never culls the node.
    bool traverse(NyxCamera const& camera, AmxTransform3f const& modelview) override;
    // The transform's sphere, with the matrix rebuilt first when flagged.
    void recalcBSphere() override;

    mutable AmxTransform3f local_to_body_;
    mutable AmxTransform3f earth_to_local_;
    mutable AmxPoint3d ecef_pos_{0.0, 0.0, 0.0};
    Tzx::Coosys coosys_;
    double lat_ = 0.0, lon_ = 0.0, alt_ = 0.0;
    double heading_ = 0.0, pitch_ = 0.0, roll_ = 0.0;
    mutable bool earth_to_local_dirty_ = true;
    mutable bool local_to_body_dirty_ = true;
    bool transform_dirty_ = true;
};
