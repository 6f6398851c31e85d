#pragma once
// Nodes and a camera for the drawing and picking tests: coloured squares
// that remember how they were drawn, on a 60-degree camera at the origin
// looking down -z.

#include <GL/gl.h>

#include <cmath>

#include "KbxRef.h"
#include "NyxCamera.h"
#include "NyxColor.h"
#include "NyxRenderNode.h"
#include "NyxTransform.h"

namespace drawtest {

// A square of the given half size in its xy plane, centred on its origin.
class Square : public NyxRenderNode {
public:
    Square(NyxScene* scene, NyxColor4f const& colour, float half = 1) : NyxRenderNode(scene), colour_(colour) {
        half_ = half;
    }
    void recalcBSphere() override {
        bs_center_ = AmxPoint3f(0, 0, 0);
        bs_radius_ = half_ * std::sqrt(2.0f);
        bsphere_dirty_ = false;
    }
    void redraw(NyxCamera const&, AmxTransform3f const& modelview) override {
        ++redraws_;
        modelview_ = modelview;
        cull_face_ = glIsEnabled(GL_CULL_FACE);
        glColor4f(colour_.r, colour_.g, colour_.b, colour_.a);
        glBegin(GL_QUADS);
        glVertex3f(-half_, -half_, 0), glVertex3f(half_, -half_, 0);
        glVertex3f(half_, half_, 0), glVertex3f(-half_, half_, 0);
        glEnd();
    }

    NyxColor4f colour_;
    float half_ = 1;
    int redraws_ = 0;
    AmxTransform3f modelview_;
    bool cull_face_ = false;
};

inline KbxRef<NyxTransform> at(NyxScene* scene, float x, float y, float z, NyxNode* child = nullptr) {
    AmxTransform3f m;
    m.setTranslate(x, y, z);
    KbxRef<NyxTransform> t = new NyxTransform(scene, m);
    if (child) t->addChild(child);
    return t;
}

// 60 degrees high over a square viewport of size pixels, clip planes 1 and
// 100, eye at the origin looking down -z, y up.
inline KbxRef<NyxCamera> camera(int size) {
    KbxRef<NyxCamera> cam = new NyxCamera;
    cam->viewport_ = {0, 0, size, size};
    cam->setPerspective(60, 1, 1, 100);
    cam->setLookAt(0, 0, 0, 0, 0, -1, 0, 1, 0);
    return cam;
}

}  // namespace drawtest
