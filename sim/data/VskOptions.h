#pragma once
// The user's program settings, read from and written to options.dat. Every
// field is named after its key in the file. Readers change only the fields
// whose keys they find, so a record may be preset before load().

#include <string>

class VskOptions {
public:
    // Every field at its default.
    VskOptions();

    // Reads the options file. False, with a log line, when it cannot be opened;
    // the record is then unchanged. Unknown keys are ignored.
    bool load(std::string const& path);
    // Writes the options file in its commented layout, through a temporary
    // file renamed into place. False when anything fails to be written; an
    // old file is then left as it was.
    bool save(std::string const& path) const;

    bool operator==(VskOptions const&) const = default;

    std::string default_stn;
    std::string scenery_path;
    int units;  // 0 metric, 1 imperial
    std::string default_ac;
    std::string default_tp;
    bool show_help_on_startup;
    bool qfe_altimeter;
    bool debug_mode;
    int cfg_version;
    double model_pix_scale;
    int screen_width;
    int screen_height;
    int screen_depth;
    int screen_refresh;
    int screen_zbuffer;
    double fov_angle;
    int texture_cache_size;
    int texture_cache_idx;
    bool use_mipmaps;
    bool fullscreen;
    bool use_pbuffer;
    bool use_fbo;
    int multisample_fbo;
    bool use_vbo;
    bool use_triangle_lists;
    bool use_display_lists;
    int fsaa;
    double anisotropic_filter;
    bool use_forest;
    double tree_scale;
    double tree_far_distance;
    double tree_near_distance;
    double tree_spread_distance;
    double tree_impostor_distance;
    int tree_num_levels;
    bool show_cockpit;
    float hud_color[4];       // red, green, blue, alpha
    float label_bg_color[4];  // red, green, blue, alpha
    bool use_nmea;
    std::string nmea_port;
    int nmea_speed;
    int nmea_frequency;
    int use_nmea_special;
    bool use_output_udp;
    std::string output_udp_address;
    std::string output_udp_protocol;
    int output_udp_port;
    int output_udp_rate;
    bool use_remote_control;
    int remote_control_port;
    std::string remote_control_mode;
    // The listener's address: the local machine unless a user opens it.
    std::string remote_control_address;
    bool use_trackir;
    bool terrain_textures;
    double terrain_pix_scale;
    double terrain_tex_scale;
    int terrain_cache_size;
    bool terrain_shadows;
    bool terrain_noise;
    int default_shadow_res;
    int data_reader_sleep;
    int thread_yield;
    double tow_rope_length;
    double tow_rope_max_force;
    double tow_rope_weight;
    double tow_rope_spring_coeff;
    double tow_rope_damping_coeff;
    int tow_rope_segments;
    double tow_rope_filter_time;
    bool tow_release_left;
    double winch_cable_max_length;
    double winch_cable_length;
    double winch_cable_max_force;
    double winch_cable_metric_weight;
    double winch_cable_spring_coeff;
    double winch_cable_damping_coeff;
    int winch_cable_segments;
    double winch_cable_filter_time;
    std::string winch_model;
    double winch_cable_pos[3];  // metres, in the winch model's frame
    std::string winch_parachute_open_model;
    std::string winch_parachute_closed_model;
    double winch_parachute_length;
    bool use_fog;
    int sky_segments;
    double sky_gamma;
    double sky_turbidity;
    bool sun_glare;
    bool lens_flare;
    double cloud_detail;
    int cloud_impostor_res;
    double cloud_impostor_dist;
    double cloud_impostor_tol;  // cosine of the angle; the file holds degrees
    double cloud_clipping_dist;
    double thermal_draw_distance;
    double cam_ctr_horiz;
    double cam_ctr_vert;
    double cam_horiz_speed;
    double cam_vert_speed;
    double cam_zoom_speed;
    double flyby_switch_distance;
    double flyby_drop_distance;
    double cam_max_pan_left;
    double cam_max_pan_right;
    double cam_max_pan_down;
    double cam_max_pan_up;
    double cam_zoom_dist;
    bool g_effects;
    bool env_mapping;
    int canopy_reflection_mode;
    int ui_font_size;
    int label_size;
    bool l_pilot_3d;
    bool l_pilot_map;
    bool l_ac_3d;
    bool l_ac_map;
    bool l_reg_3d;
    bool l_reg_map;
    bool l_comp_3d;
    bool l_comp_map;
    bool l_speed_3d;
    bool l_speed_map;
    bool l_alt_3d;
    bool l_alt_map;
    bool l_hdg_3d;
    bool l_hdg_map;
    bool l_name_alt_3d;
    bool l_name_alt_map;
    bool fade_labels;
    double l_switch_time;
    double instrument_dock_size;
    std::string instrument_dock_mode;
    double def_beercan;
    bool web_output;
    std::string web_image_path;
    double web_output_interval;
    int screenshot_quality;
    int screenshot_width;
    int screenshot_height;
    bool movie_capture;
    std::string movie_file;
    std::string movie_codec;
    int movie_fps;
    int movie_width;
    int movie_height;
    int movie_bitrate;
    int utc_offset;
    int vpos_data_interval;
    bool vpos_use_compression;
    bool enable_sound;
    double master_volume;
    double fx_volume;
    double radio_volume;
    double vario_volume;
    bool voice_override;
    std::string sound_device;
    int track_ribbon_sz;
    double track_ribbon_thickness;
    int bandwidth_in;
    int bandwidth_out;
    int bandwidth_idx;
    bool auto_gear_anim;
    bool use_grand_prix_rules;
    bool chat_autopilot;
};
