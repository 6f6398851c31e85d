/*
 * Adds one offset to the clock of each playback aircraft in a list, passing over other kinds, with
 * a lower or an upper bound where the caller asks for one.
 */
#include "VskReplayShift.h"

#include <algorithm>

#include "VskPlaybackAircraft.h"
#include "VskTrackingAircraft.h"

void Vsk::shiftReplayTimes(VskAircraftList const& aircraft, double seconds, VskAircraft const* only,
                           std::optional<double> live_edge, ShiftBack back) {
    bool const hold_early = seconds < 0.0 && back == ShiftBack::past_shift_only;
    for (VskAircraft* a : aircraft) {
        if (only && a != only) continue;
        auto* replay = dynamic_cast<VskPlaybackAircraft*>(a);
        if (!replay) continue;
        if (hold_early) {
            // With seconds = -10 a clock at 12 goes to 2, while one at 10 or 8 stays put.
            if (replay->curr_time_ > -seconds) replay->curr_time_ += seconds;
            continue;
        }
        double t = replay->curr_time_ + seconds;
        if (live_edge && dynamic_cast<VskTrackingAircraft*>(a)) t = std::min(t, *live_edge);
        replay->curr_time_ = t;
    }
}
