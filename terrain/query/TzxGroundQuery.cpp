#include "TzxGroundQuery.h"

#include "KbxMutex.h"
#include "TzxSearchTriangle.h"

TzxGroundQuery::~TzxGroundQuery() = default;

double TzxGroundQuery::calcElevationGuaranteed(double lat, double lon, TzxSearchTriangle& tri) const {
    return findTriangle(lat, lon, tri) ? tri.height_ : no_data;
}

double TzxGroundQuery::calcElevationBeside(double lat, double lon, TzxSearchTriangle& tri, KbxMutex& mutex,
                                           std::function<void(bool)> const& then) const {
    KbxMutex::Behind lock(mutex);
    std::int64_t const before = loadedBytes();
    double const elevation = calcElevationGuaranteed(lat, lon, tri);
    then(loadedBytes() > before);
    return elevation;
}

bool TzxGroundQuery::calcNormal(double lat, double lon, AmxVector3d& normal) const {
    TzxSearchTriangle tri(0.0f);
    if (!findTriangle(lat, lon, tri)) return false;
    normal = tri.getSmoothNormal();
    return true;
}
