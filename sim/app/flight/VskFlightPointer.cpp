// Pointer input and key releases in a flight: the windows first, then the
// free-flight and overview cameras, then the cockpit, where the primary
// button works the instruments under the pointer and the secondary button
// turns the view.

#include <GL/gl.h>

#include <vector>

#include "KbxLogger.h"
#include "NyxCamera.h"
#include "NyxGroup.h"
#include "NyxPickVisitor.h"
#include "NyxScene.h"
#include "VskAircraft.h"
#include "VskAircraftControls.h"
#include "VskAircraftVisual.h"
#include "VskApplication.h"
#include "base/VskInstrument.h"
#include "panel/VskInstrumentPanel.h"
#include "VskKeyboard.h"
#include "flight/VskFlightModule.h"
#include "input/VskJoystickCommands.h"
#include "input/VskPointerLook.h"

namespace {

// Bits of the button mask, tested with &: a mask of 5 holds both buttons.
constexpr int primary_button = 1;
constexpr int secondary_button = 4;

}  // namespace

void VskFlightModule::resizeEvent(int width, int height) {
    // A window without area (minimised) would divide by zero below and in
    // every pointer event after it.
    if (width <= 0 || height <= 0) return;
    VskScreen::resizeEvent(width, height);
    windows_.setHeight(height);
    if (camera_) {
        camera_->viewport_ = {0, 0, width, height};
        float const fov = static_cast<float>(VskApplication::opts_.fov_angle);
        // Divided as floats: 1920 by 1080 gives an aspect of 1.78, where whole-number division
        // would give 1.
        camera_->setPerspective(fov, static_cast<float>(width) / static_cast<float>(height));
    }
    overview_cam_.resizeEvent(width, height);
    // The chat stays at the middle of the bottom unless it was dragged.
    if (chat_window_ && !chat_window_->moved_) {
        chat_window_->x_ = width * 0.5f;
        chat_window_->y_ = 100.0f;
    }
}

// ---- pointer ----

void VskFlightModule::mouseClickEvent(int x, int y, int buttons) {
    // Each handler returns true when it has taken the press, and || stops at the first that does,
    // so a click on a window reaches neither camera nor cockpit.
    if (windows_.mouseClickEvent(x, y, buttons) || cameraClick(x, y, buttons)) return;
    cockpitClick(x, y, buttons);
}

void VskFlightModule::mouseReleaseEvent(int x, int y, int buttons) {
    if (windows_.mouseReleaseEvent(x, y, buttons) || cameraRelease(x, y, buttons)) return;
    cockpitRelease(x, y, buttons);
}

void VskFlightModule::doubleClickEvent(int x, int y, int buttons) {
    if (windows_.doubleClickEvent(x, y, buttons) || cameraDoubleClick(x, y, buttons)) return;
    // No new pick is made here: the double click goes to the instrument and node stored by the
    // last primary press, and is dropped when that press found none.
    if ((buttons & primary_button) && cockpitPointer() && clicked_instrument_) {
        clicked_instrument_->doubleClick(x, y, buttons, clicked_node_.get());
        instruments_changed_ = true;
    }
}

void VskFlightModule::mouseDragEvent(int x, int y) {
    if (windows_.mouseDragEvent(x, y) || cameraDrag(x, y)) return;
    cockpitDrag(x, y);
}

void VskFlightModule::mouseMoveEvent(int x, int y) { windows_.mouseMoveEvent(x, y); }

void VskFlightModule::mouseWheelEvent(int delta, int x, int y, int buttons) {
    if (windows_.mouseWheelEvent(delta, x, y, buttons) || cameraWheel(delta, x, y, buttons)) return;
    // Only the sign of delta matters: 120 and 240 both zoom in by one step of 1.0.
    if (delta > 0)
        curr_cam_->zoomIn(1.0);
    else
        curr_cam_->zoomOut(1.0);
    // One step per wheel event, however fast they come.
    curr_cam_->zoom_latched_ = false;
}

// True in the inside view of an aircraft whose interior is a VskAircraftVisual. The cast gives
// null for a missing interior as well as for another type, so both count as no.
bool VskFlightModule::cockpitPointer() const {
    return curr_cam_->mode_ == VskCamera::CAM_INSIDE && curr_aircraft_ &&
           dynamic_cast<VskAircraftVisual*>(curr_aircraft_->int_visual_);
}

