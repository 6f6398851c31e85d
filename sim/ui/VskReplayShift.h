#pragma once
// Replay clocks moved together: the map's keys and the viewer's keys,
// remote words and playback controls all shift them the same way.

#include <optional>

#include "VskFlightView.h"

namespace Vsk {

// How a shift back treats a replay that is no further in than the shift:
// the keys leave it where it is; a remote offset has no lower limit.
enum class ShiftBack { past_shift_only, unlimited };

// Every replayed aircraft of the list (only `only` when it is set) moved by
// seconds; a live-tracked one no later than live_edge when there is one
// (the newest time the tracking delay allows).
void shiftReplayTimes(VskAircraftList const& aircraft, double seconds, VskAircraft const* only,
                      std::optional<double> live_edge, ShiftBack back);

}  // namespace Vsk
