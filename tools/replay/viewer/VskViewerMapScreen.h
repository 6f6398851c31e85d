#pragma once
// The viewer's moving map: opened on the viewed aircraft without following
// it, and the space key answers the map's return timer.

#include "map/VskMapScreen.h"

class VskViewerMapScreen : public VskMapScreen {
public:
    VskViewerMapScreen(VskApplication* app, VskMapHost* host);

    void show() override;
    void keyPressEvent(int x, int y, int key) override;
};
