#include "airspace/VskAirspaceItem.h"

#include "airspace/VskAirspace.h"

VskAirspaceItem::VskAirspaceItem() = default;
VskAirspaceItem::~VskAirspaceItem() = default;

bool VskAirspaceItem::isInside(double lat, double lon) const {
    for (KbxRef<VskAirspaceGeometry> const& g : geometries_) {
        if (g.valid() && g->isInside(lat, lon)) return true;
    }
    return false;
}

bool VskAirspaceItem::isInside(double lat, double lon, double alt, double ground_elev) const {
    float const lower = floor_ref_ == Vsk::alt_agl ? static_cast<float>(floor_ + ground_elev) : floor_;
    float const upper = ceiling_ref_ == Vsk::alt_agl ? static_cast<float>(ceiling_ + ground_elev) : ceiling_;
    if (alt < lower || alt > upper) return false;
    return isInside(lat, lon);
}

void VskAirspaceItem::redraw2D(VskAirspace const* airspace, VskAirspaceCanvas& canvas) const {
    for (KbxRef<VskAirspaceGeometry> const& g : geometries_) {
        if (g.valid()) g->redraw2D(airspace, category_, canvas);
    }
}
