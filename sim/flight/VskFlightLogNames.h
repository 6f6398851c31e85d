#pragma once
// The log names held by living aircraft other than the user's, so that two
// of them never write one file (see VskAircraft::flightLogPath).

#include <string>

class VskAircraft;

namespace VskFlightLogNames {

// The path without extension the aircraft writes for that wanted one: the
// name it holds when it was taken for the same wanted path, else wanted
// itself when free, or wanted_2, wanted_3 ...; taken says whether a name
// was taken now. The aircraft holds it until release.
std::string hold(VskAircraft const* aircraft, std::string const& wanted, bool& taken);
// Gives the aircraft's name back (when it dies).
void release(VskAircraft const* aircraft);

}  // namespace VskFlightLogNames
