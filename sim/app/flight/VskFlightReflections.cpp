// The canopy's reflection of the cockpit: the cockpit drawn from the pilot's
// eye, turned towards the canopy's reference point, into the reflection
// texture of the viewed aircraft's cockpit model.

#include <GL/gl.h>

#include <cmath>

#include "NyxCamera.h"
#include "NyxGroup.h"
#include "NyxScene.h"
#include "VskAircraft.h"
#include "VskAircraftConfig.h"
#include "VskAircraftVisual.h"
#include "flight/VskFlightModule.h"

void VskFlightModule::updateReflections() {
    auto* visual = curr_aircraft_ ? dynamic_cast<VskAircraftVisual*>(curr_aircraft_->int_visual_) : nullptr;
    if (!visual || !scene_ || !visual->canopyReflectionDue()) return;
    bool const fbo = visual->settings_.use_fbo;
    // A frame buffer that cannot be set up has said so; nothing to draw into.
    if (fbo && !visual->beginCanopyTextureRender()) return;
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    NyxTransform& root = *visual->root_;
    if (root.bsphere_dirty_) root.recalcBSphere();
    KbxRef<NyxCamera> camera = new NyxCamera;
    camera->setLookAt(AmxPoint3f(0, 0, 0), AmxPoint3f(1, 0, 0), AmxVector3f(0, 0, -1));
    camera->setPerspective(90, 0.3, 0.01, root.bs_radius_ + 1.0);
    camera->viewport_ = {0, 0, 512, 512};
    cockpit_group_->hidden_ = false;
    world_group_->hidden_ = true;

    // From the eye, turned about the body's y axis towards the reference
    // point.
    AmxPoint3d const e = curr_aircraft_->config_ ? curr_aircraft_->config_->eye_pos_ : AmxPoint3d(0, 0, 0);
    AmxPoint3f const& p = visual->canopy_ref_pt_;
    float const alpha = std::atan2(std::fabs(p.z - static_cast<float>(e.z)), std::fabs(p.x - static_cast<float>(e.x)));
    AmxTransform3f const saved = root.getTransMatrix();
    AmxTransform3f t, r;
    t.setTranslate(static_cast<float>(-e.x), static_cast<float>(-e.y), static_cast<float>(-e.z));
    r.rotateY(alpha);
    root.setTransMatrix(r * t);
    root.invalidateBSphere();
    visual->enableCanopyReflections(false);

    ++scene_->frame_;
    camera->apply();
    scene_->redraw(camera.get(), scene_->root_.get());

    if (fbo) visual->endCanopyTextureRender();
    else visual->updateCanopyTexture(512);
    visual->enableCanopyReflections(true);
    root.setTransMatrix(saved);
    root.invalidateBSphere();
    visual->canopy_update_pending_ = false;
}
