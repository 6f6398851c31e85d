#pragma once
// The replay clock of every replayed aircraft of a flight, moved as one by
// the viewer's keys, remote words and playback controls.

class VskAircraft;
class VskFlightModule;

namespace VskReplayTime {

// The newest replay time the live-tracking delay allows (server time minus
// the data delay); false while the flight follows no live server.
bool liveEdge(VskFlightModule const& module, double& edge);

// Every replayed aircraft (or only `only`) s seconds on; a live-tracked one
// stops at the live edge.
void shift(VskFlightModule& module, double s, VskAircraft const* only = nullptr);

// Every replayed aircraft (or only `only`) s seconds back, those at s or
// earlier left where they are.
void back(VskFlightModule& module, double s, VskAircraft const* only = nullptr);

}  // namespace VskReplayTime
