#pragma once
// A text window that shows itself while the pointer is within a square
// about a hotspot and hides itself outside it; it sits up and to the right
// of the hotspot.

#include "windows/VskTextWindow.h"

class VskToolTip : public VskTextWindow {
public:
    VskToolTip(float w, float h, char const* title, int style);

    void setHotspot(float x, float y, float radius);
    // Always taken.
    bool mouseMoveEvent(float x, float y) override;

    float hotspot_x_ = 0, hotspot_y_ = 0, hotspot_radius_ = 0;
};
