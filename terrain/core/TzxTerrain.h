#pragma once
// The terrain data set. So far only its class-wide rendering origin: scene
// coordinates of everything placed on the earth are taken relative to it,
// so that floats keep their precision near the camera.

#include "AmxPoint.h"

class TzxTerrain {
public:
    // Earth-centred point (m) that drawing coordinates are relative to; the
    // simulator moves it with the viewpoint.
    static inline AmxPoint3d curr_origin_{0.0, 0.0, 0.0};
};
