/*
 * Moves replay clocks by passing the module's aircraft list to shiftReplayTimes(). shift() carries
 * the live edge when there is one and asks for ShiftBack::unlimited, as its s may be negative;
 * back() carries no edge and asks for past_shift_only. With a server time of 6000 and a delay of
 * 900, the edge is 5100.
 */
#include "VskReplayTime.h"

#include <optional>

#include "KbxLogger.h"
#include "VskReplayShift.h"
#include "flight/VskFlightModule.h"

namespace VskReplayTime {

bool liveEdge(VskFlightModule const& module, double& edge) {
    int delay = 0;
    if (!module.tracking_client_ || !module.liveTracking(delay)) return false;
    edge = module.tracking_client_->serverTime() - delay;
    return true;
}

void shift(VskFlightModule& module, double s, VskAircraft const* only) {
    Kbx::log.logPrintf(Kbx::LOG_INFO, "Replay time moved by %+.0f s", s);
    std::optional<double> live_edge;
    if (double edge = 0.0; liveEdge(module, edge)) live_edge = edge;
    Vsk::shiftReplayTimes(module.aircraftList(), s, only, live_edge, Vsk::ShiftBack::unlimited);
}

void back(VskFlightModule& module, double s, VskAircraft const* only) {
    Kbx::log.logPrintf(Kbx::LOG_INFO, "Replay time moved by %+.0f s", -s);
    Vsk::shiftReplayTimes(module.aircraftList(), -s, only, std::nullopt, Vsk::ShiftBack::past_shift_only);
}

}  // namespace VskReplayTime
