// Steps demo aircraft in still standard air over level ground for a number
// of steps with callgrind's collection switched on around the steps alone,
// so that `valgrind --tool=callgrind --collect-atstart=no` counts the
// instructions (and, with --cache-sim=yes, the cache misses) of the steps
// and nothing of the loading:
//   vt_stepcount <data dir> <aircraft id> <steps> [aircraft]
// With a number of aircraft, a fleet of that many is built and each step
// steps every one of them once, as a frame of the fleet benchmark does.
// The aircraft fly 500 steps first (a fleet 50), so that the counted ones
// are steady flight.

#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../StillFlight.h"
#include "VskAircraft.h"
#include "VskDataDir.h"

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: %s <data dir> <aircraft id> <steps> [aircraft]\n", argv[0]);
        return 2;
    }
    Vsk::data_dir = argv[1];
    int const steps = std::atoi(argv[3]);
    int const n = argc == 5 ? std::atoi(argv[4]) : 1;
    if (n < 1) {
        std::fprintf(stderr, "%s: no aircraft\n", argv[0]);
        return 2;
    }
    benchsupport::StillFlight flight;
    std::vector<std::unique_ptr<VskAircraft>> fleet;
    std::string const dir = Vsk::data_dir + "/aircraft/" + argv[2];
    for (int i = 0; i < n; ++i) {
        fleet.push_back(std::make_unique<VskAircraft>());
        if (!fleet.back()->initialize(dir.c_str(), "aircraft.cfg", flight)) {
            std::fprintf(stderr, "%s: %s not loaded\n", argv[0], argv[2]);
            return 1;
        }
    }
    // One aircraft as it always flew; a fleet on the benchmark's grid of
    // 1 km cells, headings all round.
    for (int i = 0; i < n; ++i) {
        VskAircraft& ac = *fleet[static_cast<std::size_t>(i)];
        if (n == 1) {
            ac.setPosition(47.0, 8.0, 1000.0);
            ac.setRotations(0.0, -0.02, 0.0);
        } else {
            ac.setPosition(47.0 + 0.009 * (i % 40), 8.0 + 0.013 * (i / 40), 1000.0 + 10.0 * (i % 17));
            ac.setRotations(0.37 * i, -0.02, 0.0);
        }
        ac.setVelocity(28.0);
    }
    int const warm = n == 1 ? 500 : 50;
    for (int i = 0; i < warm; ++i)
        for (auto& ac : fleet) ac->timeStep(0.02, flight);
    CALLGRIND_ZERO_STATS;
    CALLGRIND_TOGGLE_COLLECT;
    for (int i = 0; i < steps; ++i)
        for (auto& ac : fleet) ac->timeStep(0.02, flight);
    CALLGRIND_TOGGLE_COLLECT;
    VskAircraft const& first = *fleet.front();
    if (n == 1)
        std::printf("%s: %d steps, altitude %.3f m\n", argv[2], steps, first.alt_);
    else
        std::printf("%s: %d aircraft, %d steps, first altitude %.3f m\n", argv[2], n, steps, first.alt_);
    for (auto const& ac : fleet)
        if (!ac->active_) return 1;
    return 0;
}
