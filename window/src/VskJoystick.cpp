/*
 * Maps joystick axes and buttons to the program's control functions, as bound in joystick.dat.
 * initialize() opens the devices and has to come before readConfig(), which finds them by name,
 * fills the binding tables and then loads the calibration. After that, update() polls the devices,
 * and the getters look up a function's binding and fetch the stored state; axis positions are then
 * shaped by sign, dead zone and curve. The pan queries join a button, an axis and the hats into
 * one answer.
 */
#include "VskJoystick.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "KbxCfgFile.h"
#include "KbxLogger.h"
#include "NyxCfgLines.h"
#include "VskDataDir.h"

namespace {

using AxisFunc = VskJoystick::AxisFunc;
using ButtonFunc = VskJoystick::ButtonFunc;

// A name's position is the function number that getAxisFuncId() returns and that indexes
// axis_bindings_, so reordering the table changes what the names in the file bind.
char const* const axis_func_names[VskJoystick::num_axis_funcs] = {
    "ailerons",       "elevator",     "rudder",      "airbrakes",    "throttle",        "flaps",
    "trim",           "wheelbrakes",  "pan_horiz",   "pan_vert",     "prop_pitch",      "prop_brake",
    "engine_mixture", "engine_turbo", "left_rudder", "right_rudder", "left_wheelbrake", "right_wheelbrake",
};

// Null for the pan buttons, which joystick.dat cannot bind.
char const* const button_func_names[VskJoystick::num_button_funcs] = {
    "zoom_in",      "zoom_out",          nullptr,          nullptr,         nullptr,
    nullptr,        "pan_padlock",       "reset_view",     "cycle_view",    "auto_pan",
    "trim_up",      "trim_down",         "airbrakes_ext",  "airbrakes_ret", "flaps_ext",
    "flaps_ret",    "throttle_inc",      "throttle_dec",   "gear",          "wheelbrakes",
    "parkbrake",    "tow_release",       "auto_rudder",    "auto_speed",    "auto_bank",
    "auto_heading", "restart_situation", "vario_mode",     "prop_brake",    "prop_stop",
    "mast_extend",  "mast_retract",      "decompression",  "mirror",        "main_switch",
    "ignition",     "engine_start",      "cowling_flap",   "carb_heat",     "fuel_pump",
    "fuel_primer",  "fuel_valve_inc",    "fuel_valve_dec", "magnetos_inc",  "magnetos_dec",
    "speak",
};

// Null entries are skipped, so a function without a name cannot be found; -1 stands for no match.
int findName(char const* const* names, int n, std::string const& name) {
    for (int i = 0; i < n; ++i)
        if (names[i] && name == names[i]) return i;
    return -1;
}

// !(d < max) also catches NaN; a negative dead zone would shift the centre.
float clampedDeadzone(float d) {
    if (!(d < VskJoystick::max_deadzone)) return VskJoystick::max_deadzone;
    return d > 0 ? d : 0.0f;
}

// Spreads the travel left outside the dead zone over the full range again: w 0.4 with d 0.2 gives
// 0.4 / 0.8 = 0.5. The curve multiplies by the magnitude, which squares the value but keeps its
// sign: -0.5 becomes -0.25.
float stretched(float w, float d, bool exponential) {
    float value = w / (1.0f - d);
    if (exponential) value *= std::fabs(value);
    return value;
}

// Lines of an axis or button block up to its "}". False when the file ends
// first; the block then stores nothing.
template <class OnLine>
bool readInnerBlock(NyxCfgLines& lines, char* line, OnLine on_line) {
    while (lines.next(line)) {
        if (on_line(line)) continue;
        if (std::strchr(line, '}')) return true;
    }
    return false;
}

}  // namespace

bool VskJoystick::initialize() { return joystick_set_.initOSX(); }

void VskJoystick::update() {
    for (int i = 0; i < joystick_set_.count(); ++i) joystick_set_.joystick(i)->update();
}

int VskJoystick::getAxisFuncId(std::string const& name) { return findName(axis_func_names, num_axis_funcs, name); }

int VskJoystick::getButtonFuncId(std::string const& name) {
    return findName(button_func_names, num_button_funcs, name);
}

