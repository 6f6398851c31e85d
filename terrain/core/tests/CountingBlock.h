#pragma once
// A box drawn in whatever colour is current (as a model's geometry is: its
// colours come from states), that counts its draws and keeps the
// model-view of the last one.

#include <GL/gl.h>

#include <cmath>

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
        glBegin(GL_QUADS);
        for (int a = 0; a < 3; ++a) {
            int const u = (a + 1) % 3, v = (a + 2) % 3;
            for (int s : {1, -1}) {
                float const corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
                for (int k = 0; k < 4; ++k) {
                    auto const& c = corners[s > 0 ? k : 3 - k];
                    float p[3];
                    p[a] = s * half_[a];
                    p[u] = c[0] * half_[u];
                    p[v] = c[1] * half_[v];
                    glVertex3fv(p);
                }
            }
        }
        glEnd();
    }

    float half_[3];
    int draws_ = 0;
    AmxTransform3f last_modelview_;
};

}  // namespace tiletest
