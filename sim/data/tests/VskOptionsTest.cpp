/*
 * Checks that VskOptions survives being written to and read from its text file, and how reading
 * and writing treat odd values and failures. Most tests change fields of a fresh record, save it
 * in a temporary folder, then search the text or load it into a second record and compare the two
 * with ==. A record set far from the defaults makes a key lost on either side show up as a
 * difference, and a helper turns a snippet of text into a record read over the defaults. A
 * successful save prints its path to stderr, so tests that save capture that stream.
 */
#include <cmath>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <csignal>

#include <gtest/gtest.h>

#include "Amx.h"
#include "TestSupport.h"
#include "VskOptions.h"

namespace {

// Every field the file carries both ways set away from its default.
VskOptions changedOptions() {
    // Numbers here are kept short on purpose of the comparison: floating values are written with
    // six significant digits, as 1234567 comes out as 1.23457e+06 in a later test, and a longer
    // one would not come back equal.
    VskOptions o;
    o.default_stn = "cross country.stn";
    o.scenery_path = "/data/scenery;/more/scenery";
    o.units = 1;
    o.default_ac = "single";
    o.default_tp = "robin";
    o.show_help_on_startup = false;
    o.qfe_altimeter = false;
    o.cfg_version = 7;
    o.screen_width = 1920;
    o.screen_height = 1080;
    o.screen_depth = 24;
    o.screen_refresh = 60;
    o.screen_zbuffer = 24;
    o.fov_angle = 62.5;
    o.texture_cache_size = 120000000;
    o.texture_cache_idx = 2;
    o.use_mipmaps = false;
    o.fullscreen = true;
    o.use_pbuffer = false;
    o.use_fbo = false;
    o.multisample_fbo = 8;
    o.use_vbo = true;
    o.use_triangle_lists = true;
    o.use_display_lists = false;
    o.fsaa = 2;
    o.anisotropic_filter = 8;
    o.use_forest = false;
    o.tree_scale = 1.5;
    o.tree_far_distance = 2500;
    o.tree_near_distance = 40;
    o.tree_spread_distance = 15;
    o.tree_impostor_distance = 600;
    o.tree_num_levels = 3;
    o.show_cockpit = false;
    o.hud_color[0] = 0.25f;
    o.hud_color[1] = 0.5f;
    o.hud_color[2] = 0.75f;
    o.label_bg_color[0] = 0.1f;
    o.label_bg_color[1] = 0.3f;
    o.label_bg_color[2] = 0.4f;
    o.label_bg_color[3] = 0.6f;
    o.use_nmea = true;
    o.nmea_port = "/dev/ttyUSB0";
    o.nmea_speed = 9600;
    o.nmea_frequency = 2;
    o.use_nmea_special = 3;
    o.use_output_udp = true;
    o.output_udp_address = "192.168.1.20";
    o.output_udp_protocol = "condor";
    o.output_udp_port = 55278;
    o.output_udp_rate = 10;
    o.use_remote_control = true;
    o.remote_control_port = 7070;
    o.remote_control_mode = "TCP";
    o.use_trackir = false;
    o.terrain_pix_scale = 0.75;
    o.terrain_tex_scale = 0.5;
    o.terrain_cache_size = 45000000;
    o.terrain_shadows = false;
    o.terrain_noise = false;
    o.default_shadow_res = 512;
    o.data_reader_sleep = 1000;
    o.thread_yield = 0;
    o.tow_rope_length = 55;
    o.tow_rope_max_force = 35000;
    o.tow_rope_weight = 4.5;
    o.tow_rope_segments = 12;
    o.tow_release_left = true;
    o.winch_cable_max_length = 1800;
    o.winch_cable_length = 900;
    o.winch_cable_max_force = 25000;
    o.winch_cable_metric_weight = 0.02;
    o.winch_cable_spring_coeff = 250;
    o.winch_cable_damping_coeff = 90;
    o.winch_cable_segments = 8;
    o.winch_cable_filter_time = 0.04;
    o.winch_model = "tost.nyx";
    o.winch_cable_pos[0] = 1.5;
    o.winch_cable_pos[1] = -0.25;
    o.winch_cable_pos[2] = -1.125;
    o.winch_parachute_open_model = "chute_open.nyx";
    o.winch_parachute_closed_model = "chute_closed.nyx";
    o.winch_parachute_length = 12;
    o.use_fog = false;
    o.sky_segments = 32;
    o.sky_gamma = 2.2;
    o.sky_turbidity = 3;
    o.sun_glare = false;
    o.lens_flare = false;
    o.cloud_detail = 0.5;
    o.cloud_impostor_res = 256;
    o.cloud_impostor_dist = 400;
    // The field holds a cosine while the file holds an angle in degrees, so 0.5 is written as 60.
    o.cloud_impostor_tol = 0.5;  // 60 degrees
    o.cloud_clipping_dist = 25000;
    o.thermal_draw_distance = 15000;
    o.cam_ctr_horiz = 5;
    o.cam_ctr_vert = -12;
    o.cam_horiz_speed = 25;
    o.cam_vert_speed = 20;
    o.cam_zoom_speed = 1.5;
    o.flyby_switch_distance = 250;
    o.flyby_drop_distance = 120;
    o.cam_max_pan_left = 120;
    o.cam_max_pan_right = 110;
    o.cam_max_pan_down = 70;
    o.cam_max_pan_up = 85;
    o.cam_zoom_dist = 20;
    o.g_effects = false;
    o.env_mapping = false;
    o.canopy_reflection_mode = 2;
    o.ui_font_size = 14;
    o.label_size = 10;
    o.l_pilot_3d = false;
    o.l_pilot_map = true;
    o.l_ac_3d = false;
    o.l_ac_map = true;
    o.l_reg_3d = true;
    o.l_reg_map = true;
    o.l_comp_3d = false;
    o.l_comp_map = false;
    o.l_speed_3d = false;
    o.l_speed_map = false;
    o.l_alt_3d = false;
    o.l_alt_map = false;
    o.l_hdg_3d = false;
    o.l_hdg_map = true;
    o.l_name_alt_3d = true;
    o.l_name_alt_map = true;
    o.fade_labels = false;
    o.l_switch_time = 3.5;
    o.instrument_dock_size = 4;
    o.instrument_dock_mode = "bottom";
    o.web_output = true;
    o.web_image_path = "/var/www/sim.jpg";
    o.web_output_interval = 5;
    o.screenshot_quality = 95;
    o.screenshot_width = 1024;
    o.screenshot_height = 768;
    o.movie_capture = true;
    o.movie_file = "/home/pilot/include movies/flight.mpg";  // a word that is a reader keyword
    o.movie_codec = "mpeg4";
    o.movie_fps = 30;
    o.movie_width = 640;
    o.movie_height = 480;
    o.movie_bitrate = 4096;
    o.utc_offset = 2;
    o.vpos_data_interval = 30;
    o.vpos_use_compression = true;
    o.enable_sound = false;
    o.master_volume = 0.9;
    o.fx_volume = 0.6;
    o.radio_volume = 0.5;
    o.vario_volume = 0.4;
    o.voice_override = false;
    o.sound_device = "USB Audio";
    o.track_ribbon_sz = 20;
    o.track_ribbon_thickness = 3;
    o.bandwidth_in = 14400;
    o.bandwidth_out = 3600;
    o.bandwidth_idx = 5;
    o.auto_gear_anim = false;
    o.use_grand_prix_rules = true;
    o.chat_autopilot = true;
    return o;
}

// Starts from a default record, so keys that the text lacks keep their defaults. Pass ok where a
// failed load must be told apart from one that changed nothing, since both leave the defaults in
// place. The temporary folder may go at return because the record is returned by value.
VskOptions loadText(std::string const& text, bool* ok = nullptr) {
    vttest::TempDir dir;
    VskOptions o;
    bool const result = o.load(dir.write("options.dat", text));
    if (ok) *ok = result;
    return o;
}

TEST(VskOptionsTest, DefaultsWriteTheCheckedInFile) {
    vttest::TempDir dir;
    std::string const path = dir.file("options.dat");
    vttest::StderrCapture err;
    ASSERT_TRUE(VskOptions().save(path));
    EXPECT_EQ(err.text(), path + "\n");
    // The whole text is compared, so a changed default, key order or column of spaces needs the
    // same change in the checked-in file.
    EXPECT_EQ(vttest::readFile(path), vttest::readFile(std::string(VT_TEST_DATA) + "/options.dat"));
}

TEST(VskOptionsTest, CheckedInFileReadsBackAsDefaults) {
    // Read into a record that differs everywhere, so every key must be found.
    VskOptions o = changedOptions();
    ASSERT_TRUE(o.load(std::string(VT_TEST_DATA) + "/options.dat"));
    // Only the lines that the defaults leave out keep the preset values, and
    // the empty texts: a key with nothing after "=" is passed over.
    VskOptions expected;
    // These five are copied from the loaded record because the file gives them no value: the line
    // is either left out or has nothing after "=".
    expected.scenery_path = o.scenery_path;
    expected.use_nmea_special = o.use_nmea_special;
    expected.web_image_path = o.web_image_path;
    expected.movie_file = o.movie_file;
    expected.sound_device = o.sound_device;
    // The copies above come from o itself, so the == below could not notice if load had
    // overwritten them. These two lines compare with a fresh preset record instead.
    EXPECT_EQ(o.scenery_path, changedOptions().scenery_path);
    EXPECT_EQ(o.movie_file, changedOptions().movie_file);
    EXPECT_TRUE(o == expected);
    // An angle of 15 degrees is held as its cosine, about 0.966.
    EXPECT_NEAR(o.cloud_impostor_tol, std::cos(15.0 * Amx::deg_to_rad), 1e-15);
}

TEST(VskOptionsTest, EveryOptionSurvivesWriteAndRead) {
    vttest::TempDir dir;
    std::string const path = dir.file("options.dat");
    VskOptions const written = changedOptions();
    vttest::StderrCapture err;
    ASSERT_TRUE(written.save(path));
    VskOptions read;
    ASSERT_TRUE(read.load(path));
    // The cosine goes out as rounded degrees and comes back through a cosine, so it may differ in
    // the last digits. It is checked with a tolerance first, then set to the exact value so that
    // == can judge all the other fields.
    EXPECT_NEAR(read.cloud_impostor_tol, 0.5, 1e-6);
    read.cloud_impostor_tol = written.cloud_impostor_tol;
    EXPECT_TRUE(read == written);
}

TEST(VskOptionsTest, WrittenOnlyAndUnwrittenKeys) {
    VskOptions o;
    // The first four fields are expected in the file but are not read back; the three after them
    // are not written at all.
    o.model_pix_scale = 2;
    o.tow_rope_spring_coeff = 1500;
    o.tow_rope_damping_coeff = 1600;
    o.tow_rope_filter_time = 0.1;
    o.def_beercan = 1000;
    o.debug_mode = true;
    o.terrain_textures = false;
    vttest::TempDir dir;
    std::string const path = dir.file("options.dat");
    vttest::StderrCapture err;
    ASSERT_TRUE(o.save(path));
    std::string const text = vttest::readFile(path);
    // The leading line break and the exact padding make the search match a whole line, not the
    // tail of a longer key.
    for (char const* line : {"\nmodel_pix_scale    = 2\n", "\ntow_rope_spring_coeff  = 1500\n",
                             "\ntow_rope_damping_coeff = 1600\n", "\ntow_rope_filter_time   = 0.1\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    for (char const* key : {"def_beercan", "debug_mode", "terrain_textures", "canopy_reflections "})
        EXPECT_EQ(text.find(key), std::string::npos) << key;

    // The reader takes none of the written-only keys.
    VskOptions back;
    ASSERT_TRUE(back.load(path));
    // Everything else that was saved was still a default, so a fresh record must come back even
    // though o differs from one.
    EXPECT_TRUE(back == VskOptions());
}

TEST(VskOptionsTest, OptionalLinesAndValueForms) {
    // Each row changes a default record through a lambda without captures, which converts to a
    // plain function pointer. The rows pin the written forms: units 1 gives "imperial" while 5
    // falls back to "metric", use_nmea_special appears for 2 but not for 0 or -1, and a tolerance
    // of 0.5 is written as 60 because the cosine of 60 degrees is 0.5.
    struct Case {
        void (*change)(VskOptions&);
        char const* present;  // expected line, or null
        char const* absent;   // key that must not be written, or null
    } cases[] = {
        {[](VskOptions&) {}, "\nunits              = metric\n", "scenery_path"},
        {[](VskOptions& o) { o.units = 1; }, "\nunits              = imperial\n", nullptr},
        {[](VskOptions& o) { o.units = 5; }, "\nunits              = metric\n", nullptr},
        {[](VskOptions& o) { o.scenery_path = "/s"; }, "\nscenery_path       = /s\n", nullptr},
        {[](VskOptions& o) { o.use_nmea_special = 0; }, nullptr, "use_nmea_special"},
        {[](VskOptions& o) { o.use_nmea_special = -1; }, nullptr, "use_nmea_special"},
        {[](VskOptions& o) { o.use_nmea_special = 2; }, "\nuse_nmea_special   = 2\n", nullptr},
        {[](VskOptions& o) { o.nmea_port = ""; }, nullptr, "nmea_port"},
        {[](VskOptions& o) { o.web_image_path = "/w.jpg"; }, "\nweb_image_path       = /w.jpg\n", nullptr},
        {[](VskOptions&) {}, "\nmovie_file         = \n", "web_image_path"},
        {[](VskOptions& o) { o.tow_rope_max_force = 1234567; }, "\ntow_rope_max_force     = 1.23457e+06\n", nullptr},
        {[](VskOptions& o) { o.cloud_impostor_tol = 0.5; }, "\ncloud_impostor_tol  = 60\n", nullptr},
        {[](VskOptions& o) { o.label_bg_color[3] = 1; }, "\nlabel_bg_color  = [ 0.2 0.2 0.2 1 ]\n", nullptr},
        {[](VskOptions&) {}, "\nwinch_cable_pos = [ 2.63 1.14 -0.7 ]\n", nullptr},
    };
    // One path serves all rows: each save replaces the file, so the text read back belongs to the
    // current row alone.
    vttest::TempDir dir;
    std::string const path = dir.file("options.dat");
    vttest::StderrCapture err;
    for (Case const& c : cases) {
        VskOptions o;
        c.change(o);
        ASSERT_TRUE(o.save(path));
        std::string const text = vttest::readFile(path);
        // A null entry must skip the search, because std::string::find may not be given a null
        // pointer.
        if (c.present) {
            EXPECT_NE(text.find(c.present), std::string::npos) << c.present;
        }
        if (c.absent) {
            EXPECT_EQ(text.find(c.absent), std::string::npos) << c.absent;
        }
    }
}

TEST(VskOptionsTest, LineBreaksInValuesAreStripped) {
    VskOptions o;
    o.movie_file = "movie\n.mpg";
    // If the break were written as it stands, the rest of this value would form a line of its own
    // and switch use_fog off on the next load.
    o.sound_device = "Card\r\nuse_fog = false";
    o.scenery_path = "\n";
    vttest::TempDir dir;
    std::string const path = dir.file("options.dat");
    vttest::StderrCapture err;
    ASSERT_TRUE(o.save(path));
    std::string const text = vttest::readFile(path);
    EXPECT_NE(text.find("\nmovie_file         = movie.mpg\n"), std::string::npos);
    // Both the carriage return and the line feed go, which joins "Card" and "use_fog" into one
    // word inside the value.
    EXPECT_NE(text.find("\nsound_device       = Carduse_fog = false\n"), std::string::npos);
    VskOptions back;
    ASSERT_TRUE(back.load(path));
    EXPECT_EQ(back.movie_file, "movie.mpg");
    EXPECT_TRUE(back.use_fog);  // no injected line
}

TEST(VskOptionsTest, SaveFailuresAreReported) {
    vttest::TempDir dir;
    vttest::StderrCapture err;
    // Folder missing.
    EXPECT_FALSE(VskOptions().save(dir.file("missing/options.dat")));
    // The target is a folder: the rename fails and no temporary file stays.
    dir.write("target/keep", "x");
    // A file cannot be renamed over a folder, so this save gets as far as its last step before it
    // fails.
    EXPECT_FALSE(VskOptions().save(dir.file("target")));
    int entries = 0;
    for (auto const& e : std::filesystem::directory_iterator(dir.path())) {
        (void)e;
        ++entries;
    }
    // The one entry is the folder "target"; the iterator does not descend, so "keep" is not
    // counted. A leftover temporary file or a newly made "missing" folder would raise the count to
    // two.
    EXPECT_EQ(entries, 1);
    EXPECT_NE(err.text().find("couldn't write"), std::string::npos);
}

TEST(VskOptionsTest, FailedWriteLeavesTheOldFile) {
    vttest::TempDir dir;
    std::string const path = dir.write("options.dat", "screen_width = 1024\n");
    // Files may not grow past 1000 bytes: the write fails half way.
    struct rlimit old_limit;
    // The old limit is fetched first, both to restore it later and to keep its hard part unchanged
    // in the copy below.
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    // Writing past the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write returns an error instead and save can report it.
    void (*old_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old_limit;
    // Only the soft limit is lowered. An unprivileged process may raise that again up to the hard
    // limit, but could not undo a lowered hard limit. The test needs the default options text to
    // be longer than 1000 bytes, or the save would succeed.
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // Declared outside the block so that the result can be checked once the limit is lifted.
    bool saved;
    {
        vttest::StderrCapture err;
        saved = VskOptions().save(path);
    }
    // The limit and the signal handler apply to the whole process, so they are put back before the
    // checks and before later tests write files of their own.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_FALSE(saved);
    // The old text must be there in full: a save that wrote straight into the target would have
    // left it cut off at the limit.
    EXPECT_EQ(vttest::readFile(path), "screen_width = 1024\n");
    int entries = 0;
    for (auto const& e : std::filesystem::directory_iterator(dir.path())) {
        (void)e;
        ++entries;
    }
    // Only options.dat itself may remain, so the half-written temporary file must have been
    // removed.
    EXPECT_EQ(entries, 1);
}

TEST(VskOptionsTest, UnreadableFileKeepsTheRecord) {
    vttest::TempDir dir;
    // Starting from changed values shows both kinds of damage: a reset to the defaults and a
    // partly overwritten record.
    VskOptions o = changedOptions();
    vttest::StderrCapture err;
    std::string const path = dir.file("none.dat");
    EXPECT_FALSE(o.load(path));
    EXPECT_TRUE(o == changedOptions());
    EXPECT_NE(err.text().find("Couldn't load options file \"" + path + "\"!"), std::string::npos);
}

TEST(VskOptionsTest, EmptyFileKeepsDefaults) {
    bool ok = false;
    VskOptions o = loadText("", &ok);
    // A file without content is a successful load, unlike the missing file in the test before.
    EXPECT_TRUE(ok);
    EXPECT_TRUE(o == VskOptions());
    EXPECT_TRUE(o.terrain_textures);
}

TEST(VskOptionsTest, SpecialKeys) {
    // Each text is loaded over the defaults. An nmea_frequency of 0 or -5 is raised to 1, a
    // label_bg_color with three numbers gets 1 as its fourth, and numbers beyond those an array
    // needs are ignored. In "ka 8   # the club's" the comment and the spaces before it go, while
    // the space inside the name stays.
    struct Case {
        char const* text;
        // Gets the whole record, so one row can look at several elements. The row with 1e999 tests
        // the first element of winch_cable_pos: it must still be 2.63, although its own number, 1,
        // was valid, so one bad number rejects the whole array.
        bool (*check)(VskOptions const&);
    } cases[] = {
        {"units = US\n", [](const VskOptions& o) { return o.units == 1; }},
        {"units = Imperial\n", [](const VskOptions& o) { return o.units == 1; }},
        {"units = feet\n", [](const VskOptions& o) { return o.units == 0; }},
        {"units = imperial\nunits = metric\n", [](const VskOptions& o) { return o.units == 0; }},
        {"nmea_frequency = 0\n", [](const VskOptions& o) { return o.nmea_frequency == 1; }},
        {"nmea_frequency = -5\n", [](const VskOptions& o) { return o.nmea_frequency == 1; }},
        {"nmea_frequency = 5\n", [](const VskOptions& o) { return o.nmea_frequency == 5; }},
        {"cloud_impostor_tol = 60\n", [](const VskOptions& o) { return std::fabs(o.cloud_impostor_tol - 0.5) < 1e-12; }},
        {"hud_color = [ 0 1 0.5 ]\n",
         [](VskOptions const& o) {
             // Only three numbers are given, and the fourth element is expected to be 1.
             return o.hud_color[0] == 0.0f && o.hud_color[1] == 1.0f && o.hud_color[2] == 0.5f && o.hud_color[3] == 1.0f;
         }},
        {"label_bg_color = [ 1 1 1 ]\n", [](const VskOptions& o) { return o.label_bg_color[3] == 1.0f; }},
        {"label_bg_color = [ 1 1 1 0.5 0.7 ]\n",
         [](VskOptions const& o) { return o.label_bg_color[0] == 1.0f && o.label_bg_color[3] == 0.5f; }},
        {"winch_cable_pos = [ 1 2 3 4 ]\n",
         [](VskOptions const& o) { return o.winch_cable_pos[0] == 1 && o.winch_cable_pos[2] == 3; }},
        // Numbers beyond a float's range stay finite colours; a cable position
        // beyond a double's range keeps the old one.
        {"hud_color = [ 1e300 0 -1e300 ]\n",
         [](VskOptions const& o) { return std::isfinite(o.hud_color[0]) && std::isfinite(o.hud_color[2]); }},
        {"label_bg_color = [ 1 1 1 1e300 ]\n", [](const VskOptions& o) { return std::isfinite(o.label_bg_color[3]); }},
        {"winch_cable_pos = [ 1 1e999 3 ]\n", [](const VskOptions& o) { return o.winch_cable_pos[0] == 2.63; }},
        {"canopy_reflections = true\n", [](const VskOptions& o) { return o.canopy_reflection_mode == 2; }},
        {"canopy_reflections = false\n", [](const VskOptions& o) { return o.canopy_reflection_mode == 0; }},
        {"canopy_reflections = true\ncanopy_reflection_mode = 1\n",
         [](VskOptions const& o) { return o.canopy_reflection_mode == 1; }},
        {"terrain_textures = 0\n", [](const VskOptions& o) { return !o.terrain_textures; }},
        {"terrain_textures = 7\n", [](const VskOptions& o) { return o.terrain_textures; }},
        {"default_ac = ka 8   # the club's\n", [](const VskOptions& o) { return o.default_ac == "ka 8"; }},
        {"movie_file =\n", [](const VskOptions& o) { return o.movie_file.empty(); }},
    };
    // The record returned by loadText lives until the end of the full expression, so check can
    // take it by reference.
    for (Case const& c : cases) EXPECT_TRUE(c.check(loadText(c.text))) << c.text;

    // Textures follow the file: missing key means on, also over a preset record.
    vttest::TempDir dir;
    VskOptions o;
    // Set to false first, because a default record already has textures on and could not show that
    // load itself turns them on.
    o.terrain_textures = false;
    ASSERT_TRUE(o.load(dir.write("o.dat", "fsaa = 2\n")));
    EXPECT_TRUE(o.terrain_textures);
}

TEST(VskOptionsTest, ShortArraysKeepTheDefaults) {
    // An array with too few numbers is dropped as a whole: "[ 0.5 0.5 ]" must not change the first
    // two parts of a colour. The load still counts as successful, also when the brackets are empty
    // or stand on separate lines.
    VskOptions const defaults;
    for (char const* text : {"hud_color = [ 0.5 0.5 ]\n", "label_bg_color = [ 0.5 0.5 ]\n",
                             "winch_cable_pos = [ 9 ]\n", "hud_color = [ ]\n", "label_bg_color = [\n]\n"}) {
        bool ok = false;
        EXPECT_TRUE(loadText(text, &ok) == defaults) << text;
        EXPECT_TRUE(ok);
    }
}

TEST(VskOptionsTest, MalformedAndUnknownLines) {
    // Spaces around "=" matter: "screen_width=1024" changes nothing, while the same key written
    // with spaces is read further down. A missing number also keeps the option, unlike "abc",
    // which is read as 0.
    VskOptions const defaults;
    // Lines that change nothing.
    for (char const* text : {"screen_width=1024\n", "fullscreen = maybe\n", "screen_width =\n", "screen_widht = 3\n",
                             "just some words\n", "# screen_width = 1024\n", "fov_angle\n"}) {
        // A new capture for each text ties any message to the line that caused it; bad lines are
        // expected to be passed over silently.
        vttest::StderrCapture err;
        EXPECT_TRUE(loadText(text) == defaults) << text;
        EXPECT_EQ(err.text(), "") << text;
    }
    // Numbers read as far as they go.
    EXPECT_EQ(loadText("screen_width = abc\n").screen_width, 0);
    // The fraction is cut off, not rounded, since 1280.7 would round to 1281.
    EXPECT_EQ(loadText("screen_width = 1280.7\n").screen_width, 1280);
    // Exponents are understood: 1.5 times ten gives 15.
    EXPECT_EQ(loadText("fov_angle = 1.5e1\n").fov_angle, 15.0);
    // The case of the word does not matter, though an unknown word such as "maybe" leaves the
    // option alone.
    EXPECT_EQ(loadText("fullscreen = TRUE\n").fullscreen, true);
    // Numbers beyond the range of a double keep the option.
    {
        // Keeps messages out of the test output; their text is not checked here.
        vttest::StderrCapture err;
        // The largest double is about 1.8e308, so all three numbers overflow. They stand in one
        // text, and the record equals the defaults only if each of them is rejected.
        EXPECT_TRUE(loadText("fov_angle = 1e999\ntree_far_distance = -1e400\ncloud_impostor_tol = 1e999\n") ==
                    defaults);
    }
    // A key line changes only its own field, among others that are read.
    VskOptions o = loadText("bogus = 1\nscreen_height = 1024 # tall\n\n   tree_num_levels = 2\n");
    // The unknown key, the comment after 1024, the blank line and the indentation must not disturb
    // the two valid lines, so just these two fields differ from the defaults.
    VskOptions expected;
    expected.screen_height = 1024;
    expected.tree_num_levels = 2;
    EXPECT_TRUE(o == expected);
}

}  // namespace