char const* VskJoystick::axisFuncName(int func) {
    return func >= 0 && func < num_axis_funcs ? axis_func_names[func] : "";
}

char const* VskJoystick::buttonFuncName(int func) {
    char const* name = func >= 0 && func < num_button_funcs ? button_func_names[func] : nullptr;
    return name ? name : "";
}

VskJoystick::AxisBinding const& VskJoystick::axisBinding(int func) const {
    // Static, so that the returned reference stays valid for an out-of-range func too.
    static AxisBinding const unbound;
    return func >= 0 && func < num_axis_funcs ? axis_bindings_[func] : unbound;
}

VskJoystick::ButtonBinding const& VskJoystick::buttonBinding(int func) const {
    static ButtonBinding const unbound;
    return func >= 0 && func < num_button_funcs ? button_bindings_[func] : unbound;
}

bool VskJoystick::readConfig() {
    Kbx::logDebug() << "VskJoystick::readConfig()" << Kbx::endl;
    std::string const path = Vsk::data_dir + "/joystick.dat";
    KbxCfgFile cfg(path);
    if (cfg.fail()) {
        Kbx::logError() << "couldn't open joystick file \"" << path << "\"" << Kbx::endl;
        return false;
    }

    NyxCfgLines lines(cfg);
    char line[KbxCfgFile::bufsize];
    char text[KbxCfgFile::bufsize];
    std::string brace;
    while (lines.next(line)) {
        if (!lines.startBlock(line, "device", brace)) continue;
        int device = -1;
        bool ended = false;
        while (!ended && lines.next(line)) {
            if (cfg.getStringVal(line, "name", text)) {
                // The inner blocks copy device when they open, so the name must stand before them.
                // For a device that is not connected it is -1: its blocks are still read, to keep
                // pace with the braces, but not stored.
                device = joystick_set_.findByName(text, "VskJoystick");
                continue;
            }
            bool disable = false;
            if (cfg.getBoolVal(line, "disable_hats", disable)) {
                if (disable && device >= 0) joystick_set_.joystick(device)->disable_hats_ = true;
                continue;
            }
            if (lines.startBlock(line, "axis", brace)) {
                AxisBinding b;
                b.device = device;
                int func = -1;
                bool exponential = false;
                bool reverse = false;
                double deadzone = 0;
                bool const closed = readInnerBlock(lines, line, [&](char const* l) {
                    if (cfg.getStringVal(l, "func", text)) {
                        func = getAxisFuncId(text);
                        return true;
                    }
                    if (cfg.getIntVal(l, "id", b.axis)) return true;
                    if (cfg.getBoolVal(l, "reverse", reverse)) {
                        if (reverse) b.sign = -1;
                        return true;
                    }
                    if (cfg.getBoolVal(l, "exponential", exponential)) {
                        b.exponential = exponential;
                        return true;
                    }
                    if (cfg.getRealVal(l, "deadzone", deadzone)) {
                        b.deadzone = static_cast<float>(deadzone);
                        return true;
                    }
                    return false;
                });
                // Stored only when the block is complete, so a cut-off one leaves the earlier
                // binding in place. If two blocks name the same function, the later one wins.
                if (closed && device >= 0 && func >= 0) axis_bindings_[func] = b;
                continue;
            }
            if (lines.startBlock(line, "button", brace)) {
                ButtonBinding b;
                b.device = device;
                int func = -1;
                bool const closed = readInnerBlock(lines, line, [&](char const* l) {
                    if (cfg.getStringVal(l, "func", text)) {
                        func = getButtonFuncId(text);
                        return true;
                    }
                    return cfg.getIntVal(l, "id", b.button) || cfg.getBoolVal(l, "repeat", b.repeat);
                });
                if (closed && device >= 0 && func >= 0) button_bindings_[func] = b;
                continue;
            }
            if (cfg.getEndBlock(line)) {
                ended = true;
                // Set by a finished block of a connected device, even if it binds nothing.
                if (device >= 0) enabled_ = true;
            }
        }
    }
    cfg.close();

    // The result is ignored: without a calibration file the axes keep the limits they have.
    joystick_set_.loadCalibration((Vsk::data_dir + "/joycalib.dat").c_str());
    return true;
}

