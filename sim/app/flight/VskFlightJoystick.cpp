// The joystick in a flight: set up with the flight, read once a frame
// through the commands it shares with the keyboard.

#include "KbxLogger.h"
#include "VskAircraft.h"
#include "VskAircraftControls.h"
#include "VskApplication.h"
#include "VskAutoPilot.h"
#include "VskSimClock.h"
#include "flight/VskFlightModule.h"
#include "input/VskJoystickCommands.h"

namespace {

// The flight as the joystick commands reach it.
class FlightJoystickHost final : public VskJoystickHost {
public:
    explicit FlightJoystickHost(VskFlightModule& flight) : f_(flight) {}

    VskAircraftControls* controls() override { return f_.player_aircraft_ ? f_.player_aircraft_->controls_ : nullptr; }
    VskAutoPilot* autopilot() override {
        // The cast gives null for a pilot of another kind, so a caller has one null test for both
        // a missing aircraft and a missing autopilot.
        return f_.player_aircraft_ ? dynamic_cast<VskAutoPilot*>(f_.player_aircraft_->autopilot_) : nullptr;
    }
    // Dereferenced unchecked: a current camera must be set before the joystick is resolved.
    VskCamera& camera() override { return *f_.curr_cam_; }
    VskOptions const& options() const override { return VskApplication::opts_; }
    bool keyDown(VskKeyboard::Function func) const override {
        return f_.app_ && f_.app_->keyboard_.isDown(f_.app_->keyboard_.binding(func));
    }
    // The frame time counts simulated seconds: 0.08 s at time scale 4 is 0.02 s real.
    double realFrameTime() const override { return f_.frame_time_ / Vsk::time_scale; }
    VskPushToTalk* pushToTalk() override { return f_.push_to_talk_; }

    bool autoRudder() const override { return f_.auto_rudder_; }
    void setAutoRudder(bool on) override { f_.setAutoRudderAction(on); }
    bool autoPan() const override { return f_.auto_pan_; }
    void setAutoPan(bool on) override { f_.auto_pan_ = on; }
    void snap(int direction) override {
        // The array order fixes the direction codes: 0 up, 1 left, 2 right, 3 down. Another number
        // sets no flag but still ends the hold.
        bool* flags[4] = {&f_.snap_up_, &f_.snap_left_, &f_.snap_right_, &f_.snap_down_};
        if (direction >= 0 && direction < 4) *flags[direction] = true;
        f_.snap_hold_ = false;
    }
    void clearSnapHold() override { f_.snap_hold_ = false; }
    void viewChanged() override { f_.view_changed_ = true; }
    double timeScale() const override { return Vsk::time_scale; }
    void setTimeScale(double scale) override { f_.setTimeScale(scale); }
    void confirm(char const* text) override {
        // With messages off, the notices already on display stay untouched as well.
        if (!f_.show_messages_) return;
        f_.clearNotices(0);
        f_.addHudMessage(text, VskColor4f{1.0f, 1.0f, 1.0f, 1.0f}, 1.0, 0);
    }

    void togglePadlock() override {
        f_.curr_cam_->padlock_ = !f_.curr_cam_->padlock_;
        // A target is looked for only when the padlock goes on; switching it off just clears the
        // flag.
        if (f_.curr_cam_->padlock_) f_.padlockNearest();
        f_.view_changed_ = true;
    }
    void setGear(bool down) override { f_.setGearAction(down); }
    // Lets go of the rope or the winch's cable as the release key does;
    // never starts a tow.
    void towRelease() override { f_.aerotowRelease(); }
    void holdHeading(double heading) override { f_.holdHeadingAction(heading); }
    void releaseHeading() override { f_.releaseHeadingAction(); }
    bool autoBank() const override { return f_.getAutoBank(); }
    void setAutoBank(bool on) override { f_.setAutoBank(on, true); }
    bool autoSpeed() const override { return f_.getAutoSpeed(); }
    void setAutoSpeed(bool on) override { f_.setAutoSpeed(on, true); }
    void cycleView() override { f_.cycleView(); }
    void restart() override {
        if (f_.app_) f_.app_->restart();
    }
    // Without an aircraft this is 0.0, which a caller cannot tell from a real heading of 0.
    double heading() const override { return f_.player_aircraft_ ? f_.player_aircraft_->heading_deg_ : 0.0; }

private:
    VskFlightModule& f_;
};

}  // namespace

void VskFlightModule::initJoystick() {
    Kbx::log.logPuts(Kbx::LOG_DEBUG, "Init Joystick");
    // A failure does not end the setup: the configuration is still read and the rudder axis still
    // asked for.
    if (!joystick_.initialize()) {
        Kbx::log.logPuts(Kbx::LOG_ERROR, "Joystick initialization failed, joystick disabled");
        joystick_.enabled_ = false;
    }
    Kbx::log.logPuts(Kbx::LOG_DEBUG, "Read joystick config");
    if (!joystick_.readConfig()) {
        joystick_.enabled_ = false;
        Kbx::log.logPuts(Kbx::LOG_ERROR, "Joystick config failed, joystick disabled");
    }
    Kbx::log.logPuts(Kbx::LOG_DEBUG, "Joystick setup done");
    float rudder = 0.0f;
    // Asked after the configuration has been read. With no rudder axis to be had, the flight falls
    // back on the automatic rudder.
    if (!joystick_.getAxis2(VskJoystick::AxisFunc::rudder, rudder)) auto_rudder_ = true;
}

void VskFlightModule::resolveJoystick() {
    // The host lives only for this call, so no reference to it may be kept. The Vsk:: is needed
    // because this method's own name hides the free function.
    FlightJoystickHost host(*this);
    Vsk::resolveJoystick(joystick_, host);
}
