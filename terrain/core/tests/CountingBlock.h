#pragma once
// A box drawn in whatever colour is current (as a model's geometry is: its
// colours come from states), that counts its draws and keeps the
// model-view of the last one.

#include <cmath>

#include "GLBox.h"
#include "NyxRenderNode.h"

namespace tiletest {

class CountingBlock : public NyxRenderNode {
public:
    CountingBlock(NyxScene* scene, float hx, float hy, float hz) : NyxRenderNode(scene), half_{hx, hy, hz} {}
    void recalcBSphere() override {
        bs_center_ = AmxPoint3f(0, 0, 0);
        bs_radius_ = std::sqrt(half_[0] * half_[0] + half_[1] * half_[1] + half_[2] * half_[2]);
        bsphere_dirty_ = false;
    }
    void redraw(NyxCamera const&, AmxTransform3f const& modelview) override {
        ++draws_;
        last_modelview_ = modelview;
        vttest::drawBox(half_);
    }

    float half_[3];
    int draws_ = 0;
    AmxTransform3f last_modelview_;
};

}  // namespace tiletest
