#pragma once
// One airspace: category, name, vertical limits and its areas.

#include <string>
#include <vector>

#include "KbxObject.h"
#include "KbxRef.h"
#include "VskAltitudeRef.h"
#include "airspace/VskAirspaceGeometry.h"

class VskAirspace;
class VskAirspaceCanvas;

class VskAirspaceItem : public KbxObject {
public:
    VskAirspaceItem();
    ~VskAirspaceItem() override;

    // True when any area contains the point.
    bool isInside(double lat, double lon) const;
    // Also between floor and ceiling: limits above ground get ground_elev
    // added. alt and ground_elev are in the unit of the limits (feet for
    // flight levels).
    bool isInside(double lat, double lon, double alt, double ground_elev) const;
    // Draws every area in the style of the item's category.
    void redraw2D(VskAirspace const* airspace, VskAirspaceCanvas& canvas) const;

    int category_ = 0;  // 0 to 13, see VskAirspace::categoryCode
    std::string name_;
    // The limits as written in the file, for display.
    std::string floor_text_;
    std::string ceiling_text_;
    std::vector<KbxRef<VskAirspaceGeometry>> geometries_;
    // The limits as numbers, in the unit written in the file.
    float floor_ = 0.0f;
    float ceiling_ = 0.0f;
    Vsk::AltitudeRef floor_ref_ = Vsk::alt_msl;
    Vsk::AltitudeRef ceiling_ref_ = Vsk::alt_msl;
};
