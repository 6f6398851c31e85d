#pragma once
// The pilots of an aircraft's definition file: a builder that makes the
// automatic pilots for the keys that name them, reads their files, and
// gives every aircraft its human pilot's g-stress model. Programs with
// models derive their builder from this one.

#include "VskAircraftBuilder.h"

class VskPilotBuilder : public VskAircraftBuilder {
public:
    // The pilot of that kind; null for kinds this library lacks.
    VskPilot* createPilot(PilotKind kind, VskAircraft& aircraft) override;
    // Reads the pilot's configuration file; false when it cannot be read.
    bool initializePilot(VskPilot& pilot, char const* file) override;
    VskPilot* createHumanPilot(VskAircraft& aircraft) override;
};
