/*
 * Gives the time in seconds from a replaceable source or the steady clock.
 */
#include "widgets/VskWidgetClock.h"

#include <chrono>
#include <utility>

namespace {

std::function<double()>& source() {
    static std::function<double()> s;
    return s;
}

}  // namespace

namespace VskWidgetClock {

double now() {
    // An empty function, as after setSource(nullptr), selects the steady clock.
    if (source()) return source()();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void setSource(std::function<double()> s) { source() = std::move(s); }

}  // namespace VskWidgetClock
