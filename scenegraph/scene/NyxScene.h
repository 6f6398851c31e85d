#pragma once
// A drawable scene: what its nodes read of it while they are drawn and
// loaded. The frame counter and the texture-eviction frame decide when a
// group's display list is stale.

#include "KbxObject.h"
#include "NyxColor.h"

class NyxScene : public KbxObject {
public:
    // Advanced by each redraw.
    int frame_ = -1;
    // The frame in which the texture manager last freed textures: display
    // lists compiled before it may name textures that no longer exist.
    int list_stamp_ = 0;
    // Drawing colour of highlighted render nodes.
    NyxColor4f highlight_color_{0, 1, 0, 1};
};
