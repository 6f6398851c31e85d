// VskOptions::save: the commented layout of options.dat.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <locale>
#include <sstream>

#include "Amx.h"
#include "KbxFileUtil.h"
#include "VskFileTools.h"
#include "VskOptions.h"

namespace {

// Builds the file text. Each key line puts "=" at column w (a single blank
// after keys of w or more characters; w 0 means a single blank always).
class OptionsText {
public:
    // The classic locale fixes "." as the decimal mark and turns digit grouping off, whatever
    // global locale the program has set. Without it 1.5 could be written as "1,5".
    OptionsText() { num_.imbue(std::locale::classic()); }

    // Refers to the buffer itself, so the result grows with later calls and must not outlive this
    // object.
    std::string const& text() const { return out_; }

    void line(char const* s) {
        out_ += s;
        out_ += '\n';
    }
    void blank() { out_ += '\n'; }
    // The dashes are passed in and not derived from the title, so whoever changes a title has to
    // match the rule by hand.
    void section(char const* title, char const* dashes) {
        blank();
        line(dashes);
        line(title);
        line(dashes);
    }

    void integer(char const* key, int w, int v) { value(key, w, std::to_string(v)); }
    // Six significant digits bound the precision that survives a save: 1234567 is written as
    // 1.23457e+06.
    void real(char const* key, int w, double v) { value(key, w, number(v)); }
    void boolean(char const* key, int w, bool v) { value(key, w, v ? "true" : "false"); }
    // Each setting takes one line of the file, so the value goes through oneLine first; a line
    // break inside it would otherwise start a line of its own.
    void string(char const* key, int w, std::string const& v) { value(key, w, Vsk::oneLine(v)); }
    template <class T>
    void list(char const* key, int w, T const* v, int n) {
        // Gives "[ 1 0.5 0 ]" for three numbers and "[ ]" when n is 0. A float is widened to
        // double first, but six digits hide the difference, so 0.1f still prints as 0.1. The
        // caller must pass an n no larger than the array.
        std::string s = "[ ";
        for (int i = 0; i < n; ++i) s += number(v[i]) + " ";
        s += "]";
        value(key, w, s);
    }

private:
    // All typed writers end here, so the alignment rule lives in one place. With w 19, "units" (5
    // characters) gets 14 blanks before "=", while "canopy_reflection_mode" (22 characters) gets a
    // single one and its "=" moves right.
    void value(char const* key, int w, std::string const& v) {
        out_ += key;
        int const len = static_cast<int>(std::strlen(key));
        // The subtraction is done only when len is below w, so the value cast to the unsigned type
        // is positive and cannot wrap round.
        out_.append(len < w ? static_cast<std::size_t>(w - len) : 1, ' ');
        out_ += "= ";
        out_ += v;
        out_ += '\n';
    }

    // As a standard stream prints by default: six significant digits, no
    // trailing zeros.
    std::string number(double v) {
        // Empties the stream left over from the previous number; its locale and precision stay.
        // Without this each number would be appended to those before it.
        num_.str(std::string());
        num_ << v;
        return num_.str();
    }

    // One stream serves every number, so the locale is set just once, in the constructor.
    std::ostringstream num_;
    std::string out_;
};

}  // namespace

