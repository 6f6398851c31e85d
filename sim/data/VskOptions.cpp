#include "VskOptions.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <strings.h>
#include <variant>
#include <vector>

#include "Amx.h"
#include "KbxCfgFile.h"
#include "KbxLogger.h"

VskOptions::VskOptions()
    : default_stn("VTLauncher.stn"),
      units(0),
      default_ac("twin2"),
      default_tp("pawnee"),
      show_help_on_startup(true),
      qfe_altimeter(true),
      debug_mode(false),
      cfg_version(0),
      model_pix_scale(1.0),
      screen_width(800),
      screen_height(600),
      screen_depth(32),
      screen_refresh(0),
      screen_zbuffer(32),
      fov_angle(50.0),
      texture_cache_size(60000000),
      texture_cache_idx(0),
      use_mipmaps(true),
      fullscreen(false),
      use_pbuffer(true),
      use_fbo(true),
      multisample_fbo(4),
      use_vbo(false),
      use_triangle_lists(false),
      use_display_lists(true),
      fsaa(0),
      anisotropic_filter(2.0),
      use_forest(true),
      tree_scale(2.0),
      tree_far_distance(3000.0),
      tree_near_distance(50.0),
      tree_spread_distance(20.0),
      tree_impostor_distance(750.0),
      tree_num_levels(5),
      show_cockpit(true),
      hud_color{1.0f, 0.0f, 0.0f, 1.0f},
      label_bg_color{0.2f, 0.2f, 0.2f, 0.8f},
      use_nmea(false),
      nmea_port("/dev/ttyS0"),
      nmea_speed(4800),
      nmea_frequency(1),
      use_nmea_special(0),
      use_output_udp(false),
      output_udp_address("localhost"),
      output_udp_protocol("simmeters"),
      output_udp_port(6060),
      output_udp_rate(30),
      use_remote_control(false),
      remote_control_port(6070),
      remote_control_mode("UDP"),
      remote_control_address("127.0.0.1"),
      use_trackir(true),
      terrain_textures(true),
      terrain_pix_scale(1.0),
      terrain_tex_scale(1.0),
      terrain_cache_size(90000000),
      terrain_shadows(true),
      terrain_noise(true),
      default_shadow_res(256),
      data_reader_sleep(2000),
      thread_yield(1),
      tow_rope_length(40.0),
      tow_rope_max_force(40000.0),
      tow_rope_weight(5.0),
      tow_rope_spring_coeff(2000.0),
      tow_rope_damping_coeff(2000.0),
      tow_rope_segments(10),
      tow_rope_filter_time(0.05),
      tow_release_left(false),
      winch_cable_max_length(2000.0),
      winch_cable_length(800.0),
      winch_cable_max_force(30000.0),
      winch_cable_metric_weight(0.015),
      winch_cable_spring_coeff(300.0),
      winch_cable_damping_coeff(100.0),
      winch_cable_segments(10),
      winch_cable_filter_time(0.05),
      winch_model("skylaunch.nyx"),
      winch_cable_pos{2.63, 1.14, -0.7},
      winch_parachute_open_model("winch_parachute_open.nyx"),
      winch_parachute_closed_model("winch_parachute_closed.nyx"),
      winch_parachute_length(10.0),
      use_fog(true),
      sky_segments(64),
      sky_gamma(2.5),
      sky_turbidity(2.0),
      sun_glare(true),
      lens_flare(true),
      cloud_detail(1.0),
      cloud_impostor_res(128),
      cloud_impostor_dist(500.0),
      cloud_impostor_tol(std::cos(15.0 * Amx::deg_to_rad)),
      cloud_clipping_dist(30000.0),
      thermal_draw_distance(20000.0),
      cam_ctr_horiz(0.0),
      cam_ctr_vert(-10.0),
      cam_horiz_speed(30.0),
      cam_vert_speed(30.0),
      cam_zoom_speed(2.0),
      flyby_switch_distance(200.0),
      flyby_drop_distance(100.0),
      cam_max_pan_left(135.0),
      cam_max_pan_right(135.0),
      cam_max_pan_down(80.0),
      cam_max_pan_up(95.0),
      cam_zoom_dist(15.0),
      g_effects(true),
      env_mapping(true),
      canopy_reflection_mode(1),
      ui_font_size(12),
      label_size(12),
      l_pilot_3d(true),
      l_pilot_map(false),
      l_ac_3d(true),
      l_ac_map(false),
      l_reg_3d(false),
      l_reg_map(false),
      l_comp_3d(true),
      l_comp_map(true),
      l_speed_3d(true),
      l_speed_map(true),
      l_alt_3d(true),
      l_alt_map(true),
      l_hdg_3d(true),
      l_hdg_map(false),
      l_name_alt_3d(false),
      l_name_alt_map(false),
      fade_labels(true),
      l_switch_time(2.0),
      instrument_dock_size(5.0),
      instrument_dock_mode("corners"),
      def_beercan(500.0),
      web_output(false),
      web_output_interval(10.0),
      screenshot_quality(85),
      screenshot_width(-1),
      screenshot_height(-1),
      movie_capture(false),
      movie_codec("mpeg1movie"),
      movie_fps(25),
      movie_width(-1),
      movie_height(-1),
      movie_bitrate(8192),
      utc_offset(0),
      vpos_data_interval(60),
      vpos_use_compression(false),
      enable_sound(true),
      master_volume(1.0),
      fx_volume(0.7),
      radio_volume(1.0),
      vario_volume(0.8),
      voice_override(true),
      track_ribbon_sz(15),
      track_ribbon_thickness(2.0),
      bandwidth_in(7200),
      bandwidth_out(1800),
      bandwidth_idx(12),
      auto_gear_anim(true),
      use_grand_prix_rules(false),
      chat_autopilot(false) {}

