#pragma once
// The geo-referenced scene node that carries the aircraft's models.

class VskGeoNodeHook {
public:
    virtual ~VskGeoNodeHook();

    // Moves the node (degrees, degrees, m) and marks it moved.
    virtual void place(double /*lat*/, double /*lon*/, double /*alt*/) {}
};
