#pragma once
// The atmosphere in the scene: a render node named "Atmosphere" that draws
// the debug pictures of the weather, the arrows up the centre lines of the
// thermals near the aircraft and the streamline arrows and rotor marks of
// the lee waves found so far. It reads the atmosphere and changes nothing.
//
// Drawing coordinates are earth-centred, relative to the terrain's current
// origin (TzxTerrain::curr_origin_); the waves fade with the camera's
// height (TzxTerrain::cam_pos_). Never culled.

#include <vector>

#include "AmxPoint.h"
#include "NyxRenderNode.h"

class VskAtmosphere;
class VskThermal;
class VskWave;

class VskAtmosphereNode : public NyxRenderNode {
public:
    // The atmosphere must outlive the node.
    VskAtmosphereNode(NyxScene* scene, VskAtmosphere const& atmosphere);

    // Centre at the origin, infinite radius.
    void recalcBSphere() override;
    void redraw(NyxCamera const& camera, AmxTransform3f const& modelview) override;

    // Where the current aircraft is; without one no thermal is drawn.
    void setAircraft(double lat, double lon);
    void clearAircraft() { has_aircraft_ = false; }

    // Arrows up a thermal's centre line, in metres north, east and down of
    // its foot: one triangle strip per arrow (the twisted shaft, the head's
    // two corners and its tip). None for a thermal without a path.
    static std::vector<std::vector<AmxPoint3f>> thermalArrows(VskThermal const& thermal);
    // Draws a thermal's arrows, relative to the earth-centred reference
    // point; nothing for a thermal weaker than 1 m/s.
    static void drawThermal(VskThermal const& thermal, AmxPoint3d const& reference);
    // Draws a wave's arrows and rotor marks (geometry of its initGraphics),
    // relative to the earth-centred reference point, faded by the height and
    // distance of the earth-centred camera position.
    static void drawWave(VskWave const& wave, AmxPoint3d const& reference, AmxPoint3d const& camera);

    // Thermals whose foot is farther from the aircraft are not drawn, m.
    double thermal_draw_distance_ = 20000.0;

private:
    VskAtmosphere const& atmosphere_;
    bool has_aircraft_ = false;
    double aircraft_lat_ = 0.0;
    double aircraft_lon_ = 0.0;
};
