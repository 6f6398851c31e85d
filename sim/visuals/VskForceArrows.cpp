/*
 * Creates a group of force visuals and routes per-panel updates to them by index. build must come
 * before update, since until then there are no arrows and updates are ignored.
 */
#include "VskForceArrows.h"

#include <GL/gl.h>

NyxGroup* VskForceArrows::build(NyxScene* scene, std::size_t count) {
    group_ = new NyxGroup(scene);
    group_->state_ = new NyxState;
    group_->state_->disable(GL_LIGHTING);
    group_->state_->disableTexture(GL_TEXTURE_2D, 0);
    arrows_.resize(count);
    for (KbxRef<VskForceVisual>& arrow : arrows_) {
        arrow = new VskForceVisual(scene);
        // The index in arrows_ is the panel number.
        group_->addChild(arrow.get());
    }
    return group_.get();
}

void VskForceArrows::update(std::size_t i, AmxPoint3d const& point, AmxVector3d const& vector, double alpha,
                            double beta, double cl, double cd, double cm, double delta, double reynolds) {
    if (i < arrows_.size()) arrows_[i]->update(point, vector, alpha, beta, cl, cd, cm, delta, reynolds);
}
