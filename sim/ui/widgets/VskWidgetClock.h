#pragma once
// The seconds the widgets measure fades and timers with: a monotonic clock,
// or a source of the caller's own (tests step it by hand).

#include <functional>

namespace VskWidgetClock {

double now();
// An empty function goes back to the monotonic clock.
void setSource(std::function<double()> source);

}  // namespace VskWidgetClock
