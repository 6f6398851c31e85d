/*
 * Holds the values of one thermal, copies them field by field into the network message that
 * buildPacket serialises, and gives a key for ordering thermals by distance from a point.
 */
#include "VskSrvThermal.h"

#include "VskNetMessages.h"

VskSrvThermal::VskSrvThermal(float lat, float lon, float base_, float height_, float radius_, float strength_,
                             float strength2_, float duration_, float start_)
    : latitude(lat),
      longitude(lon),
      base(base_),
      radius(radius_),
      strength(strength_),
      strength2(strength2_),
      height(height_),
      start(start_),
      duration(duration_) {}

bool VskSrvThermal::buildPacket(KbxDataBuf& buf) const {
    VskNet::Thermal t;
    t.latitude = latitude;
    t.longitude = longitude;
    t.base = base;
    t.height = height;
    t.radius = radius;
    t.strength = strength;
    t.strength2 = strength2;
    t.duration = duration;
    t.start_time = start;
    return t.build(buf);
}

// The key is a squared distance in degrees, without a root: offsets of 0.3 and 0.4 give 0.25. It
// serves comparison and is no length in metres.
double thermalKey(VskSrvThermal const& t, double latitude, double longitude) {
    double const dlat = t.latitude - latitude, dlon = t.longitude - longitude;
    return dlon * dlon + dlat * dlat;
}
