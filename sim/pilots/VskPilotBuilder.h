#pragma once
// The pilots of an aircraft's definition file: a builder that makes the
// autopilot and the tow pilot for the keys that name them and reads their
// files. Programs with models derive their builder from this one.

#include "VskAircraftBuilder.h"

class VskPilotBuilder : public VskAircraftBuilder {
public:
    // The autopilot or the tow pilot; null for kinds this library lacks.
    VskPilot* createPilot(PilotKind kind, VskAircraft& aircraft) override;
    // Reads the pilot's configuration file; false when it cannot be read.
    bool initializePilot(VskPilot& pilot, char const* file) override;
};