// The position is already calibrated by NyxJoystick; raw here means before sign, dead zone and
// curve.
double VskJoystick::rawAxis(AxisBinding const& b) const {
    NyxJoystick const* j = joystick_set_.joystick(b.device);
    return j ? j->axis(b.axis) : 0.0;
}

float VskJoystick::twoSidedValue(double raw, AxisBinding const& b) {
    float const d = clampedDeadzone(b.deadzone);
    float const v = static_cast<float>(raw) * static_cast<float>(b.sign);
    float const w = v >= 0 ? std::max(v - d, 0.0f) : std::min(v + d, 0.0f);
    return stretched(w, d, b.exponential);
}

// For controls that run from 0 up. The range -1..1 is first mapped to 0..1, with the dead zone at
// the low end: raw 0.2 with dead zone 0.2 gives v 0.6, then 0.4 / 0.8 = 0.5. Direction -1 swaps
// the ends, so the same raw gives v 0.4, then 0.2 / 0.8 = 0.25.
float VskJoystick::oneSidedValue(double raw, AxisBinding const& b, int direction) {
    float const d = clampedDeadzone(b.deadzone);
    float const v = (static_cast<float>(raw) * static_cast<float>(b.sign * direction) + 1.0f) * 0.5f;
    return stretched(std::max(v - d, 0.0f), d, b.exponential);
}

bool VskJoystick::getAxis2(int func, float& value) {
    if (func < 0 || func >= num_axis_funcs) return false;
    AxisBinding const& b = axis_bindings_[func];
    // False leaves value untouched and lets the caller tell an unbound function from an axis at
    // rest.
    if (b.device < 0 || b.axis < 0) return false;
    value = twoSidedValue(rawAxis(b), b);
    return true;
}

bool VskJoystick::getAxis1(int func, float& value, int direction) {
    if (func < 0 || func >= num_axis_funcs) return false;
    AxisBinding const& b = axis_bindings_[func];
    if (b.device < 0 || b.axis < 0) return false;
    value = oneSidedValue(rawAxis(b), b, direction);
    return true;
}

bool VskJoystick::getButton(int func) {
    if (func < 0 || func >= num_button_funcs) return false;
    ButtonBinding const& b = button_bindings_[func];
    if (b.device < 0 || b.button < 0) return false;
    NyxJoystick* j = joystick_set_.joystick(b.device);
    // Without repeat a press is reported once, and the latch sits in the joystick's button, not in
    // the binding: functions bound to the same button, or two callers of one function, compete for
    // it.
    return j && j->button(b.button, b.repeat);
}

bool VskJoystick::panAxis(AxisFunc func, bool positive) {
    float v = 0;
    if (!getAxis2(func, v)) return false;
    return positive ? v > 0.5f : v < -0.5f;
}

// Looks at the first hat of the joysticks in turn. The codes come from NyxJoystick::hatCode(); a
// diagonal is listed for two directions, so 5, right-up, answers both panRight() and panUp().
bool VskJoystick::panHat(int a, int b, int c) const {
    for (int i = 0; i < joystick_set_.count(); ++i) {
        NyxJoystick const* j = joystick_set_.joystick(i);
        if (j->hats_.empty()) continue;
        int const code = j->hats_.front().code;
        if (code == a || code == b || code == c) return true;
    }
    return false;
}

bool VskJoystick::panLeft() {
    return getButton(ButtonFunc::pan_left) || panAxis(AxisFunc::pan_horiz, false) || panHat(4, 8, 7);
}

bool VskJoystick::panRight() {
    return getButton(ButtonFunc::pan_right) || panAxis(AxisFunc::pan_horiz, true) || panHat(2, 5, 6);
}

bool VskJoystick::panUp() {
    // Up is the negative side of the vertical axis, while on the horizontal one left is negative.
    return getButton(ButtonFunc::pan_up) || panAxis(AxisFunc::pan_vert, false) || panHat(1, 5, 8);
}

bool VskJoystick::panDown() {
    return getButton(ButtonFunc::pan_down) || panAxis(AxisFunc::pan_vert, true) || panHat(3, 6, 7);
}
