#pragma once
// The simulator's joystick bindings: control functions bound to axes and
// buttons of the connected joysticks, read from joystick.dat in the data
// directory, with the axis calibration from joycalib.dat. The flight screen
// calls initialize and readConfig once, then every frame update and the
// questions below.
//
// joystick.dat: device blocks, each naming a device and binding its axes
// and buttons; blocks before the name line, unknown functions and devices
// that are not connected bind nothing.
//
//   device {
//      name = <device name>
//      disable_hats = false
//      axis {
//          func        = elevator
//          id          = 1
//          reverse     = true
//          exponential = false
//          deadzone    = 0.05
//      }
//      button {
//          func   = tow_release
//          id     = 0
//          repeat = false
//      }
//   }

#include <string>

#include "NyxJoysticks.h"

class VskJoystick {
public:
    // Axis functions; their ids are the enumerators' values.
    enum class AxisFunc : int {
        ailerons,
        elevator,
        rudder,
        airbrakes,
        throttle,
        flaps,
        trim,
        wheelbrakes,
        pan_horiz,
        pan_vert,
        prop_pitch,
        prop_brake,
        engine_mixture,
        engine_turbo,
        left_rudder,
        right_rudder,
        left_wheelbrake,
        right_wheelbrake,
        count
    };
    // Button functions. The four pan buttons have no name in joystick.dat.
    enum class ButtonFunc : int {
        zoom_in,
        zoom_out,
        pan_left,
        pan_right,
        pan_up,
        pan_down,
        pan_padlock,
        reset_view,
        cycle_view,
        auto_pan,
        trim_up,
        trim_down,
        airbrakes_ext,
        airbrakes_ret,
        flaps_ext,
        flaps_ret,
        throttle_inc,
        throttle_dec,
        gear,
        wheelbrakes,
        parkbrake,
        tow_release,
        auto_rudder,
        auto_speed,
        auto_bank,
        auto_heading,
        restart_situation,
        vario_mode,
        prop_brake,
        prop_stop,
        mast_extend,
        mast_retract,
        decompression,
        mirror,
        main_switch,
        ignition,
        engine_start,
        cowling_flap,
        carb_heat,
        fuel_pump,
        fuel_primer,
        fuel_valve_inc,
        fuel_valve_dec,
        magnetos_inc,
        magnetos_dec,
        speak,
        count
    };
    static constexpr int num_axis_funcs = static_cast<int>(AxisFunc::count);
    static constexpr int num_button_funcs = static_cast<int>(ButtonFunc::count);
    // The largest dead zone used: a larger one would leave no range to stretch.
    static constexpr float max_deadzone = 0.95f;

    struct AxisBinding {
        // Index into the device set's joysticks, -1 unbound.
        int device = -1;
        // Axis index on that device, -1 unbound.
        int axis = -1;
        // -1 when reversed.
        int sign = 1;
        // Squared response.
        bool exponential = false;
        // In units of the function's value: of the half range of a two-sided
        // axis, of the whole range of a one-sided one.
        float deadzone = 0;
    };
    struct ButtonBinding {
        int device = -1;
        int button = -1;
        bool repeat = false;
    };

    VskJoystick() = default;
    VskJoystick(VskJoystick const&) = delete;
    VskJoystick& operator=(VskJoystick const&) = delete;

    // Finds the connected joysticks. True.
    bool initialize();
    // Reads Vsk::data_dir + "/joystick.dat" (adding to and overriding earlier
    // bindings; enabled_ is set when a block names a connected device), then
    // the calibration from joycalib.dat beside it. False, with a log line and
    // nothing changed, only when joystick.dat cannot be opened.
    bool readConfig();
    // Reads every joystick once; call before the questions of a frame.
    void update();

    // The two-sided value (nominally -1 ... 1) of an axis function. False,
    // value untouched, when the function is not bound.
    bool getAxis2(int func, float& value);
    bool getAxis2(AxisFunc func, float& value) { return getAxis2(static_cast<int>(func), value); }
    // The one-sided value (nominally 0 ... 1); direction 1 or -1 says which
    // end of the axis gives 1.
    bool getAxis1(int func, float& value, int direction);
    bool getAxis1(AxisFunc func, float& value, int direction) {
        return getAxis1(static_cast<int>(func), value, direction);
    }
    // Whether the bound button is down: while held with repeat, else once per
    // press. False when unbound.
    bool getButton(int func);
    bool getButton(ButtonFunc func) { return getButton(static_cast<int>(func)); }
    // Pan button, pan axis beyond +-0.5, or the first hat of any device.
    bool panLeft();
    bool panRight();
    bool panUp();
    bool panDown();

    // The function id of a name (whole, case-sensitive), -1 for any other.
    static int getAxisFuncId(std::string const& name);
    static int getButtonFuncId(std::string const& name);
    // The name of a function id; empty for the pan buttons and other ids.
    static char const* axisFuncName(int func);
    static char const* buttonFuncName(int func);

    // The value of a bound axis reading raw: reversed by sign, the dead zone
    // taken off around the centre (two-sided) or at the low end (one-sided)
    // and the rest stretched to the full range, then squared with its sign
    // kept when exponential. The dead zone is clamped to 0 ... max_deadzone.
    static float twoSidedValue(double raw, AxisBinding const& b);
    static float oneSidedValue(double raw, AxisBinding const& b, int direction);

    AxisBinding const& axisBinding(int func) const;
    ButtonBinding const& buttonBinding(int func) const;
    NyxJoysticks& joysticks() { return joystick_set_; }

    // Whether the flight screen reads the joystick; its toggle key flips it.
    bool enabled_ = false;

private:
    // Raw calibrated value of a binding's axis, 0 beyond the device's axes.
    double rawAxis(AxisBinding const& b) const;
    bool panAxis(AxisFunc func, bool positive);
    bool panHat(int a, int b, int c) const;

    AxisBinding axis_bindings_[num_axis_funcs];
    ButtonBinding button_bindings_[num_button_funcs];
    NyxJoysticks joystick_set_;
};
