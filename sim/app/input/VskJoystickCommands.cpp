/*
 * Applies one frame of joystick input to the flight behind the host. resolveJoystick() polls the
 * device, lets the axes set the controls, moves the view, acts on the buttons and then settles the
 * functions that last while held. Axes run before buttons, so a trim or airbrake step builds on
 * the position an axis has just set. Controls and autopilot may be null: without controls the axes
 * and held functions are skipped, while view, zoom and the host's commands still work.
 */
#include "input/VskJoystickCommands.h"

#include <algorithm>

#include "KbxLogger.h"
#include "VskAircraftControls.h"
#include "VskAutoPilot.h"
#include "VskJoystick.h"
#include "VskOptions.h"
#include "cameras/VskCamera.h"

VskJoystickHost::~VskJoystickHost() = default;

namespace Vsk {

namespace {

using Axis = VskJoystick::AxisFunc;
using Button = VskJoystick::ButtonFunc;
using Key = VskKeyboard::Function;

double clamp1(double v) { return std::clamp(v, -1.0, 1.0); }

// A5: the airbrake lever and the wheel brake coupled to it.
void setAirbrakes(VskAircraftControls& c, double a) { c.setAirbrakes(std::clamp(a, 0.0, 1.0)); }

// A control changes only when its axis gives a value, so an unread axis leaves what the keyboard
// or a button set. The autopilot keeps the elevator while it holds speed or pitch and the ailerons
// while it holds roll; with a null ap nothing is withheld.
void axes(VskJoystick& js, VskJoystickHost& host, VskAircraftControls& c, VskAutoPilot const* ap) {
    float v = 0.0f;
    if (js.getAxis2(Axis::elevator, v) && !(ap && ap->speed_pitch_on_)) c.elevator_ = clamp1(v);
    if (js.getAxis2(Axis::ailerons, v) && !(ap && ap->roll_on_)) c.ailerons_ = clamp1(v);
    // This lever runs backwards: v = 1 gives 0 (closed) and v = 0 gives 1 (fully out). The flaps
    // below are reversed too, but without the dead ends of joystickTravel().
    if (js.getAxis1(Axis::airbrakes, v, -1)) setAirbrakes(c, joystickTravel(1.0 - v));
    if (js.getAxis1(Axis::flaps, v, -1)) c.setFlaps(1.0 - v);
    if (js.getAxis1(Axis::throttle, v, 1)) c.throttle_ = joystickTravel(v);
    if (js.getAxis1(Axis::prop_pitch, v, 1)) c.prop_pitch_lever_ = joystickTravel(v);
    if (js.getAxis1(Axis::prop_brake, v, 1)) c.prop_brake_ = joystickTravel(v);
    if (js.getAxis1(Axis::engine_mixture, v, 1)) c.mixture_ = joystickTravel(v);
    if (js.getAxis1(Axis::engine_turbo, v, 1)) c.turbo_lever_ = joystickTravel(v);
    if (js.getAxis2(Axis::trim, v)) c.elevator_trim_ = v;
    if (js.getAxis2(Axis::rudder, v) && !host.autoRudder()) c.pedals_ = clamp1(v);
}

void view(VskJoystick& js, VskJoystickHost& host) {
    VskCamera& cam = host.camera();
    VskOptions const& o = host.options();
    // A reset ends the view's work for this frame, so a pan held at the same time cannot move the
    // camera off centre again.
    if (js.getButton(Button::reset_view)) {
        cam.setPanning(o.cam_ctr_horiz, o.cam_ctr_vert);
        cam.fov_ = o.fov_angle;
        host.viewChanged();
        cam.padlock_ = false;
        host.clearSnapHold();
        if (host.timeScale() != 1.0) host.setTimeScale(1.0);
        return;
    }
    bool const up = js.panUp(), left = js.panLeft(), right = js.panRight(), down = js.panDown();
    // Inside the cockpit with auto pan on, the look snaps instead of turning smoothly. The array
    // order must match the direction numbers of snap(): 0 up, 1 left, 2 right, 3 down. Two
    // directions held together give two snaps in the same frame.
    if (host.autoPan() && cam.mode_ == VskCamera::CAM_INSIDE) {
        int const directions[4] = {up, left, right, down};
        for (int d = 0; d < 4; ++d)
            if (directions[d]) host.snap(d);
        return;
    }
    // Real time keeps the turning speed the same at any time scale. At 0.02 s a frame and a speed
    // of 50, one frame turns by 1.
    double const r = host.realFrameTime();
    if (up)
        cam.panUp(r * o.cam_vert_speed);
    else if (down)
        cam.panDown(r * o.cam_vert_speed);
    if (right)
        cam.panRight(r * o.cam_horiz_speed);
    else if (left)
        cam.panLeft(r * o.cam_horiz_speed);
    if (up || down || left || right) host.viewChanged();
}

void buttons(VskJoystick& js, VskJoystickHost& host, VskAircraftControls* c, VskAutoPilot* ap) {
    VskCamera& cam = host.camera();
    // With both buttons in one frame the padlock wins and auto pan stays as it was.
    if (js.getButton(Button::pan_padlock)) {
        host.togglePadlock();
    } else if (js.getButton(Button::auto_pan)) {
        host.setAutoPan(!host.autoPan());
        host.confirm(host.autoPan() ? "Auto Pan: ON" : "Auto Pan: OFF");
    }
    double const zoom = host.realFrameTime() * host.options().cam_zoom_speed;
    // The latch is dropped only in a frame with neither zoom button; until then it stays as the
    // camera left it.
    if (js.getButton(Button::zoom_out))
        cam.zoomOut(zoom);
    else if (js.getButton(Button::zoom_in))
        cam.zoomIn(zoom);
    else
        cam.zoom_latched_ = false;

    if (c) {
        // The trim stops at its ends: 0.95 with a step of 0.1 gives 1.0, not 1.05.
        if (js.getButton(Button::trim_up))
            c->elevator_trim_ = std::min(1.0, c->elevator_trim_ + c->elevator_trim_step_);
        else if (js.getButton(Button::trim_down))
            c->elevator_trim_ = std::max(-1.0, c->elevator_trim_ - c->elevator_trim_step_);
        if (js.getButton(Button::airbrakes_ext))
            setAirbrakes(*c, c->airbrakes_ + c->airbrakes_step_);
        else if (js.getButton(Button::airbrakes_ret))
            setAirbrakes(*c, c->airbrakes_ - c->airbrakes_step_);
        if (js.getButton(Button::flaps_ext))
            c->extendFlaps();
        else if (js.getButton(Button::flaps_ret))
            c->retractFlaps();
        // The gear goes through the host, which may refuse the change, whereas the parking brake
        // is switched directly.
        if (js.getButton(Button::gear)) host.setGear(!c->gear_down_);
        if (js.getButton(Button::parkbrake)) {
            c->parking_brake_ = !c->parking_brake_;
            Kbx::log.logPuts(Kbx::LOG_INFO, c->parking_brake_ ? "Parking brake set" : "Parking brake released");
        }
    }
    if (js.getButton(Button::tow_release)) host.towRelease();
    if (js.getButton(Button::auto_rudder)) {
        // The host may ignore the request while the autopilot holds the bank, so the message reads
        // the state back instead of assuming the toggle worked.
        host.setAutoRudder(!host.autoRudder());
        if (ap) host.confirm(host.autoRudder() ? "Auto Rudder ON" : "Auto Rudder OFF");
    }
    if (js.getButton(Button::auto_heading) && ap) {
        // The flag is tested again after the call, so the message tells what the autopilot now
        // does.
        if (ap->heading_bank_on_)
            host.releaseHeading();
        else
            host.holdHeading(host.heading());
        host.confirm(ap->heading_bank_on_ ? "Auto Heading ON" : "Auto Heading OFF");
    }
    if (js.getButton(Button::auto_bank)) host.setAutoBank(!host.autoBank());
    if (js.getButton(Button::auto_speed)) host.setAutoSpeed(!host.autoSpeed());
    if (js.getButton(Button::cycle_view)) host.cycleView();
    if (js.getButton(Button::restart_situation)) host.restart();
    if (js.getButton(Button::vario_mode) && c) {
        c->stf_mode_ = !c->stf_mode_;
        host.confirm(c->stf_mode_ ? "Vario set to Speed Command mode" : "Vario set to Variometer mode");
    }
}

// The held functions: set while the button is down, else reset unless the
// key of the same command is held.
void held(VskJoystick& js, VskJoystickHost& host, VskAircraftControls& c) {
    // Pressing the wheel brake also releases the parking brake. Where the wheel brake is coupled
    // to the airbrake lever, neither the press nor the release writes wheel_brake_ here, as that
    // would override the lever.
    if (js.getButton(Button::wheelbrakes)) {
        if (!c.wheelbrakes_on_airbrakes_) c.wheel_brake_ = 1.0;  // A6
        c.parking_brake_ = false;
    } else if (!host.keyDown(Key::wheelbrakes) && !c.wheelbrakes_on_airbrakes_) {
        c.wheel_brake_ = 0.0;
    }
    if (js.getButton(Button::prop_brake))
        c.prop_brake_ = 1.0;
    else if (!host.keyDown(Key::prop_brake))
        c.prop_brake_ = 0.0;
    // Ties a button and a key to the control flag they share. A further held on/off function needs
    // just another row in the table.
    struct Switch {
        Button button;
        Key key;
        bool VskAircraftControls::*flag;
    };
    static constexpr Switch switches[] = {
        {Button::mast_extend, Key::mast_extend, &VskAircraftControls::engine_extend_},
        {Button::mast_retract, Key::mast_retract, &VskAircraftControls::engine_retract_},
        {Button::engine_start, Key::engine_start, &VskAircraftControls::starter_},
        {Button::decompression, Key::decompression, &VskAircraftControls::decompression_},
        {Button::fuel_primer, Key::fuel_primer, &VskAircraftControls::primer_},
    };
    // The flag is cleared only when both button and key are up, so letting go of one does not cut
    // off the other.
    for (Switch const& s : switches) {
        if (js.getButton(s.button))
            c.*s.flag = true;
        else if (!host.keyDown(s.key))
            c.*s.flag = false;
    }
}

}  // namespace

// Maps 0.1 to 0.9 onto 0 to 1: 0.3 gives 0.25 and 0.5 gives 0.5, while 0.05 gives 0 and 0.95 gives
// 1. The dead ends let a lever that never quite reaches its stops still command fully closed and
// fully open.
double joystickTravel(double v) { return std::clamp((v - 0.1) / 0.8, 0.0, 1.0); }

void resolveJoystick(VskJoystick& js, VskJoystickHost& host) {
    js.update();
    VskAircraftControls* c = host.controls();
    VskAutoPilot* ap = host.autopilot();
    if (c) axes(js, host, *c, ap);
    view(js, host);
    buttons(js, host, c, ap);
    if (c) held(js, host, *c);
    if (VskPushToTalk* talk = host.pushToTalk()) {
        // Testing capturing() starts a capture once per press, not in each frame the button is
        // down. A capture goes on while the key is held, even with the button up.
        bool const speak = js.getButton(Button::speak);
        if (speak && !talk->capturing())
            talk->startCapture();
        else if (!speak && talk->capturing() && !host.keyDown(Key::speak_key))
            talk->stopCapture();
    }
}

}  // namespace Vsk