// Starts one of two things that cockpitDrag and cockpitRelease carry on: a press on an instrument,
// kept in clicked_instrument_ and clicked_node_, or a look around, marked by pointer_look_. With
// both buttons in the mask the primary one is served.
void VskFlightModule::cockpitClick(int x, int y, int buttons) {
    if (buttons & primary_button) {
        // A press that finds nothing leaves nothing for its release.
        clicked_instrument_ = nullptr;
        clicked_node_ = nullptr;
        if (cockpitPointer() && clickInstrument(x, y, clicked_instrument_, clicked_node_)) {
            Kbx::log.logPrintf(Kbx::LOG_DEBUG, "Instrument click on %s", clicked_node_->name_.c_str());
            clicked_instrument_->mouseClick(x, y, buttons, clicked_node_.get());
            instruments_changed_ = true;
        }
    } else if (buttons & secondary_button) {
        // The press point and the angles at that moment stay fixed for the whole look. Each drag
        // is worked out from them and not from the drag before, so rounding does not add up.
        press_x_ = x;
        press_y_ = y;
        press_look_yaw_ = curr_cam_->pan_hor_;
        press_look_pitch_ = curr_cam_->pan_vert_;
        pointer_look_ = true;
        Kbx::log.logPrintf(Kbx::LOG_DEBUG, "Pointer look from %d,%d", x, y);
    }
}

void VskFlightModule::cockpitDrag(int x, int y) {
    if (pointer_look_) {
        Vsk::LookAngles const look =
            Vsk::pointerLook(x, y, press_x_, press_y_, {press_look_yaw_, press_look_pitch_}, width_, height_);
        curr_cam_->setPanning(look.yaw, look.pitch);
        view_changed_ = true;
        // With auto_pan_ on in the inside view the angles are stored in look_yaw_ and look_pitch_
        // too, so that these agree with the camera.
        if (auto_pan_ && curr_cam_->mode_ == VskCamera::CAM_INSIDE) {
            look_yaw_ = look.yaw;
            look_pitch_ = look.pitch;
            look_key_held_ = false;
        }
        return;
    }
    if (!cockpitPointer()) return;
    // Whatever instrument is under the pointer now, not the pressed one.
    KbxRef<VskInstrument> instrument;
    KbxRef<NyxNode> node;
    // Picked into locals, so the pressed instrument stays stored for its release.
    if (clickInstrument(x, y, instrument, node)) {
        instrument->mouseDrag(x, y, node.get());
        instruments_changed_ = true;
    }
}

// Ends what cockpitClick began. A mask without the secondary bit is a release for the pressed
// instrument, which stays stored afterwards, so a double click that follows can still reach it.
void VskFlightModule::cockpitRelease(int x, int y, int buttons) {
    if (!(buttons & secondary_button)) {
        if (cockpitPointer() && clicked_instrument_) {
            clicked_instrument_->mouseRelease(x, y, buttons, clicked_node_.get());
            instruments_changed_ = true;
        }
        return;
    }
    if (!pointer_look_) return;
    pointer_look_ = false;
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "Pointer look ended at %.1f, %.1f", curr_cam_->pan_hor_, curr_cam_->pan_vert_);
    if (!auto_pan_ || curr_cam_->mode_ != VskCamera::CAM_INSIDE) return;
    // Worked out once more from the release point, as the pointer may have moved since the last
    // drag event.
    Vsk::LookAngles const look =
        Vsk::pointerLook(x, y, press_x_, press_y_, {press_look_yaw_, press_look_pitch_}, width_, height_);
    curr_cam_->setPanning(look.yaw, look.pitch);
    view_changed_ = true;
    look_yaw_ = look.yaw;
    look_pitch_ = look.pitch;
    look_key_held_ = false;
}

