// The dock on screen: drawn over the finished frame through a flat camera
// of its own, and picked through the same camera.

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <vector>

#include "KbxLogger.h"
#include "NyxCamera.h"
#include "NyxPickVisitor.h"
#include "NyxRenderVisitor.h"
#include "NyxScene.h"
#include "base/VskInstrument.h"
#include "panel/VskInstrumentPanel.h"

namespace {

// Looking along +x: dock u runs along +y to the right, v along -z upwards,
// (0, 0) in the window's lower-left corner and (w, h) in its upper right.
KbxRef<NyxCamera> dockCamera(double w, double h, int width, int height) {
    KbxRef<NyxCamera> cam = new NyxCamera;
    cam->viewport_ = {0, 0, width, height};
    cam->setOrtho(0, w, 0, h, -10, 10);
    cam->setLookAt(AmxPoint3f(-2, 0, 0), AmxPoint3f(0, 0, 0), AmxVector3f(0, 0, -1));
    return cam;
}

}  // namespace

void VskInstrumentPanel::drawDock(int width, int height) {
    setWindowSize(width, height);
    if (dock_group_->getChildren().empty() || width <= 0 || height <= 0) return;
    NyxContext& context = scene_->context_;
    context.makeCurrent();
    context.pushState();
    glPushAttrib(GL_VIEWPORT_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // In front of the cockpit and the scenery whatever their depth.
    glClear(GL_DEPTH_BUFFER_BIT);

    KbxRef<NyxCamera> cam = dockCamera(dock_extent_.width, dock_extent_.height, width, height);
    NyxRenderVisitor visitor(cam.get());
    // The frame's visibility answers are for the flight's camera.
    visitor.use_vis_cache_ = false;
    visitor.deferred_ = true;
    dock_light_->changed_ = true;
    dock_light_->apply(0);
    auto& lights = context.lights();
    if (lights.empty()) lights.emplace_back();
    lights[0] = dock_light_;
    context.apply(*dock_state_);
    cam->apply();
    dock_group_->accept(visitor);
    visitor.processRenderBins();
    context.popState();
    lights.clear();

    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
}

bool VskInstrumentPanel::clickDock(int width, int height, int x, int y, VskInstrument*& instrument, NyxNode*& node) {
    if (dock_group_->getChildren().empty() || width <= 0 || height <= 0) return false;
    glPushAttrib(GL_VIEWPORT_BIT);
    glClear(GL_DEPTH_BUFFER_BIT);
    KbxRef<NyxCamera> cam = dockCamera(dock_width_, height * dock_width_ / width, width, height);
    glViewport(0, 0, width, height);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Window y runs down, GL's up.
    gluPickMatrix(x, height - y, 5, 5, viewport);
    glMultMatrixf(cam->getProjectionMatrix().m_);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadMatrixf(cam->view_matrix_.m_);

    NyxContext& context = scene_->context_;
    context.makeCurrent();
    context.pushState();
    context.apply(*dock_state_);
    NyxPickVisitor visitor(cam.get());
    dock_group_->accept(visitor);
    context.popState();

    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();

    std::vector<NyxPickVisitor::HitRecord>& hits = visitor.hits_;
    std::stable_sort(hits.begin(), hits.end());
    for (auto const& hit : hits) {
        if (!hit.node) continue;
        Kbx::log.logPrintf(Kbx::LOG_DEBUG, "hit = %s", hit.node->name_.c_str());
        if (VskInstrument* found = VskInstrument::findParent(hit.node.get())) {
            instrument = found;
            node = hit.node.get();
            return true;
        }
    }
    return false;
}
