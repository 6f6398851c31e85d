#pragma once
// Ground queries of the terrain, as the flight dynamics, the weather and the
// pilots ask them. The terrain group implements them over its streamed tiles;
// tests implement them over simple shapes. Latitude and longitude in degrees,
// heights in metres above the sphere of Tzx::earth_radius.

#include <cstdint>
#include <functional>
#include <limits>

#include "AmxPoint.h"
#include "AmxVector.h"

class KbxMutex;
class TzxSearchTriangle;

class TzxGroundQuery {
public:
    // Elevation returned where no terrain holds the point.
    static constexpr double no_data = std::numeric_limits<double>::max();

    virtual ~TzxGroundQuery();

    // Finds the ground triangle under the point and fills the record (corners,
    // weights, height, tile; marks the normal dirty). False when there is
    // none; the record then keeps its previous answer.
    virtual bool findTriangle(double lat, double lon, TzxSearchTriangle& tri) const = 0;

    // Ground elevation at the point from the data at hand, at about the given
    // resolution (m); no_data when no terrain holds the point.
    virtual double calcElevation(double lat, double lon, double resolution) const = 0;

    // Ground elevation at least as fine as the record's resolution; the
    // streaming terrain may load data before it answers. This default answers
    // from findTriangle, or no_data.
    virtual double calcElevationGuaranteed(double lat, double lon, TzxSearchTriangle& tri) const;

    // The same answer for a thread that shares the ground with the frame
    // under mutex (not held by the caller): the ground is looked at and
    // changed only with mutex held, taken behind the frame
    // (KbxMutex::lockBehind), but tile data is read from file with it let
    // go, so the frame does not wait for the load. then runs once with mutex
    // held, right after the answer, told whether data was loaded for it.
    // This default holds the mutex around calcElevationGuaranteed, loaded
    // when loadedBytes grew.
    virtual double calcElevationBeside(double lat, double lon, TzxSearchTriangle& tri, KbxMutex& mutex,
                                       std::function<void(bool loaded)> const& then) const;

    // Ground normal (north-east-down, upward normals have negative z) under
    // the point; false when no terrain holds it. This default answers from
    // findTriangle with a fresh record.
    virtual bool calcNormal(double lat, double lon, AmxVector3d& normal) const;

    // First point where the ray from origin along dir (earth-centred axes, m)
    // meets the ground within max_dist metres; false when it meets none.
    virtual bool intersectRay(AmxPoint3d const& origin, AmxVector3d const& dir, double max_dist,
                              AmxPoint3d& hit) const = 0;

    // Lock of the background reader, taken around each pass over its request
    // queues; a long series of queries may hold it so the reader does not work
    // meanwhile. Taken before the terrain mutex. Null without a reader.
    virtual KbxMutex* readerLock() const { return nullptr; }

    // Bytes of terrain data loaded so far; grows when a guaranteed query had
    // to load finer data, so a background searcher can give way.
    virtual std::int64_t loadedBytes() const { return 0; }
};
