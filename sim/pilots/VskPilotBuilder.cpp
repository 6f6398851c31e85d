#include "VskPilotBuilder.h"

#include "VskAutoPilot.h"
#include "VskTowPilot.h"

VskPilot* VskPilotBuilder::createPilot(PilotKind kind, VskAircraft& /*aircraft*/) {
    switch (kind) {
    case AUTO_PILOT: return new VskAutoPilot;
    case TOW_PILOT: return new VskTowPilot;
    default: return nullptr;
    }
}

bool VskPilotBuilder::initializePilot(VskPilot& pilot, char const* file) {
    auto* autopilot = dynamic_cast<VskAutoPilot*>(&pilot);
    return autopilot ? autopilot->initialize(file) : true;
}
