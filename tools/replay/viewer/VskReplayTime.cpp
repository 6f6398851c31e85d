#include "VskReplayTime.h"

#include <algorithm>

#include "KbxLogger.h"
#include "VskPlaybackAircraft.h"
#include "VskTrackingAircraft.h"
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
    double edge = 0.0;
    bool const live = liveEdge(module, edge);
    for (VskAircraft* a : module.aircraftList()) {
        if (only && a != only) continue;
        auto* replay = dynamic_cast<VskPlaybackAircraft*>(a);
        if (!replay) continue;
        double t = replay->curr_time_ + s;
        if (live && dynamic_cast<VskTrackingAircraft*>(a)) t = std::min(t, edge);
        replay->curr_time_ = t;
    }
}

void back(VskFlightModule& module, double s, VskAircraft const* only) {
    Kbx::log.logPrintf(Kbx::LOG_INFO, "Replay time moved by %+.0f s", -s);
    for (VskAircraft* a : module.aircraftList()) {
        if (only && a != only) continue;
        auto* replay = dynamic_cast<VskPlaybackAircraft*>(a);
        if (replay && replay->curr_time_ > s) replay->curr_time_ -= s;
    }
}

}  // namespace VskReplayTime
