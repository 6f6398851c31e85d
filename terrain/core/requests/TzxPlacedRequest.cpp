/*
 * Turns a tile's corners and mean height into a fixed centre point, from which distance measures
 * to the sphere's surface.
 */
#include "requests/TzxPlacedRequest.h"

#include "TzxTerrain.h"
#include "TzxTools.h"
#include "tiles/TzxTile.h"

TzxPlacedRequest::TzxPlacedRequest(int type, TzxTile* tile) : TzxDataRequest(type), radius_(tile->radius_) {
    TzxTerrain const& t = *tile->terrain_;
    double const lat = (t.latOf(tile->corners_[0]) + t.latOf(tile->corners_[3])) / 2;
    double const lon = (t.lonOf(tile->corners_[0]) + t.lonOf(tile->corners_[3])) / 2;
    centre_ = TzxTools::geoToXYZ(lat, lon, tile->mean_height_);
}

double TzxPlacedRequest::distance(AmxPoint3d const& pos) const {
    // With radius 300, 1000 m gives 700; 200 m gives -100, clamped to 0.
    double const d = (centre_ - pos).length() - radius_;
    return d > 0.0 ? d : 0.0;
}
