#pragma once
// A shared thermal as the server hands it to its players, and where the
// server finds the thermals alive: the thermal grid in the program, a
// stand-in in the tests.

#include <vector>

#include "KbxDataBuf.h"
#include "KbxObject.h"
#include "KbxRef.h"

class VskSrvThermal : public KbxObject {
public:
    // Packet order: position, base, height, radius, strengths, duration,
    // start (s of the server's day; may lie in the past).
    VskSrvThermal(float latitude, float longitude, float base, float height, float radius, float strength,
                  float strength2, float duration, float start);

    // Appends the THERMAL packet; integer fields are truncated toward zero.
    bool buildPacket(KbxDataBuf& buf) const;
    // When it dies, in s of the server's day (summed as the wire has it).
    float end() const { return start + duration; }

    float latitude, longitude;  // degrees
    float base;                 // m, the foot
    float radius;               // m
    float strength;             // m/s
    float strength2;            // m/s
    float height;               // m above the base
    float start;                // s of the server's day
    float duration;             // s
};

// Nearest first by the plain squared difference of degrees from a point,
// as the players' queues are ordered.
double thermalKey(VskSrvThermal const& t, double latitude, double longitude);

class VskSrvThermalSource {
public:
    virtual ~VskSrvThermalSource() = default;
    // Appends every living thermal; out is not cleared first.
    virtual void getAllThermals(std::vector<KbxRef<VskSrvThermal>>& out) const = 0;
};