namespace {

// Keys whose value needs more than storing it in its field.
enum class Special {
    None,
    Units,            // "imperial" or "us" select 1, anything else 0
    HudColor,         // [ r g b ], alpha 1
    LabelColor,       // [ r g b ] (alpha 1) or [ r g b a ]
    CablePos,         // [ x y z ]
    ImpostorTol,      // degrees in the file, cosine in the record
    NmeaFrequency,    // at least 1
    CanopyAlias,      // true: mode 2, false: mode 0
    TerrainTextures,  // an integer, 0 meaning off
};

using Member = std::variant<std::monostate, std::string VskOptions::*, int VskOptions::*,
                            double VskOptions::*, bool VskOptions::*>;

struct Key {
    char const* name;
    Member member;
    Special special = Special::None;
};

#define VSK_KEY(field) Key{#field, &VskOptions::field}
#define VSK_SPECIAL(name, kind) Key{name, std::monostate{}, Special::kind}

// In the order the keys are tried: a line takes the first key that matches.
std::vector<Key> const& readerKeys() {
    static std::vector<Key> const keys = {
        VSK_KEY(default_stn),
        VSK_KEY(default_ac),
        VSK_KEY(default_tp),
        VSK_KEY(scenery_path),
        VSK_SPECIAL("units", Units),
        VSK_KEY(cfg_version),
        VSK_KEY(screen_width),
        VSK_KEY(screen_height),
        VSK_KEY(screen_depth),
        VSK_KEY(screen_zbuffer),
        VSK_KEY(screen_refresh),
        VSK_KEY(fullscreen),
        VSK_KEY(fov_angle),
        VSK_KEY(texture_cache_size),
        VSK_KEY(texture_cache_idx),
        VSK_SPECIAL("hud_color", HudColor),
        VSK_KEY(terrain_pix_scale),
        VSK_KEY(terrain_tex_scale),
        VSK_SPECIAL("terrain_textures", TerrainTextures),
        VSK_KEY(terrain_noise),
        VSK_KEY(terrain_cache_size),
        VSK_KEY(use_mipmaps),
        VSK_KEY(terrain_shadows),
        VSK_KEY(default_shadow_res),
        VSK_KEY(use_pbuffer),
        VSK_KEY(use_fbo),
        VSK_KEY(use_vbo),
        VSK_KEY(use_triangle_lists),
        VSK_KEY(use_display_lists),
        VSK_KEY(fsaa),
        VSK_KEY(multisample_fbo),
        VSK_KEY(anisotropic_filter),
        VSK_KEY(use_forest),
        VSK_KEY(tree_scale),
        VSK_KEY(tree_far_distance),
        VSK_KEY(tree_near_distance),
        VSK_KEY(tree_spread_distance),
        VSK_KEY(tree_impostor_distance),
        VSK_KEY(tree_num_levels),
        VSK_KEY(data_reader_sleep),
        VSK_KEY(thread_yield),
        VSK_KEY(enable_sound),
        VSK_KEY(master_volume),
        VSK_KEY(fx_volume),
        VSK_KEY(vario_volume),
        VSK_KEY(radio_volume),
        VSK_KEY(sound_device),
        VSK_KEY(voice_override),
        VSK_KEY(tow_rope_length),
        VSK_KEY(tow_rope_weight),
        VSK_KEY(tow_rope_max_force),
        VSK_KEY(tow_rope_segments),
        VSK_KEY(tow_release_left),
        VSK_KEY(winch_cable_max_length),
        VSK_KEY(winch_cable_length),
        VSK_KEY(winch_cable_metric_weight),
        VSK_KEY(winch_cable_spring_coeff),
        VSK_KEY(winch_cable_damping_coeff),
        VSK_KEY(winch_cable_max_force),
        VSK_KEY(winch_cable_filter_time),
        VSK_KEY(winch_cable_segments),
        VSK_KEY(winch_model),
        VSK_SPECIAL("winch_cable_pos", CablePos),
        VSK_KEY(winch_parachute_open_model),
        VSK_KEY(winch_parachute_closed_model),
        VSK_KEY(winch_parachute_length),
        VSK_KEY(ui_font_size),
        VSK_KEY(label_size),
        VSK_SPECIAL("label_bg_color", LabelColor),
        VSK_KEY(l_pilot_3d),
        VSK_KEY(l_pilot_map),
        VSK_KEY(l_ac_3d),
        VSK_KEY(l_ac_map),
        VSK_KEY(l_reg_3d),
        VSK_KEY(l_reg_map),
        VSK_KEY(l_comp_3d),
        VSK_KEY(l_comp_map),
        VSK_KEY(l_speed_3d),
        VSK_KEY(l_speed_map),
        VSK_KEY(l_alt_3d),
        VSK_KEY(l_alt_map),
        VSK_KEY(l_hdg_3d),
        VSK_KEY(l_hdg_map),
        VSK_KEY(l_name_alt_3d),
        VSK_KEY(l_name_alt_map),
        VSK_KEY(fade_labels),
        VSK_KEY(l_switch_time),
        VSK_KEY(track_ribbon_sz),
        VSK_KEY(track_ribbon_thickness),
        VSK_KEY(use_fog),
        VSK_KEY(sky_segments),
        VSK_KEY(sky_gamma),
        VSK_KEY(sky_turbidity),
        VSK_KEY(sun_glare),
        VSK_KEY(lens_flare),
        VSK_KEY(cloud_detail),
        VSK_KEY(cloud_impostor_dist),
        VSK_KEY(cloud_clipping_dist),
        VSK_SPECIAL("cloud_impostor_tol", ImpostorTol),
        VSK_KEY(cloud_impostor_res),
        VSK_KEY(auto_gear_anim),
        VSK_KEY(use_grand_prix_rules),
        VSK_KEY(utc_offset),
        VSK_KEY(vpos_data_interval),
        VSK_KEY(vpos_use_compression),
        VSK_KEY(use_nmea),
        VSK_KEY(nmea_port),
        VSK_KEY(nmea_speed),
        VSK_SPECIAL("nmea_frequency", NmeaFrequency),
        VSK_KEY(use_nmea_special),
        VSK_KEY(use_output_udp),
        VSK_KEY(output_udp_protocol),
        VSK_KEY(output_udp_address),
        VSK_KEY(output_udp_port),
        VSK_KEY(output_udp_rate),
        VSK_KEY(use_remote_control),
        VSK_KEY(remote_control_port),
        VSK_KEY(remote_control_mode),
        VSK_KEY(remote_control_address),
        VSK_KEY(cam_vert_speed),
        VSK_KEY(cam_horiz_speed),
        VSK_KEY(cam_zoom_speed),
        VSK_KEY(cam_ctr_horiz),
        VSK_KEY(cam_ctr_vert),
        VSK_KEY(cam_zoom_dist),
        VSK_KEY(cam_max_pan_up),
        VSK_KEY(cam_max_pan_down),
        VSK_KEY(cam_max_pan_left),
        VSK_KEY(cam_max_pan_right),
        VSK_KEY(flyby_switch_distance),
        VSK_KEY(flyby_drop_distance),
        VSK_KEY(thermal_draw_distance),
        VSK_KEY(def_beercan),
        VSK_KEY(g_effects),
        VSK_SPECIAL("canopy_reflections", CanopyAlias),
        VSK_KEY(canopy_reflection_mode),
        VSK_KEY(env_mapping),
        VSK_KEY(instrument_dock_size),
        VSK_KEY(instrument_dock_mode),
        VSK_KEY(screenshot_quality),
        VSK_KEY(screenshot_width),
        VSK_KEY(screenshot_height),
        VSK_KEY(show_cockpit),
        VSK_KEY(web_output),
        VSK_KEY(web_image_path),
        VSK_KEY(web_output_interval),
        VSK_KEY(bandwidth_in),
        VSK_KEY(bandwidth_out),
        VSK_KEY(bandwidth_idx),
        VSK_KEY(chat_autopilot),
        VSK_KEY(movie_capture),
        VSK_KEY(movie_file),
        VSK_KEY(movie_codec),
        VSK_KEY(movie_width),
        VSK_KEY(movie_height),
        VSK_KEY(movie_fps),
        VSK_KEY(movie_bitrate),
        VSK_KEY(show_help_on_startup),
        VSK_KEY(qfe_altimeter),
        VSK_KEY(debug_mode),
        VSK_KEY(use_trackir),
    };
    return keys;
}

#undef VSK_KEY
#undef VSK_SPECIAL

constexpr int line_size = 2048;

// A colour component; beyond the range of a float the conversion would be
// undefined.
float toFloat(double v) { return static_cast<float>(std::clamp(v, -double(FLT_MAX), double(FLT_MAX))); }

// A number too large for a double ("1e999") keeps the option as it was: an
// infinite distance or size would reach the integer arithmetic of its users.
bool finiteOrLogged(char const* key, double v) {
    if (std::isfinite(v)) return true;
    Kbx::logError() << "Options: " << key << " is out of range, ignored" << Kbx::endl;
    return false;
}

}  // namespace

