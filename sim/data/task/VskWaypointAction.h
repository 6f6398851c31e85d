#pragma once
// Something to do at a waypoint. Actions are shared between copies of a
// waypoint through reference counts, never duplicated.

#include "KbxObject.h"

class VskWaypointAction : public KbxObject {
public:
    VskWaypointAction() = default;
    ~VskWaypointAction() override = default;
};
