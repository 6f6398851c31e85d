#pragma once
// The small side of the moving map that a cockpit display needs: lay it out
// for a size, centre it on the viewed aircraft, zoom, draw the map itself,
// and take or put back the whole view so that a borrower leaves the
// full-window map as it found it. The map screen implements it; the flight
// hands it out through VskFlightView::mapDisplay.

class VskMapDisplay {
public:
    // Everything of the view a borrower may change.
    struct View {
        int width = 0;
        int height = 0;
        double center_lat = 0.0;
        double center_lon = 0.0;
        double lat_span = 0.0;
        double lon_span = 0.0;
        bool follow = true;
    };

    virtual ~VskMapDisplay();

    virtual View view() const = 0;
    virtual void setView(View const& view) = 0;
    // The same call as the screen's: stores the size and adapts the
    // longitude span to it.
    virtual void resizeEvent(int width, int height) = 0;
    // On the viewed aircraft, following it; nothing without one.
    virtual void centerAircraft() = 0;
    virtual void zoomIn() = 0;
    virtual void zoomOut() = 0;
    // The map in geographic coordinates into the current target, without
    // taking the terrain lock (the caller holds it).
    virtual void redrawMap() = 0;
};
