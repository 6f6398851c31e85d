#pragma once
// The simulator's key bindings, read from keyboard.dat in the data
// directory, and the state of the keys held down. Each function (pause,
// gear, views, engine controls ...) is bound to one key code of
// NyxKeyCodes.h, so modifier combinations are just further codes. What the
// functions do is the flight screen's business; this class stores codes.
//
// keyboard.dat: "name = code" lines in the configuration syntax, e.g.
//   gear = 103
// The name is the line's first word and needs a blank before the "="; the
// value is read as by KbxCfgFile::getIntVal (a letter gives 0); a negative
// code other than -1 is refused with a log line. A later line for a function
// overrides an earlier one; unknown names bind nothing.

#include <map>
#include <string>

// The functions, in the order in which readConfig tries them.
#define VSK_KEYBOARD_FUNCTIONS(X)                                                                          \
    X(pause) X(space) X(help) X(quit) X(hud_mode) X(toggle_joystick) X(toggle_fullscreen) X(force_vectors) \
    X(gear) X(canopy) X(eng_retract) X(map) X(left_rudder) X(right_rudder) X(center_rudder)                \
    X(left_aileron) X(right_aileron) X(elevator_up) X(elevator_down) X(center_stick) X(trim_up)            \
    X(trim_down) X(auto_trim) X(extend_airbrakes) X(retract_airbrakes) X(wheelbrakes) X(parkbrake)         \
    X(extend_flaps) X(retract_flaps) X(drop_water) X(close_water) X(inside_view) X(spot_view)              \
    X(fixed_view) X(flyby_view) X(free_flight_view) X(chase_view) X(overview) X(pan_left) X(pan_right)     \
    X(pan_up) X(pan_down) X(zoom_in) X(zoom_out) X(cycle_aircraft_view) X(cycle_padlock_view)              \
    X(toggle_padlock_view) X(padlock_nearest) X(inc_throttle) X(dec_throttle) X(inc_prop_pitch)           \
    X(dec_prop_pitch) X(feather_prop) X(inc_prop_speed) X(dec_prop_speed) X(prop_brake) X(prop_stop)       \
    X(inc_engine_mixture) X(dec_engine_mixture) X(inc_engine_turbo) X(dec_engine_turbo) X(mast_extend)     \
    X(mast_retract) X(decompression) X(mirror) X(main_switch) X(ignition) X(engine_start) X(cowling_flap)  \
    X(carb_heat) X(fuel_pump) X(fuel_primer) X(inc_fuel_valve) X(dec_fuel_valve) X(inc_magnetos)           \
    X(dec_magnetos) X(release) X(attach) X(thermal_cheat) X(auto_rudder) X(auto_heading) X(auto_speed)     \
    X(auto_speed_cmd) X(auto_roll) X(auto_research) X(task_key) X(start_gate) X(inc_vario_vol)             \
    X(dec_vario_vol) X(inc_mcready) X(dec_mcready) X(inc_altimeter) X(dec_altimeter) X(reset_altimeter)    \
    X(speed_cmd) X(vario_mode) X(time_scale_up) X(time_scale_down) X(toggle_labels) X(track_ribbon)        \
    X(miracle) X(select_aircraft) X(select_padlock) X(debug_console) X(screen_saver) X(screenshot)         \
    X(show_cockpit) X(nav_menu) X(nav_alpha_menu) X(results_menu) X(standings_plot) X(forward_key)         \
    X(backward_key) X(forward_single_key) X(backward_single_key) X(forward_10_key) X(backward_10_key)      \
    X(force_tp) X(draw_task) X(fly_to_tp) X(inc_towspeed) X(dec_towspeed) X(auto_pan) X(chat) X(towleft)   \
    X(towright) X(record_movie) X(playback_controls) X(speak_key) X(inc_comm_volume_key)                   \
    X(dec_comm_volume_key) X(set_comm_frq_key)

class VskKeyboard {
public:
#define VSK_KEYBOARD_ENUM(name) name,
    enum class Function { VSK_KEYBOARD_FUNCTIONS(VSK_KEYBOARD_ENUM) count };
#undef VSK_KEYBOARD_ENUM
    static constexpr int num_functions = static_cast<int>(Function::count);
    // The code of an unbound function.
    static constexpr int unbound_code = -1;

    // Every binding unbound, no key down.
    VskKeyboard();

    // Reads the bindings from Vsk::data_dir + "/" + name. A file that cannot
    // be opened gives false, a line on standard error, and leaves the
    // bindings as they were.
    bool readConfig(std::string const& name);

    int binding(Function f) const { return bindings_[static_cast<int>(f)]; }
    void setBinding(Function f, int code) { bindings_[static_cast<int>(f)] = code; }
    // The function's name in keyboard.dat.
    static char const* functionName(Function f);
    // The function of a name; false when there is none.
    static bool functionByName(std::string const& name, Function& f);

    // Whether the key of the code is held, with the modifier entries that
    // the code's Control, Command/Option and Shift parts need (see
    // setKeyState). A code not in the map is up.
    bool isDown(int code) const;

    // Records a key press (down) or release of the code, as the flight screen
    // does for every key event: the code itself, and the modifier entries
    // 1,000,000 (Control, for codes above 1,000,000), 100,000 (Command or
    // Option, above 1,100,000) and 10,000 (Shift, above 1,110,000).
    void setKeyState(int code, bool down);

    // Key code -> down. Written by setKeyState; public for the screens.
    std::map<int, bool> key_down_;

private:
    int bindings_[num_functions];
};
