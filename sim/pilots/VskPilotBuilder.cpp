/*
 * Creates the pilot objects by kind and runs their configuration readers. Nothing here keeps the
 * returned pointers, so ownership passes to the caller.
 */
#include "VskPilotBuilder.h"

#include "VskAutoPilot.h"
#include "VskHumanPilot.h"
#include "VskResearchPilot.h"
#include "VskSoaringPilot.h"
#include "VskTestPilot.h"
#include "VskTowPilot.h"
#include "VskUAVPilot.h"

VskPilot* VskPilotBuilder::createPilot(PilotKind kind, VskAircraft& /*aircraft*/) {
    switch (kind) {
    case AUTO_PILOT: return new VskAutoPilot;
    case TOW_PILOT: return new VskTowPilot;
    case TEST_PILOT: return new VskTestPilot;
    case RESEARCH_PILOT: return new VskResearchPilot;
    case UAV_PILOT: return new VskUAVPilot;
    case SOARING_PILOT: return new VskSoaringPilot;
    default: return nullptr;
    }
}

// A pilot not derived from VskAutoPilot has no file to read and counts as success; for the others
// the virtual call reaches the most derived reader.
bool VskPilotBuilder::initializePilot(VskPilot& pilot, char const* file) {
    auto* autopilot = dynamic_cast<VskAutoPilot*>(&pilot);
    return autopilot ? autopilot->initialize(file) : true;
}

VskPilot* VskPilotBuilder::createHumanPilot(VskAircraft& /*aircraft*/) {
    auto* pilot = new VskHumanPilot;
    pilot->initialize();
    return pilot;
}