// Finds the instrument under the pointer, first among the docked ones by screen position, then in
// the cockpit model by a pick through the camera. Both references are cleared before the search,
// so they are null on false. The pick changes group visibility, the depth buffer and the camera's
// near and far planes, and needs the GL context to be current.
bool VskFlightModule::clickInstrument(int x, int y, KbxRef<VskInstrument>& instrument, KbxRef<NyxNode>& node) {
    instrument = nullptr;
    node = nullptr;
    if (VskInstrumentPanel* panel = VskPanelLink::panelOf(curr_aircraft_)) {
        VskInstrument* docked = nullptr;
        NyxNode* hit = nullptr;
        if (panel->clickDock(width_, height_, x, y, docked, hit) && docked) {
            instrument = docked;
            node = hit;
            return true;
        }
    }
    auto* cockpit = curr_aircraft_ ? dynamic_cast<VskAircraftVisual*>(curr_aircraft_->int_visual_) : nullptr;
    if (!cockpit || !scene_ || !camera_) return false;
    // The cockpit alone, as its pass draws it; the next frame sets both
    // groups again.
    cockpit_group_->hidden_ = false;
    world_group_->hidden_ = true;
    glClear(GL_DEPTH_BUFFER_BIT);
    // The far plane below is taken from this radius, so a stale sphere is recalculated first: a
    // radius of 4 puts the plane at 5.
    if (cockpit->root_->bsphere_dirty_) cockpit->root_->recalcBSphere();
    camera_->setNearFar(0.01, cockpit->root_->bs_radius_ + 1.0);
    std::vector<NyxPickVisitor::HitRecord> hits;
    scene_->pick(camera_.get(), x, y, hits);  // nearest first
    // A canopy frame or panel face in front of a gauge is passed over.
    for (NyxPickVisitor::HitRecord const& hit : hits) {
        Kbx::log.logPrintf(Kbx::LOG_DEBUG, "hit node = %s", hit.node->name_.c_str());
        if (VskInstrument* found = VskInstrument::findParent(hit.node.get())) {
            instrument = found;
            node = hit.node;
            return true;
        }
    }
    return false;
}

// Drops the pressed instrument and its node together, so that a release or double click still to
// come finds nothing to act on.
void VskFlightModule::forgetClickedInstrument() {
    if (!clicked_instrument_) return;
    clicked_instrument_ = nullptr;
    clicked_node_ = nullptr;
}

// ---- keys ----

void VskFlightModule::keyReleaseEvent(int x, int y, int key) {
    // A key a window took changes nothing else, as on its press.
    if (windows_.keyReleaseEvent(x, y, key)) return;
    // Has to come before releaseKey, whose push-to-talk test reads the key's state from the
    // keyboard.
    if (app_) app_->keyboard_.setKeyState(key, false);
    releaseKey(key);
}

// Undoes what lasts only while a key is down: the wheel brake, the switches in the table, the held
// look key and the voice capture.
void VskFlightModule::releaseKey(int key) {
    VskKeyboard const* keys = app_ ? &app_->keyboard_ : nullptr;
    if (player_aircraft_) {
        if (VskAircraftControls* c = player_aircraft_->controls_; c && keys) {
            using F = VskKeyboard::Function;
            struct Held {
                F function;
                bool VskAircraftControls::*flag;
            };
            static constexpr Held held[] = {
                {F::mast_extend, &VskAircraftControls::engine_extend_},
                {F::mast_retract, &VskAircraftControls::engine_retract_},
                {F::engine_start, &VskAircraftControls::starter_},
                {F::decompression, &VskAircraftControls::decompression_},
                {F::fuel_primer, &VskAircraftControls::primer_},
            };
            if (key == keys->binding(F::wheelbrakes)) {
                if (!c->wheelbrakes_on_airbrakes_) c->wheel_brake_ = 0.0;
            } else {
                for (Held const& h : held) {
                    if (key == keys->binding(h.function)) {
                        c->*h.flag = false;
                        break;
                    }
                }
            }
        }
        look_key_held_ = false;
    }
    // Tests the state of the speak key and not the key just released, so capture runs on while
    // other keys come up and stops at the first release that finds the speak key up. Without a
    // keyboard to ask, it stops at once.
    if (push_to_talk_ && push_to_talk_->capturing() &&
        !(keys && keys->isDown(keys->binding(VskKeyboard::Function::speak_key))))
        push_to_talk_->stopCapture();
}
