#pragma once
// One recorded track sample of an aircraft.

#include <cstdint>

struct VskFix {
    // Bits of flags.
    enum : std::uint16_t {
        ON_GROUND = 1,  // slower than 10 km/h and within 2 m of the ground
        IGNORE = 2,     // not to be scored
        MOTOR = 4,      // engine running
    };

    float time = 0.0f;      // seconds of the simulation day
    double latitude = 0.0;  // degrees
    double longitude = 0.0; // degrees
    double altitude = 0.0;  // metres
    std::uint16_t flags = 0;
};
