// Steps one demo aircraft in still standard air over level ground for a
// number of steps with callgrind's collection switched on around the steps
// alone, so that `valgrind --tool=callgrind --collect-atstart=no` counts the
// instructions of the steps and nothing of the loading:
//   vt_stepcount <data dir> <aircraft id> <steps>
// The aircraft flies 500 steps first, so that the counted ones are steady
// flight.

#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "../StillFlight.h"
#include "VskAircraft.h"
#include "VskDataDir.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <data dir> <aircraft id> <steps>\n", argv[0]);
        return 2;
    }
    Vsk::data_dir = argv[1];
    int const steps = std::atoi(argv[3]);
    benchsupport::StillFlight flight;
    VskAircraft aircraft;
    std::string const dir = Vsk::data_dir + "/aircraft/" + argv[2];
    if (!aircraft.initialize(dir.c_str(), "aircraft.cfg", flight)) {
        std::fprintf(stderr, "%s: %s not loaded\n", argv[0], argv[2]);
        return 1;
    }
    aircraft.setPosition(47.0, 8.0, 1000.0);
    aircraft.setRotations(0.0, -0.02, 0.0);
    aircraft.setVelocity(28.0);
    for (int i = 0; i < 500; ++i) aircraft.timeStep(0.02, flight);
    CALLGRIND_ZERO_STATS;
    CALLGRIND_TOGGLE_COLLECT;
    for (int i = 0; i < steps; ++i) aircraft.timeStep(0.02, flight);
    CALLGRIND_TOGGLE_COLLECT;
    std::printf("%s: %d steps, altitude %.3f m\n", argv[2], steps, aircraft.alt_);
    return aircraft.active_ ? 0 : 1;
}