// Builds the whole text in memory and touches the file only in the last statement. The order of
// the calls is the order of lines in the file, and the second argument of each is the column of
// "=", chosen per group. A new field needs a line here under the same key that the reader looks
// for.
bool VskOptions::save(std::string const& path) const {
    std::fprintf(stderr, "%s\n", path.c_str());

    OptionsText f;
    f.line("#============================================================");
    f.line("#");
    f.line("# options.dat: General configuration parameters");
    f.line("#");
    f.line("# This file should not be hand edited -- use the GUI instead");
    f.line("# (unless you know what you're doing...)");
    f.line("#");
    f.blank();
    f.line("#");
    f.line("#============================================================");
    // Width 0 turns the alignment off, which gives "cfg_version = 3" for version 3.
    f.integer("cfg_version", 0, cfg_version);

    f.section("# General Settings ", "#------------------");
    // The field is a number but the file holds a word. Any value other than 1 is written as
    // metric.
    f.string("units", 19, units == 1 ? "imperial" : "metric");
    f.boolean("tow_release_left", 19, tow_release_left);
    f.real("tow_rope_length", 19, tow_rope_length);
    // An empty path leaves the key out altogether. Since a reader changes only the fields whose
    // keys it finds, a value preset before load() then stays in force, where an empty entry could
    // replace it.
    if (!scenery_path.empty()) f.string("scenery_path", 19, scenery_path);
    f.boolean("show_help_on_startup", 19, show_help_on_startup);
    f.boolean("qfe_altimeter", 19, qfe_altimeter);

    f.section("# Graphics Settings ", "#-------------------");
    f.integer("screen_width", 19, screen_width);
    f.integer("screen_height", 19, screen_height);
    f.integer("screen_depth", 19, screen_depth);
    f.integer("screen_refresh", 19, screen_refresh);
    f.boolean("fullscreen", 19, fullscreen);
    f.real("terrain_pix_scale", 19, terrain_pix_scale);
    f.real("terrain_tex_scale", 19, terrain_tex_scale);
    f.real("cloud_detail", 19, cloud_detail);
    f.boolean("lens_flare", 19, lens_flare);
    f.boolean("sun_glare", 19, sun_glare);
    f.boolean("g_effects", 19, g_effects);
    f.boolean("use_fog", 19, use_fog);
    f.integer("canopy_reflection_mode", 19, canopy_reflection_mode);
    f.boolean("env_mapping", 19, env_mapping);
    f.boolean("terrain_shadows", 19, terrain_shadows);
    f.boolean("terrain_noise", 19, terrain_noise);
    // A plain comment line within the graphics group, so no blank line or rule precedes it.
    f.line("# Advanced settings");
    f.boolean("use_pbuffer", 19, use_pbuffer);
    f.boolean("use_fbo", 19, use_fbo);
    f.boolean("use_vbo", 19, use_vbo);
    f.integer("fsaa", 19, fsaa);
    f.integer("multisample_fbo", 19, multisample_fbo);
    f.real("anisotropic_filter", 19, anisotropic_filter);
    f.boolean("use_mipmaps", 19, use_mipmaps);
    f.boolean("use_display_lists", 19, use_display_lists);
    f.boolean("use_triangle_lists", 19, use_triangle_lists);
    f.integer("texture_cache_size", 19, texture_cache_size);
    f.integer("texture_cache_idx", 19, texture_cache_idx);
    f.integer("screen_zbuffer", 19, screen_zbuffer);
    f.boolean("use_forest", 19, use_forest);

    f.section("# Sound Settings ", "#----------------");
    f.boolean("enable_sound", 19, enable_sound);
    f.real("master_volume", 19, master_volume);
    f.real("fx_volume", 19, fx_volume);
    f.real("vario_volume", 19, vario_volume);
    f.real("radio_volume", 19, radio_volume);
    f.string("sound_device", 19, sound_device);
    f.boolean("voice_override", 19, voice_override);

    f.section("# Multiplayer Settings ", "#----------------------");
    f.integer("bandwidth_in", 19, bandwidth_in);
    f.integer("bandwidth_out", 19, bandwidth_out);
    f.integer("bandwidth_idx", 19, bandwidth_idx);
    f.boolean("chat_autopilot", 19, chat_autopilot);

    f.section("# Movie Settings ", "#----------------");
    // The movie settings are written whether or not capture is on, so switching it off does not
    // lose the chosen file, codec and size.
    f.boolean("movie_capture", 19, movie_capture);
    f.string("movie_file", 19, movie_file);
    f.string("movie_codec", 19, movie_codec);
    f.integer("movie_width", 19, movie_width);
    f.integer("movie_height", 19, movie_height);
    f.integer("movie_fps", 19, movie_fps);
    f.integer("movie_bitrate", 19, movie_bitrate);

    f.section("# NMEA Settings ", "#---------------");
    f.boolean("use_nmea", 19, use_nmea);
    // Left out when empty, for the same reason as scenery_path.
    if (!nmea_port.empty()) f.string("nmea_port", 19, nmea_port);
    f.integer("nmea_speed", 19, nmea_speed);
    f.integer("nmea_frequency", 19, nmea_frequency);
    // Zero and negative values produce no line, so a reader keeps whatever the field held before.
    if (use_nmea_special > 0) f.integer("use_nmea_special", 19, use_nmea_special);
    f.blank();
    f.boolean("use_trackir", 19, use_trackir);

    // section() takes a single title line, so this banner with two is put together from line()
    // calls, without the blank line that section() would add in front.
    f.line("#----------------------------------------------");
    f.line("# Advanced Settings                            ");
    f.line("# (These settings are not modified by the GUI) ");
    f.line("#----------------------------------------------");
    f.string("default_stn", 19, default_stn);
    f.string("default_ac", 19, default_ac);
    f.string("default_tp", 19, default_tp);
    f.real("model_pix_scale", 19, model_pix_scale);
    f.integer("terrain_cache_size", 19, terrain_cache_size);
    f.integer("screenshot_quality", 19, screenshot_quality);
    f.integer("screenshot_width", 19, screenshot_width);
    f.integer("screenshot_height", 19, screenshot_height);
    f.boolean("show_cockpit", 19, show_cockpit);
    f.blank();

    // The group uses column 20 because its longest keys have 19 characters. For the tolerance
    // below, the cosine is limited to -1..1 before acos, which yields NaN outside that range: 1 is
    // written as 0 and 0.5 as 60. A NaN in the record also comes out as 0, because fmin returns
    // its other argument.
    f.real("cloud_impostor_dist", 20, cloud_impostor_dist);
    // The record holds the cosine; the file holds the angle in degrees.
    f.real("cloud_impostor_tol", 20, std::acos(std::fmax(-1.0, std::fmin(1.0, cloud_impostor_tol))) * Amx::rad_to_deg);
    f.integer("cloud_impostor_res", 20, cloud_impostor_res);
    f.real("cloud_clipping_dist", 20, cloud_clipping_dist);
    f.blank();

    f.real("fov_angle", 20, fov_angle);
    // Three components are written, so alpha does not reach the file; label_bg_color further down
    // is written with all four.
    f.list("hud_color", 20, hud_color, 3);
    f.integer("default_shadow_res", 20, default_shadow_res);

    // Column 23 fits the longest key here, tow_rope_damping_coeff with 22 characters. The rope's
    // length is not in this group, since it is written under the general settings.
    f.real("tow_rope_weight", 23, tow_rope_weight);
    f.real("tow_rope_spring_coeff", 23, tow_rope_spring_coeff);
    f.real("tow_rope_damping_coeff", 23, tow_rope_damping_coeff);
    f.real("tow_rope_max_force", 23, tow_rope_max_force);
    f.real("tow_rope_filter_time", 23, tow_rope_filter_time);
    f.integer("tow_rope_segments", 23, tow_rope_segments);
    f.blank();

    // Column 26 leaves one blank after the 25 characters of winch_cable_metric_weight and
    // winch_cable_damping_coeff.
    f.real("winch_cable_max_length", 26, winch_cable_max_length);
    f.real("winch_cable_length", 26, winch_cable_length);
    f.real("winch_cable_metric_weight", 26, winch_cable_metric_weight);
    f.real("winch_cable_spring_coeff", 26, winch_cable_spring_coeff);
    f.real("winch_cable_damping_coeff", 26, winch_cable_damping_coeff);
    f.real("winch_cable_max_force", 26, winch_cable_max_force);
    f.real("winch_cable_filter_time", 26, winch_cable_filter_time);
    f.integer("winch_cable_segments", 26, winch_cable_segments);
    f.string("winch_model", 0, winch_model);
    // The count must stay equal to the size of the array in the record, because list() does no
    // bounds check.
    f.list("winch_cable_pos", 0, winch_cable_pos, 3);
    f.string("winch_parachute_open_model", 29, winch_parachute_open_model);
    f.string("winch_parachute_closed_model", 29, winch_parachute_closed_model);
    f.real("winch_parachute_length", 29, winch_parachute_length);
    f.blank();

    // Longer keys in this group, such as track_ribbon_thickness, run past column 16 and get a
    // single blank.
    f.integer("ui_font_size", 16, ui_font_size);
    f.integer("label_size", 16, label_size);
    f.list("label_bg_color", 16, label_bg_color, 4);
    f.boolean("l_pilot_3d", 16, l_pilot_3d);
    f.boolean("l_pilot_map", 16, l_pilot_map);
    f.boolean("l_ac_3d", 16, l_ac_3d);
    f.boolean("l_ac_map", 16, l_ac_map);
    f.boolean("l_reg_3d", 16, l_reg_3d);
    f.boolean("l_reg_map", 16, l_reg_map);
    f.boolean("l_comp_3d", 16, l_comp_3d);
    f.boolean("l_comp_map", 16, l_comp_map);
    f.boolean("l_speed_3d", 16, l_speed_3d);
    f.boolean("l_speed_map", 16, l_speed_map);
    f.boolean("l_alt_3d", 16, l_alt_3d);
    f.boolean("l_alt_map", 16, l_alt_map);
    f.boolean("l_hdg_3d", 16, l_hdg_3d);
    f.boolean("l_hdg_map", 16, l_hdg_map);
    f.boolean("l_name_alt_3d", 16, l_name_alt_3d);
    f.boolean("l_name_alt_map", 16, l_name_alt_map);
    f.real("l_switch_time", 16, l_switch_time);
    f.boolean("fade_labels", 16, fade_labels);
    f.integer("track_ribbon_sz", 16, track_ribbon_sz);
    f.real("track_ribbon_thickness", 16, track_ribbon_thickness);
    f.blank();

    f.integer("sky_segments", 14, sky_segments);
    f.real("sky_gamma", 14, sky_gamma);
    f.real("sky_turbidity", 14, sky_turbidity);
    f.blank();

    f.real("cam_vert_speed", 16, cam_vert_speed);
    f.real("cam_horiz_speed", 16, cam_horiz_speed);
    f.real("cam_zoom_speed", 16, cam_zoom_speed);
    f.real("cam_ctr_horiz", 16, cam_ctr_horiz);
    f.real("cam_ctr_vert", 16, cam_ctr_vert);
    f.real("cam_zoom_dist", 16, cam_zoom_dist);
    // The pan limits and the flyby distances each have a column of their own, although they share
    // a block with the speeds.
    f.real("cam_max_pan_up", 18, cam_max_pan_up);
    f.real("cam_max_pan_down", 18, cam_max_pan_down);
    f.real("cam_max_pan_left", 18, cam_max_pan_left);
    f.real("cam_max_pan_right", 18, cam_max_pan_right);
    f.real("flyby_switch_distance", 22, flyby_switch_distance);
    f.real("flyby_drop_distance", 22, flyby_drop_distance);
    f.blank();

    f.real("thermal_draw_distance", 0, thermal_draw_distance);
    f.blank();

    f.real("instrument_dock_size", 21, instrument_dock_size);
    f.string("instrument_dock_mode", 21, instrument_dock_mode);
    f.blank();

    f.real("tree_scale", 23, tree_scale);
    f.real("tree_far_distance", 23, tree_far_distance);
    f.real("tree_near_distance", 23, tree_near_distance);
    f.real("tree_spread_distance", 23, tree_spread_distance);
    f.real("tree_impostor_distance", 23, tree_impostor_distance);
    f.integer("tree_num_levels", 23, tree_num_levels);
    f.integer("data_reader_sleep", 23, data_reader_sleep);
    f.integer("thread_yield", 23, thread_yield);

    f.section("# UDP Output protocol ", "#---------------------");
    // As with the movie settings, address, port and rate are written even when the output is
    // switched off.
    f.boolean("use_output_udp", 20, use_output_udp);
    f.string("output_udp_protocol", 20, output_udp_protocol);
    f.string("output_udp_address", 20, output_udp_address);
    f.integer("output_udp_port", 20, output_udp_port);
    f.integer("output_udp_rate", 20, output_udp_rate);

    f.section("# Remote control protocol ", "#-------------------------");
    f.boolean("use_remote_control", 20, use_remote_control);
    f.integer("remote_control_port", 20, remote_control_port);
    f.string("remote_control_mode", 20, remote_control_mode);
    f.string("remote_control_address", 20, remote_control_address);

    f.section("# Ventara Viewer specific variables", "#---------------------------------------");
    f.boolean("web_output", 21, web_output);
    // Like the other optional texts, this key appears only when a path is set.
    if (!web_image_path.empty()) f.string("web_image_path", 21, web_image_path);
    f.real("web_output_interval", 21, web_output_interval);

    f.integer("vpos_data_interval", 0, vpos_data_interval);
    f.boolean("vpos_use_compression", 0, vpos_use_compression);
    f.integer("utc_offset", 0, utc_offset);
    f.boolean("auto_gear_anim", 0, auto_gear_anim);
    f.boolean("use_grand_prix_rules", 0, use_grand_prix_rules);

    // The text is complete at this point, so the file is replaced in one step and the writer's
    // result becomes the result of the save.
    return Kbx::writeFileAtomic(path, f.text());
}