bool VskOptions::load(std::string const& path) {
    KbxCfgFile file(path);
    if (file.fail()) {
        Kbx::logError() << "Couldn't load options file \"" << path << "\"!" << Kbx::endl;
        return false;
    }

    int textures = 1;
    std::vector<char> line_buf(line_size), text_buf(line_size);
    char* line = line_buf.data();
    char* text = text_buf.data();
    std::vector<double> numbers;

    while (file.getLine(line, line_size)) {
        for (Key const& key : readerKeys()) {
            char const* name = key.name;
            bool matched = false;
            switch (key.special) {
            case Special::None:
                if (auto s = std::get_if<std::string VskOptions::*>(&key.member)) {
                    if ((matched = file.getStringVal(line, name, text, line_size))) this->*(*s) = text;
                } else if (auto i = std::get_if<int VskOptions::*>(&key.member)) {
                    matched = file.getIntVal(line, name, this->*(*i));
                } else if (auto d = std::get_if<double VskOptions::*>(&key.member)) {
                    double v = 0.0;
                    if ((matched = file.getRealVal(line, name, v)) && finiteOrLogged(name, v)) this->*(*d) = v;
                } else if (auto b = std::get_if<bool VskOptions::*>(&key.member)) {
                    matched = file.getBoolVal(line, name, this->*(*b));
                }
                break;
            case Special::Units:
                if ((matched = file.getStringVal(line, name, text, line_size)))
                    units = (strcasecmp(text, "imperial") == 0 || strcasecmp(text, "us") == 0) ? 1 : 0;
                break;
            case Special::HudColor:
                // A short list keeps the colour as it was.
                if ((matched = file.getRealArray(line, name, numbers)) && numbers.size() >= 3) {
                    for (int c = 0; c < 3; ++c) hud_color[c] = toFloat(numbers[c]);
                    hud_color[3] = 1.0f;
                }
                break;
            case Special::LabelColor:
                if ((matched = file.getRealArray(line, name, numbers)) && numbers.size() >= 3) {
                    for (int c = 0; c < 3; ++c) label_bg_color[c] = toFloat(numbers[c]);
                    label_bg_color[3] = numbers.size() > 3 ? toFloat(numbers[3]) : 1.0f;
                }
                break;
            case Special::CablePos:
                if ((matched = file.getRealArray(line, name, numbers)) && numbers.size() >= 3 &&
                    finiteOrLogged(name, numbers[0] + numbers[1] + numbers[2])) {
                    for (int c = 0; c < 3; ++c) winch_cable_pos[c] = numbers[c];
                }
                break;
            case Special::ImpostorTol: {
                double degrees = 0.0;
                if ((matched = file.getRealVal(line, name, degrees)) && finiteOrLogged(name, degrees))
                    cloud_impostor_tol = std::cos(degrees * Amx::deg_to_rad);
                break;
            }
            case Special::NmeaFrequency:
                if ((matched = file.getIntVal(line, name, nmea_frequency)) && nmea_frequency < 1) nmea_frequency = 1;
                break;
            case Special::CanopyAlias: {
                bool on = false;
                if ((matched = file.getBoolVal(line, name, on))) canopy_reflection_mode = on ? 2 : 0;
                break;
            }
            case Special::TerrainTextures:
                matched = file.getIntVal(line, name, textures);
                break;
            }
            if (matched) break;
        }
    }

    terrain_textures = textures != 0;
    return true;
}
