#pragma once
// A flight's live-tracking client set up from its situation and options,
// and its tracked flights registered, in the order the client needs.

#include "VskOptions.h"
#include "VskSituation.h"

class VskTrackingAircraft;
class VskVPosClient;

namespace Vsk {

// Login, query date, competition, mode, poll interval and compression.
// False, with "error: Illegal tracking mode: <mode>" logged, for a mode
// other than PILOT, VIEWER and COMPETITION.
bool configureTracking(VskVPosClient& client, VskSituation const& situation, VskOptions const& options);

// The flight's tracker id onto the aircraft; with a delay of 0 or more, the
// client's data delay and the aircraft's start time (server time less the
// delay); then the aircraft is registered. Before the client starts.
void addTrackedFlight(VskVPosClient& client, VskTrackingAircraft& aircraft, VskSituation::Flight const& flight);

}  // namespace Vsk
