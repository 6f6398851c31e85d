// The flight module's construction, set-up of a flight and teardown.

#include "flight/VskFlightModule.h"
#include "VskRemoteControl.h"
#include "VskClient.h"
#include "VskMPAircraft.h"
#include "NyxBlendFunc.h"
#include "VskTrackRibbon.h"
#include "label/VskAircraftLabel.h"
#include "label/VskLabelGroup.h"
#include "spray/VskParticleSystem.h"

#include <GL/gl.h>
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "Amx.h"
#include "aero/VskAeroModel.h"
#include "KbxLogger.h"
#include "KbxTime.h"
#include "NyxArrayData.h"
#include "NyxCamera.h"
#include "NyxCubeMap.h"
#include "NyxGroup.h"
#include "NyxLensFlare.h"
#include "NyxLightSource.h"
#include "NyxScene.h"
#include "NyxState.h"
#include "NyxTransform.h"
#include "forest/TzxForestGen.h"
#include "hud/VskProgressCallback.h"
#include "objects/TzxShadowObject.h"
#include "TzxTerrain.h"
#include "tiles/TzxTile.h"
#include "TzxTerrainGroup.h"
#include "requests/TzxTerrainReader.h"
#include "TzxTools.h"
#include "VskAircraft.h"
#include "airspace/VskAirspace.h"
#include "VskAircraftControls.h"
#include "VskApplication.h"
#include "VskAtmosphereNode.h"
#include "VskCloudGroup.h"
#include "VskConstants.h"
#include "VskDataDir.h"
#include "VskFlightLog.h"
#include "VskAutoPilot.h"
#include "VskResearchPilot.h"
#include "hooks/VskFlightLogRecord.h"
#include "VskForceArrows.h"
#include "VskSceneryPath.h"
#include "setup/VskSimBuilder.h"
#include "VskSimClock.h"
#include "VskSituation.h"
#include "VskSun.h"
#include "setup/VskSunLight.h"
#include "VskTaskGfx.h"
#include "hooks/VskSoundHook.h"
#include "VskTileModel.h"
#include "results/VskResultsMenu.h"
#include "task/VskTask.h"

// Sets up a flight, keeps its list of aircraft and takes it down again. initialize() builds the
// scene and its groups, initScenery() adds terrain and atmosphere to them, and initAircraft() puts
// the player's aircraft into the list and the scene. addAircraft() and removeAircraft() keep the
// list, the scene groups and the shadows in step, and the viewed aircraft is held both as a
// pointer and as a list position. The time of day goes from the clock through updateTimeOfDay() to
// sky, air, clouds and light. The constructor prepares only cameras, positions and paths, so
// initialize() must run before scenery or aircraft are added.
VskFlightModule::VskFlightModule(VskApplication* app)
    : VskScreen(app), curr_cam_(&cockpit_cam_), physics_step_(1.0 / Vsk::eom_cycle) {
    // No file, device or socket here: the network in particular is started
    // by the multiplayer set-up, not by the constructor.
    curr_aircraft_it_ = aircraft_list_.end();
    // The end position stands for no padlocked aircraft; removeAircraft() goes back to it when the
    // target leaves.
    padlock_it_ = aircraft_list_.end();
    // The casts bring cameras of different classes to one pointer type for the list. They get the
    // address of the application's options, not a set of their own.
    for (VskCamera* c : {&cockpit_cam_, &spot_cam_, &fixed_cam_, &flyby_cam_, static_cast<VskCamera*>(&chase_cam_),
                         static_cast<VskCamera*>(&free_flight_cam_), static_cast<VskCamera*>(&overview_cam_)})
        c->setOptions(&VskApplication::opts_);
    cockpit_cam_.setMode(VskCamera::CAM_INSIDE);
    fixed_cam_.setMode(VskCamera::CAM_FIXED);
    spot_cam_.setMode(VskCamera::CAM_SPOT);
    flyby_cam_.setMode(VskCamera::CAM_FLYBY);
    chase_cam_.setMode(VskCamera::CAM_CHASE);
    movie_dir_ = Vsk::data_dir + "/movies/";
    // The scale is global, so without this a speed-up left by an earlier flight would carry over.
    Vsk::time_scale = 1.0;
}

VskFlightModule::~VskFlightModule() {
    // Comes first because it closes each log through the aircraft and this module, so both have to
    // be whole still.
    cleanup();
    // No peer loads after this; the network thread ends before the peers go.
    peer_loader_.reset();
    if (client_) {
        client_->stop();
        client_->join();
    }
    // The tracking thread feeds the tracked aircraft: it ends before they go.
    if (tracking_client_) tracking_client_->stop();
    // A results menu held elsewhere (the map's) keeps no pointer into us.
    VskResultsMenu::flightGone(this);
    // The aircraft hold nodes of the scene, the atmosphere's wave finders
    // query the terrain: both go before the members. The scene is the first
    // member, so it goes last.
    for (VskAircraft* a : aircraft_list_) delete a;
    aircraft_list_.clear();
    // Both may point at aircraft just deleted, and the steps below must not find them.
    player_aircraft_ = curr_aircraft_ = nullptr;
    // The node was built with a reference to the atmosphere, so this hold on it is given up before
    // the atmosphere goes.
    atmosphere_node_ = nullptr;
    atmosphere_.reset();
    if (terrain_group_) terrain_group_->stopReaderThread();
    // The spray's texture belongs to this flight's scene.
    VskParticleTexture::cleanup();
}

// Deletes no aircraft itself: the logs are closed while the list is still filled, and the
// destructor deletes the aircraft afterwards.
void VskFlightModule::cleanup() {
    frame_timing_.reportPasses();
    Kbx::log.logPuts(Kbx::LOG_DEBUG, "Closing flight logs...");
    for (VskAircraft* a : aircraft_list_) a->closeFlightLog(*this);
    leaveMultiplayer();
    Kbx::log.logPuts(Kbx::LOG_DEBUG, "VskFlightModule::cleanup() ok");
}

// The same reset that ends a pause, so both ways back into the flight start from a fresh clock.
void VskFlightModule::show() { clock_.reset(); }

// ---- scene and devices ----

int VskFlightModule::textureBudget(VskOptions const& o) {
    // Buffer objects take the terrain's share of video memory; below what
    // the textures need, the geometry stays in client memory.
    Nyx::use_vbo = false;
    int budget = o.texture_cache_size;
    if (!o.use_vbo) return budget;
    Nyx::use_vbo = true;
    // The terrain's buffers are charged at 80 percent of its cache. With a texture cache of
    // 128000000 and a terrain cache of 100000000, 48000000 is left and buffers stay on. With a
    // texture cache of 100000000 only 20000000 would be left, so buffers go off and the textures
    // get the full 100000000 back.
    budget -= static_cast<int>(o.terrain_cache_size * 0.8);
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "VBO Setup: texture mem = %d", budget);
    if (budget < 30000000) {
        Kbx::log.logPuts(Kbx::LOG_WARNING, "Not enough video RAM for VBO, disabling.");
        // Flag and budget are undone together: once the geometry is out of video memory, the
        // textures need not give up a share for it.
        Nyx::use_vbo = false;
        budget = o.texture_cache_size;
    }
    return budget;
}

// Makes GL calls from the start, so it needs a current context on the calling thread. The order
// matters throughout: HUD before messages, sky before the sun light, the terrain settings before
// the terrain group, and the nodes before the tree that links them.
bool VskFlightModule::initialize() {
    VskOptions& o = VskApplication::opts_;
    Kbx::log.logPuts(Kbx::LOG_DEBUG, "Init scene graph");
    scene_ = std::make_unique<NyxScene>();
    scene_->initialize(0, nullptr);
    scene_->texture_manager_.setGLThread();
    builder_ = std::make_unique<VskSimBuilder>(scene_.get());
    initSound();

    int const budget = textureBudget(o);
    {
        // The manager is locked only for this one call; the inner block lets go of the mutex
        // before the queries that follow.
        std::lock_guard<KbxMutex> lock(scene_->texture_manager_.mutex());
        scene_->texture_manager_.setMaxMemUsage(budget, 0.75f);
    }
    // glGetString gives null when it fails, for example without a current context, and a null must
    // not reach a %s.
    auto glString = [](GLenum name) {
        char const* s = reinterpret_cast<char const*>(glGetString(name));
        return s ? s : "";
    };
    Kbx::log.logPrintf(Kbx::LOG_INFO, "OpenGL vendor string: %s", glString(GL_VENDOR));
    Kbx::log.logPrintf(Kbx::LOG_INFO, "OpenGL renderer string: %s", glString(GL_RENDERER));
    Kbx::log.logPrintf(Kbx::LOG_INFO, "OpenGL version string: %s", glString(GL_VERSION));

    camera_ = new NyxCamera;
    fixed_cam_.distance_ = spot_cam_.distance_ = o.cam_zoom_dist;
    // The matrix is worked out from distance_, so it has to be brought up to date after the
    // distance is set.
    fixed_cam_.updateDistMatrix();
    spot_cam_.updateDistMatrix();
    // The HUD's fonts before any message: one made without them is never
    // drawn.
    initHUD();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Shown while the rest of the flight is set up.
    hud_.drawLoadingScreen(1.0f, -1.0f, "Initializing...");
    // Drawing alone does not bring the loading screen to the window; the swap does, and it needs
    // the application.
    if (app_) app_->swapBuffers();
    glFlush();
    // The flight starts paused.
    if (show_messages_) addNotice(pause_text, 0.0, 10);
    initJoystick();

    // Panning and field of view go to the current camera alone, which the constructor made the
    // cockpit camera.
    curr_cam_->setPanning(o.cam_ctr_horiz, o.cam_ctr_vert);
    curr_cam_->fov_ = o.fov_angle;

    sky_.initialize(scene_.get(), o.sky_segments, o.sky_segments / 2, 19000.0);
    sky_.gamma_ = o.sky_gamma;
    sky_.setTurbidity(o.sky_turbidity);
    GLfloat const fog_colour[4] = {0.7f, 0.7f, 0.7f, 1.0f};
    glFogfv(GL_FOG_COLOR, fog_colour);
    glFogi(GL_FOG_MODE, GL_EXP2);
    glHint(GL_FOG_HINT, GL_FASTEST);

    sun_light_ = new NyxLightSource(scene_.get());
    // The direction comes from the sky, which therefore has to be initialized by now.
    // updateTimeOfDay() aims the light again when the time is set.
    Vsk::aimSunLight(*sun_light_, sky_.getSunVector());

    terrain_group_ = new TzxTerrainGroup(scene_.get());
    terrain_group_->name_ = "Terrain";
    // These settings are globals and static members, not arguments of the group. They are filled
    // in before the group's initialize() so that it finds this flight's values and not an earlier
    // flight's.
    Tzx::shader_dir = Vsk::data_dir + "/shaders/";
    Tzx::use_forest = o.use_forest;
    Tzx::tree_scale = o.tree_scale;
    Tzx::tree_far_distance = o.tree_far_distance;
    Tzx::tree_near_distance = o.tree_near_distance;
    Tzx::tree_spread_distance = o.tree_spread_distance;
    Tzx::tree_impostor_distance = o.tree_impostor_distance;
    Tzx::tree_num_levels = o.tree_num_levels;
    Tzx::use_fbo = o.use_fbo;
    Tzx::use_terrain_noise = o.terrain_noise;
    TzxTerrain::max_memsize_ = o.terrain_cache_size;
    TzxTerrainReader::use_mipmaps_ = o.use_mipmaps;
    terrain_group_->initialize();

    // Kept as a member because the state changes later: enableFog() switches its fog, and
    // updateTimeOfDay() changes its colour with the daylight.
    terrain_state_ = new NyxState;
    terrain_state_->disable(GL_LIGHTING);
    terrain_state_->enable(GL_CULL_FACE);
    terrain_state_->enable(GL_DEPTH_TEST);
    terrain_state_->setNewColor(NyxColor4f(1, 1, 1, 1));
    if (o.terrain_textures)
        terrain_state_->enableTexture(GL_TEXTURE_2D, 0);
    else
        terrain_state_->disableTexture(GL_TEXTURE_2D, 0);
    if (o.use_fog)
        terrain_state_->enable(GL_FOG);
    else
        terrain_state_->disable(GL_FOG);
    terrain_group_->state_ = terrain_state_;

    cloud_group_ = new VskCloudGroup(scene_.get());
    cloud_group_->setOptions(o);

    initSkyFurniture();
    VskParticleTexture::initialize(&scene_->texture_manager_, 32, 32);
    // Links the light, terrain and clouds made above, so it cannot move further up.
    buildSceneTree();
    show_cockpit_ = o.show_cockpit;
    initWindows();
    view_changed_ = true;
    fps_timer_.restart();
    // The one failure this method reports. It returns with the scene, HUD and windows in place but
    // without the remote control and the menu bar.
    if (!outputs_.openUDP(o)) return false;
    initRemoteControl();
    initMenuBar();
    return true;
}

// The root holds the cockpit group and the world group side by side, so the transforms of the
// world do not act on the cockpit. Below the world, the surface transform carries sky, sun light
// and the geocentric transform, and that one carries what has a place on the earth: terrain,
// aircraft, clouds, task graphics, ribbons and labels.
void VskFlightModule::buildSceneTree() {
    NyxScene* s = scene_.get();
    world_group_ = new NyxGroup(s);
    world_group_->name_ = "World objects";
    cockpit_group_ = new NyxGroup(s);
    cockpit_group_->name_ = "Cockpit objects";
    surface_xform_ = new NyxTransform(s);
    surface_xform_->name_ = "Surface oriented objects";
    geocentric_xform_ = new NyxTransform(s);
    geocentric_xform_->name_ = "Geocentric objects";
    sky_xform_ = new NyxTransform(s);
    sky_xform_->name_ = "Sky dome xform";
    cloud_xform_ = new NyxTransform(s);
    cloud_xform_->name_ = "Cumulus Clouds xform";
    cloud_xform_->addChild(cloud_group_.get());
    aircraft_group_ = new NyxGroup(s);
    aircraft_group_->name_ = "Aircraft group";
    KbxRef<NyxState> aircraft_state(new NyxState);
    aircraft_state->enable(GL_DEPTH_TEST);
    aircraft_group_->state_ = aircraft_state;

    s->root_->addChild(cockpit_group_.get());
    s->root_->addChild(world_group_.get());
    world_group_->addChild(surface_xform_.get());
    surface_xform_->addChild(sky_xform_.get());
    surface_xform_->addChild(sun_light_.get());
    surface_xform_->addChild(geocentric_xform_.get());
    // The lens flare and, below, the sun are optional. The other nodes are added unchecked and
    // must exist when the tree is built.
    if (lens_flare_) surface_xform_->addChild(lens_flare_.get());
    sky_xform_->addChild(sky_.getSkyGroup());
    if (sun_) sky_xform_->addChild(sun_.get());
    geocentric_xform_->addChild(terrain_group_.get());
    geocentric_xform_->addChild(aircraft_group_.get());
    geocentric_xform_->addChild(cloud_xform_.get());
    geocentric_xform_->addChild(task_gfx_.get());

    // Ribbons and labels, each group hidden until its key shows it.
    track_group_ = new NyxGroup(s);
    track_group_->name_ = "Track ribbons";
    KbxRef<NyxState> track_state(new NyxState);
    track_state->disable(GL_LIGHTING);
    track_state->disable(GL_TEXTURE_2D);
    track_state->enable(GL_BLEND);
    track_state->enable(GL_DEPTH_TEST);
    track_state->enable(GL_LINE_SMOOTH);
    // Ordinary alpha blending: a ribbon with alpha 0.25 shows a quarter of its own colour and
    // three quarters of what lies behind it.
    track_state->addAttribute(new NyxBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA));
    track_group_->state_ = track_state;
    track_group_->hidden_ = true;
    label_group_ = new VskLabelGroup(s);
    // The label mode is static and outlives a flight, so labels start as they were last chosen,
    // while the ribbons start hidden.
    label_group_->hidden_ = VskAircraftLabel::labelMode == 0;
    geocentric_xform_->addChild(track_group_.get());
    geocentric_xform_->addChild(label_group_.get());
}

// ---- scenery ----

bool VskFlightModule::initScenery(std::string const& terrain_id) {
    std::string dir;
    // The scenery is a plain name under <data>/scenery or an absolute path.
    if (!Vsk::resolveSceneryPath(terrain_id, dir)) return false;
    scenery_dir_ = dir;
    VskOptions const& o = VskApplication::opts_;
    // The pass before each frame's drawing refines the terrains and updates
    // their shadows (with the option); drawing does neither again.
    // Set on the group first: each terrain added takes them from it.
    terrain_group_->do_refine_ = false;
    terrain_group_->do_shadows_ = false;
    terrain_group_->pix_scale_ = o.terrain_pix_scale;
    terrain_group_->tex_scale_ = o.terrain_tex_scale;
    if (terrain_group_->addScenery(dir) < 1) return false;
    initTileModels();

    // The air over the scenery, and its fog.
    VskGeoBounds const bounds{terrain_group_->lat_min_, terrain_group_->lon_min_, terrain_group_->lat_max_,
                              terrain_group_->lon_max_};
    // The atmosphere gets the terrain group as its ground. The bounds are read only after
    // addScenery(), when the terrains are in the group.
    atmosphere_ = std::make_unique<VskAtmosphere>(terrain_group_.get(), bounds, cloud_group_.get());
    // The atmosphere queries the terrain on its own account, so it is handed the application's
    // terrain mutex.
    atmosphere_->setTerrainMutex(&VskApplication::terrain_mutex_);
    atmosphere_->setFogTarget(this);
    atmosphere_node_ = new VskAtmosphereNode(scene_.get(), *atmosphere_);
    atmosphere_node_->hidden_ = !thermals_visible_;
    geocentric_xform_->addChild(atmosphere_node_.get());
    return true;
}

// True when at least one file was loaded. After a false result airspace_ is still a valid object,
// only an empty one, so nothing from an earlier scenery remains.
bool VskFlightModule::initAirspace(std::string const& terrain_id) {
    // Replaced even when no file follows.
    airspace_ = new VskAirspace;
    std::string dir;
    if (!Vsk::resolveSceneryPath(terrain_id, dir)) return false;
    dir += "/airspace";
    std::error_code ec;
    std::vector<std::string> names;
    // With the error code passed in, a missing directory gives an empty range instead of an
    // exception: no names are found and the result is false.
    for (auto const& entry : std::filesystem::directory_iterator(dir, ec)) {
        std::string name = entry.path().filename().string();
        std::string lower = name;
        // The lower-case copy serves the test alone, so ZONE.TXT is found too. The name is kept as
        // it is spelled, since a path may depend on its case. The cast to unsigned char is needed
        // because tolower is undefined for other negative values.
        for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (lower.find(".txt") != std::string::npos) names.push_back(name);
    }
    // Directory order is arbitrary; the files' order decides which of two
    // equal airspaces is found first.
    std::sort(names.begin(), names.end());
    int loaded = 0;
    // A file that fails to load counts as 0 and does not keep the others from loading.
    for (std::string const& name : names) loaded += airspace_->loadOpenAir(dir + "/" + name) ? 1 : 0;
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "Airspace: %d file(s), %zu airspace(s)", loaded, airspace_->items_.size());
    return loaded > 0;
}

// The camera gets the screen's viewport and perspective first, because the prefetch is given that
// camera along with the position.
void VskFlightModule::prefetchTerrain(double lat, double lon) {
    VskOptions const& o = VskApplication::opts_;
    camera_->viewport_ = {0, 0, o.screen_width, o.screen_height};
    // The cast keeps the ratio from being an integer division: 1280 by 1024 gives 1.25 and not 1.
    camera_->setPerspective(curr_cam_->fov_, double(o.screen_width) / o.screen_height, 0.01, 1000.0);
    Kbx::log.logPrintf(Kbx::LOG_INFO, "Prefetching terrain: %lfN, %lfE", lat, lon);
    // Each report of the load shows on the loading screen.
    VskProgressCallback progress(hud_, [this] {
        if (app_) app_->swapBuffers();
    });
    terrain_group_->prefetchArea(lat, lon, 20000000, 16000000, 50000.0, *camera_, &progress);
    Kbx::log.logPuts(Kbx::LOG_DEBUG, "Done prefetching tiles");
}

// ---- time and weather ----

void VskFlightModule::setTime(int month, int day, int hour, int minute, int second) {
    day_ = static_cast<std::uint8_t>(day);
    month_ = static_cast<std::uint8_t>(month);
    clock_.setTime(hour, minute, second);
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "Time set to %d/%d %02d:%02d:%02d", day, month, hour, minute, second);
    // updateTimeOfDay() reads Vsk::sim_time and not the clock, so the clock's new time has to get
    // there first.
    clock_.syncSimTime();
    updateTimeOfDay();
}

// Needs initScenery() to have succeeded, for both the atmosphere and the bounds. When the
// atmosphere fails, the clouds are not touched.
bool VskFlightModule::initWeather(VskSituation const& situation) {
    if (!atmosphere_ || !terrain_group_) return false;
    Kbx::log.logPuts(Kbx::LOG_DEBUG, "  - atmosphere");
    if (!atmosphere_->initialize(situation)) {
        Kbx::log.logPuts(Kbx::LOG_ERROR, "Couldn't initialize weather!");
        return false;
    }
    double const lat = (terrain_group_->lat_min_ + terrain_group_->lat_max_) / 2;
    double const lon = (terrain_group_->lon_min_ + terrain_group_->lon_max_) / 2;
    Kbx::log.logPuts(Kbx::LOG_DEBUG, "  - clouds");
    AmxVector3d const& s = sky_.getSunVector();
    // The clouds get their light before they are built; updateTimeOfDay() passes it on again when
    // the time is set.
    cloud_group_->setLightDirection(AmxVector3f(float(s.x), float(s.y), float(s.z)));
    // The clouds are set up around the middle of the scenery at height 0: bounds of 46 and 48
    // degrees north give 47.
    return cloud_group_->initialize(TzxTools::geoToXYZ(lat, lon, 0.0));
}

void VskFlightModule::updateTimeOfDay() {
    int h = 11, m = 0, s = 0;
    // In multiplayer the simulated time counts only while bit 0x20 of the server flags is set.
    // Otherwise the sky stays as at 11:00:00.
    if (!multiplayer_ || (Vsk::server_flags & 0x20)) {
        std::uint32_t const t = Vsk::sim_time;
        // The time is in milliseconds and may run past a day, hence the remainders. 49530000 gives
        // 13 whole hours, 825 whole minutes with remainder 45, and 49530 seconds with remainder
        // 30, so 13:45:30.
        h = static_cast<int>((t / 3600000u) % 24u);
        m = static_cast<int>((t / 60000u) % 60u);
        s = static_cast<int>((t / 1000u) % 60u);
    }
    Kbx::log.logPrintf(Kbx::LOG_INFO, "Simulator time: %02d:%02d:%02d", h, m, s);
    double lat = 0.0, lon = 0.0;
    // One position, the middle of the scenery, sets the sun for the whole flight. Without a
    // terrain group it is 0, 0.
    if (terrain_group_) {
        lat = (terrain_group_->lat_min_ + terrain_group_->lat_max_) / 2;
        lon = (terrain_group_->lon_min_ + terrain_group_->lon_max_) / 2;
    }
    int const day = Vsk::dayOfYear(month_, day_);
    // Seconds are left out, so the sun's place changes by the minute: 13:45:30 becomes 13.75.
    double const hour = h + m / 60.0;
    sky_.setTimePos(lat, lon, day, hour);
    AmxVector3d const sun = sky_.getSunVector();
    // Atmosphere, clouds and lights are each checked, so the time can also be set before the
    // scenery is loaded.
    if (atmosphere_) {
        atmosphere_->sun_dir_ = sun;
        atmosphere_->updateTimeOfDay(hour, day);
    }
    if (cloud_group_) cloud_group_->setLightDirection(AmxVector3f(float(sun.x), float(sun.y), float(sun.z)));
    double const e = Vsk::sunElevation(sun.z);
    Vsk::SunLight const light = Vsk::sunLight(e);
    if (sun_light_) {
        Vsk::aimSunLight(*sun_light_, sun);
        NyxLight& l = *sun_light_->light_;
        l.ambient_ = NyxColor4f(light.ambient, light.ambient, light.ambient, light.level);
        l.diffuse_ = NyxColor4f(light.level, light.level, light.level, light.level);
    }
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "sun elev = %g, f_scale = %g", e, light.flare);
    updateSunAndFlare(sun, light.flare);
    sun_factor_ = light.flare;
    // The terrain is drawn with GL_LIGHTING off, so the sun light does not reach it. Its colour
    // carries the daylight instead, at the same level as the light's diffuse part.
    if (terrain_state_) terrain_state_->setNewColor(NyxColor4f(light.level, light.level, light.level, light.level));
}

// Fog needs both the request and the option. Switching it off also sets the density to 0, at which
// GL_EXP2 fog fades nothing, so an object that enables fog in its own state stays clear. Does
// nothing before the terrain state exists.
void VskFlightModule::enableFog(bool on) {
    if (!terrain_state_) return;
    if (on && VskApplication::opts_.use_fog) {
        terrain_state_->enable(GL_FOG);
        glFogf(GL_FOG_DENSITY, static_cast<float>(fog_density_));
    } else {
        terrain_state_->disable(GL_FOG);
        glFogf(GL_FOG_DENSITY, 0.0f);
    }
}

void VskFlightModule::applyFog(double density) {
    // Remembered so that enableFog(true) can bring this density back after fog was off.
    fog_density_ = density;
    glFogi(GL_FOG_MODE, GL_EXP2);
    glFogf(GL_FOG_DENSITY, static_cast<float>(density));
}

// ---- the player's aircraft ----

bool VskFlightModule::initAircraft(VskSituation const& stn, bool resume) {
    // The arrows hang in the old aircraft's visual, so the pointer goes before that aircraft does.
    force_arrows_ = nullptr;
    if (player_aircraft_) {
        VskAircraft* old = player_aircraft_;
        // List, shadows and view hold plain pointers to the aircraft; it has to leave them before
        // it is deleted.
        removeAircraft(old);
        delete old;
        player_aircraft_ = nullptr;
    }
    std::string const dir = Vsk::data_dir + "/aircraft/" + stn.aircraftId;
    auto* aircraft = new VskAircraft;
    // Set before initialize(), which is given this module, so that isUserAircraft() already
    // answers true for it.
    player_aircraft_ = aircraft;
    // The name is tested first: it becomes part of a path, and one that is not plain must not lead
    // out of the aircraft directory.
    if (!Vsk::isPlainName(stn.aircraftId) || !aircraft->initialize(dir.c_str(), "aircraft.cfg", *this, builder_.get())) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "aircraft initialization failed (%s)!", dir.c_str());
        player_aircraft_ = nullptr;
        delete aircraft;
        return false;
    }
    if (!aircraft->ext_visual_ || !aircraft->int_visual_) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "aircraft initialization failed (%s)!", dir.c_str());
        Kbx::log.logPuts(Kbx::LOG_ERROR, " - Missing visual models!");
        player_aircraft_ = nullptr;
        delete aircraft;
        return false;
    }
    aircraft->pilot_name_ = stn.pilot_name;
    addAircraft(aircraft);
    // Must follow addAircraft(), since setCurrentAircraft() ignores an aircraft that is not in the
    // list.
    setCurrentAircraft(aircraft);
    curr_aircraft_it_ = aircraft_list_.begin();
    initForceArrows(*aircraft);

    // Without a rudder axis the pilot's rudder hold flies the pedals, with a
    // fresh heading on the ground.
    auto* const pilot = dynamic_cast<VskAutoPilot*>(aircraft->autopilot_);
    if (auto_rudder_ && pilot) {
        pilot->rudder_on_ = true;
        pilot->ground_heading_set_ = false;
        if (show_messages_) shortMessage("Auto Rudder ON", 1.0);
    }

    double start_limit = 0.0;
    if (VskTask* task = makeTask(stn.task, stn, start_limit)) {
        Kbx::log.logPuts(Kbx::LOG_DEBUG, "Init task");
        // The aircraft's earlier task is deleted before the new one takes its place. When
        // makeTask() returns none, the aircraft keeps the task it has.
        delete aircraft->task_;
        aircraft->task_ = task;
        Kbx::log.logPuts(Kbx::LOG_DEBUG, " -ok");
    }
    // The user's flight is logged to <data>/log/flight.log.
    std::error_code ec;
    std::filesystem::create_directories(Vsk::data_dir + "/log", ec);
    if (!aircraft->flight_log_) aircraft->flight_log_ = new VskFlightLog;
    // The date has to be in the log object before openFlightLog() starts the log.
    datedFlightLog(*aircraft, stn);
    aircraft->openFlightLog(*this, resume);
    // When a resume is asked for but fails, the flight begins at the situation's start like a new
    // one.
    if (resume && aircraft->resumeFlight()) {
        resumeClock(*aircraft, stn.year);
    } else {
        Kbx::log.logPrintf(Kbx::LOG_DEBUG, "Set aircraft position: %f, %f, %f", stn.latitude, stn.longitude,
                           stn.altitude);
        if (!setAircraftPosition(stn.latitude, stn.longitude, stn.altitude, stn.altitudeRef)) {
            Kbx::log.logPuts(Kbx::LOG_ERROR, "Error: couldn' set Aircraft position");
            return false;
        }
        if (!setAircraftState(stn.roll, stn.pitch, stn.yaw, stn.speed)) {
            Kbx::log.logPuts(Kbx::LOG_ERROR, "Error: couldn' set Aircraft orientation and speed");
            return false;
        }
    }
    if (!stn.multiplayer) atmosphere_->initThermals(aircraft->lat_, aircraft->lon_);
    if (!stn.research) return true;

    // A research run flies from its start at once, at the start's speed
    // and heading, wings level.
    auto* const research = dynamic_cast<VskResearchPilot*>(aircraft->autopilot_);
    if (!research) {
        Kbx::log.logPuts(Kbx::LOG_ERROR, "Error: Couldn't find research mode autopilot");
        return false;
    }
    research->speed_target_ = stn.speed;
    research->heading_target_ = aircraft->heading_deg_;
    research->roll_target_ = 0.0;
    // Needed because the flight is paused at the start and a research run has nobody to resume it.
    pause(false);
    return true;
}

void VskFlightModule::datedFlightLog(VskAircraft& aircraft, VskSituation const& stn) {
    // The situation's date is the flight's, whatever the computer's says.
    if (auto* log = dynamic_cast<VskFlightLog*>(aircraft.flight_log_)) log->setFlightDate(stn.day, stn.month, stn.year);
}

// Sets the clock to the last logged moment. Without a record, or with a time that is negative or
// not finite, the clock and the task stay as they are.
void VskFlightModule::resumeClock(VskAircraft& aircraft, int year) {
    VskFlightLogRecord last;
    if (!aircraft.getLastFlightLogRecord(last) || !std::isfinite(last.time_) || last.time_ < 0.0f) return;
    // Seconds since midnight of the first day. 90061 is one whole day and 3661 seconds, so the
    // date moves on by one and the clock shows 01:01:01.
    long long const s = static_cast<long long>(last.time_);
    // A flight flown past midnight goes on on the next day.
    int day = day_, month = month_;
    if (s >= 86400) KbxTime::dateAfter(day, month, year, static_cast<int>(s / 86400));
    setTime(month, day, static_cast<int>((s / 3600) % 24), static_cast<int>((s / 60) % 60), static_cast<int>(s % 60));
    // The task gets the full count of seconds, not the time of day wrapped at 24 hours.
    aircraft.recalcTask(last.time_);
}

bool VskFlightModule::setAircraftPosition(double lat, double lon, double alt, int reference) {
    if (!player_aircraft_ || !terrain_group_ || !atmosphere_) return false;
    // The origin moves to the start before the tile there is loaded and asked for its elevation.
    TzxTerrain::curr_origin_ = TzxTools::geoToXYZ(lat, lon, alt);
    terrain_group_->prefetchTile(lat, lon, 2);
    double const elevation = terrain().calcElevation(lat, lon, 0.0);
    // No ground under the start: the position lies off the scenery (a
    // situation cut short, a mistyped position). Flying over nothing would
    // hide the mistake.
    if (elevation == TzxGroundQuery::no_data) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "Error: the start position %fN, %fE lies off the scenery", lat, lon);
        return false;
    }
    bool above_ground = reference == Vsk::alt_agl;
    // An altitude above sea level that lies under the ground is taken as a height above ground
    // instead: 300 over ground at 450 becomes 750.
    if (reference == Vsk::alt_msl && elevation > alt) {
        Kbx::log.logPuts(Kbx::LOG_WARNING, "Warning: Initial position below ground! Assuming altitude QFE!");
        above_ground = true;
    }
    if (above_ground) {
        alt += elevation;
        // With the QFE option the altimeter's reference is the ground at the start; otherwise it
        // goes back to 0.
        player_aircraft_->qfe_elevation_ =
            VskApplication::opts_.qfe_altimeter ? static_cast<float>(elevation) : 0.0f;
    }
    double const gear_height = player_aircraft_->gear_.gear_height_;
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "Gear height = %g", gear_height);
    // Without the gear's height the aircraft's reference point, and not its wheels, would stand at
    // the altitude. A start at 0 above ground at 450 with a gear height of 1.2 gives 451.2.
    double const final_alt = alt + gear_height;
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "Aircraft altitude = %g", final_alt);
    player_aircraft_->setPosition(lat, lon, final_alt);
    // The gear's height counts towards the limit. With 1.2 of it, a start at 98 above ground gives
    // 99.2 and the gear stays down; one at 99 gives 100.2 and the gear is up.
    bool const airborne = final_alt - elevation > 100.0;
    player_aircraft_->gear_.setRetracted(airborne);
    // The controls have a gear flag of their own, which would otherwise contradict the gear just
    // set.
    if (player_aircraft_->controls_) player_aircraft_->controls_->gear_down_ = !airborne;
    // Placed with its gear so: no gear sound for it.
    if (player_aircraft_->sound_) player_aircraft_->sound_->setGearDown(!airborne);
    return true;
}

bool VskFlightModule::setAircraftState(double roll, double pitch, double heading, double speed) {
    if (!player_aircraft_) return false;
    // The order turns round and degrees become radians: roll, pitch and heading come in, heading,
    // pitch and roll go out. A heading of 90 is passed as about 1.571.
    player_aircraft_->setRotations(heading * Amx::deg_to_rad, pitch * Amx::deg_to_rad, roll * Amx::deg_to_rad);
    player_aircraft_->setVelocity(speed);
    return true;
}

// Moves nothing; it only sets the altimeter's reference to the airport's ground, over the value
// setAircraftPosition() may have left. So it belongs after initAircraft(), and it fails without a
// player's aircraft, a name or ground at that place.
bool VskFlightModule::setAirport(Vsk::Airport const& airport) {
    Kbx::log.logPuts(Kbx::LOG_DEBUG, "Init airport...");
    if (!terrain_group_ || !player_aircraft_ || airport.name.empty()) return false;
    terrain_group_->prefetchTile(airport.lat, airport.lon, 0);
    double const elevation = terrain_group_->calcElevation(airport.lat, airport.lon, 0.0);
    if (elevation == TzxGroundQuery::no_data) {
        Kbx::log.logPuts(Kbx::LOG_ERROR, "Error: couldn't calculate ground elevation for airport position!");
        return false;
    }
    player_aircraft_->qfe_elevation_ = VskApplication::opts_.qfe_altimeter ? static_cast<float>(elevation) : 0.0f;
    Kbx::log.logPuts(Kbx::LOG_DEBUG, " - done");
    return true;
}


// The hook is installed before the arrows are asked for. force_arrows_ is set only at the end, so
// after an early return it is null and toggleForceArrows() does nothing.
void VskFlightModule::initForceArrows(VskAircraft& aircraft) {
    force_arrows_ = nullptr;
    auto* ext = dynamic_cast<VskAircraftVisual*>(aircraft.ext_visual_);
    if (!aircraft.aero_model_ || !ext) return;
    aircraft.aero_model_->setForceVisualHook(std::make_unique<VskForceArrows>());
    NyxGroup* arrows = aircraft.aero_model_->getForceVisual(scene_.get());
    if (!arrows) return;  // a model without panels draws none
    ext->addForceVisual(arrows);
    arrows->hidden_ = true;
    force_arrows_ = arrows;
}

void VskFlightModule::toggleForceArrows() {
    if (!force_arrows_) return;
    force_arrows_->hidden_ = !force_arrows_->hidden_;
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "force visual: %s", force_arrows_->hidden_ ? "true" : "false");
}

// Clearing level 0 first lets a new message take the place of the last one instead of piling up
// below it. The pause notice has level 10 and stays.
void VskFlightModule::shortMessage(std::string const& text, double seconds) {
    clearNotices(0);
    addNotice(text, seconds, 0);
}

void VskFlightModule::toggleLabels() {
    int& mode = VskAircraftLabel::labelMode;
    // Goes round 0, 1, 2 and back to 0. The mode moves on even while there is no label group, and
    // buildSceneTree() picks it up later.
    mode = mode + 1 >= 3 ? 0 : mode + 1;
    if (!label_group_) return;
    bool const hidden = mode == 0;
    // Only the change between 0 and another mode hides or shows the group. The step from 1 to 2
    // ends here without a message.
    if (hidden == label_group_->hidden_) return;
    label_group_->hidden_ = hidden;
    shortMessage(hidden ? "Aircraft labels: OFF" : "Aircraft labels: ON");
}

void VskFlightModule::toggleTrackRibbons() {
    if (!(Vsk::server_flags & 2)) {
        shortMessage("Track visuals are not allowed on this server!", 2.0);
        return;
    }
    if (!track_group_) return;
    track_group_->hidden_ = !track_group_->hidden_;
    shortMessage(track_group_->hidden_ ? "Track ribbons: OFF" : "Track ribbons: ON");
}

// ---- aircraft list ----

void VskFlightModule::addAircraft(VskAircraft* aircraft) {
    if (auto* cockpit = dynamic_cast<VskAircraftVisual*>(aircraft->int_visual_)) {
        // Hidden at first, so that the cockpit of an aircraft nobody views is not drawn.
        cockpit->root_->hidden_ = true;
        cockpit_group_->addChild(cockpit->root_.get());
    }
    auto* ext = dynamic_cast<VskAircraftVisual*>(aircraft->ext_visual_);
    if (ext && ext->shadow_) addShadow(ext->shadow_);
    if (auto* geo = dynamic_cast<VskGeoPlacement*>(aircraft->geo_node_)) {
        // The model hangs below the placement node and so moves with it.
        if (ext) geo->node_->addChild(ext->root_.get());
        aircraft_group_->addChild(geo->node_.get());
    }
    if (auto* geo = dynamic_cast<VskGeoPlacement*>(aircraft->geo_node_); geo && geo->label_node_ && label_group_)
        label_group_->addChild(geo->label_node_.get());
    if (auto* ribbon = dynamic_cast<VskRibbonVisual*>(aircraft->ribbon_); ribbon && track_group_)
        track_group_->addChild(ribbon->node_.get());
    if (auto* spray = dynamic_cast<VskParticleVisual*>(aircraft->particles_); spray && geocentric_xform_)
        geocentric_xform_->addChild(spray->transform_.get());
    aircraft_list_.push_back(aircraft);
    // The first aircraft becomes the viewed one, since until then there is none.
    if (!curr_aircraft_) setCurrentAircraft(aircraft);
}

// Undoes what addAircraft() did but does not delete the aircraft: that is left to the caller, as
// in initAircraft(). An aircraft that is not in the list changes nothing.
void VskFlightModule::removeAircraft(VskAircraft* aircraft) {
    auto it = std::find(aircraft_list_.begin(), aircraft_list_.end(), aircraft);
    if (it == aircraft_list_.end()) return;
    bool const viewed = curr_aircraft_ == aircraft;
    if (viewed) forgetClickedInstrument();
    if (auto* geo = dynamic_cast<VskGeoPlacement*>(aircraft->geo_node_)) {
        aircraft_group_->deleteChild(geo->node_.get());
        if (geo->label_node_ && label_group_) label_group_->deleteChild(geo->label_node_.get());
    }
    if (auto* ribbon = dynamic_cast<VskRibbonVisual*>(aircraft->ribbon_); ribbon && track_group_)
        track_group_->deleteChild(ribbon->node_.get());
    if (auto* spray = dynamic_cast<VskParticleVisual*>(aircraft->particles_); spray && geocentric_xform_)
        geocentric_xform_->deleteChild(spray->transform_.get());
    auto* ext = dynamic_cast<VskAircraftVisual*>(aircraft->ext_visual_);
    if (ext && ext->shadow_) {
        removeShadow(ext->shadow_);
        // Cleared once the lists have given the shadow up, so the visual keeps no pointer to it.
        ext->shadow_ = nullptr;
    }
    if (auto* cockpit = dynamic_cast<VskAircraftVisual*>(aircraft->int_visual_))
        cockpit_group_->deleteChild(cockpit->root_.get());
    // Every entry of it goes; the viewed and the padlock positions never
    // stay on an erased one.
    while (it != aircraft_list_.end()) {
        if (*it != aircraft) {
            ++it;
            continue;
        }
        if (padlock_it_ == it) padlock_it_ = aircraft_list_.end();
        // Compared before the erase, because afterwards the old position is no longer valid. The
        // viewed position then moves on to the next entry.
        bool const moved = curr_aircraft_it_ == it;
        it = aircraft_list_.erase(it);
        if (moved) curr_aircraft_it_ = it;
    }
    if (viewed) {
        // Must be null before the next aircraft is chosen, or setCurrentAircraft() would show the
        // external model of the one that is leaving.
        curr_aircraft_ = nullptr;
        curr_aircraft_it_ = aircraft_list_.begin();
        if (!aircraft_list_.empty()) setCurrentAircraft(aircraft_list_.front());
    }
    // Every open results menu, wherever it is held, drops its row.
    VskResultsMenu::aircraftLeft(this);
}

void VskFlightModule::addShadow(TzxShadowObject* shadow) {
    if (!shadow || !terrain_group_) return;
    // The group hands its list to terrains it loads later.
    terrain_group_->shadow_objects_.emplace_back(shadow);
    // Terrains already loaded have their own lists, so each is told separately.
    for (auto const& t : terrain_group_->terrains_) t->shadow_objects_.emplace_back(shadow);
}

// The counterpart of addShadow(). The group's list has to lose the shadow as well, or a terrain
// loaded later would take it over.
void VskFlightModule::removeShadow(TzxShadowObject* shadow) {
    if (!shadow || !terrain_group_) return;
    auto& group = terrain_group_->shadow_objects_;
    auto const s = std::find(group.begin(), group.end(), shadow);
    if (s != group.end()) group.erase(s);
    for (auto const& t : terrain_group_->terrains_) t->removeShadowObject(shadow);
}

// An aircraft outside the list, null included, is ignored. The aircraft viewed before gets its
// external model back and its cockpit hidden. What is shown of the new one is not decided here;
// view_changed_ marks it as still to be done.
void VskFlightModule::setCurrentAircraft(VskAircraft* aircraft) {
    auto it = std::find(aircraft_list_.begin(), aircraft_list_.end(), aircraft);
    if (it == aircraft_list_.end()) return;
    if (curr_aircraft_ != aircraft) forgetClickedInstrument();
    if (curr_aircraft_ && curr_aircraft_ != aircraft) {
        if (auto* ext = dynamic_cast<VskAircraftVisual*>(curr_aircraft_->ext_visual_)) ext->root_->hidden_ = false;
        if (auto* cockpit = dynamic_cast<VskAircraftVisual*>(curr_aircraft_->int_visual_))
            cockpit->root_->hidden_ = true;
    }
    curr_aircraft_ = aircraft;
    curr_aircraft_it_ = it;
    // Its panel shows its own state at once, also while the flight is held.
    instruments_changed_ = true;
    // The HUD, when shown, shows the player's page or another's.
    if (hud_.hud_mode_ != 0) hud_.hud_mode_ = aircraft == player_aircraft_ ? 1 : 2;
    if (curr_cam_ == &chase_cam_) chase_cam_.reset();
    // Asked for again although the task is visible already, so that the display follows the new
    // aircraft.
    if (taskVisible()) setTaskVisible(true);
    view_changed_ = true;
}

// ---- what the aircraft see ----

VskAtmosphere const& VskFlightModule::atmosphere() const {
    static VskAtmosphere const calm;
    return atmosphere_ ? *atmosphere_ : calm;
}

namespace {

// The ground before any scenery is loaded: nothing anywhere.
class NoGround : public TzxGroundQuery {
public:
    bool findTriangle(double, double, TzxSearchTriangle&) const override { return false; }
    // The answer is no_data and not 0, since 0 would read as ground at sea level.
    double calcElevation(double, double, double) const override { return no_data; }
    bool intersectRay(AmxPoint3d const&, AmxVector3d const&, double, AmxPoint3d&) const override { return false; }
};

}  // namespace

TzxGroundQuery const& VskFlightModule::terrain() const {
    static NoGround const none;
    // Once initialize() has made the group, the group itself answers, even while it holds no
    // terrain.
    if (!terrain_group_) return none;
    return *terrain_group_;
}

VskOptions const& VskFlightModule::options() const { return VskApplication::opts_; }

bool VskFlightModule::isUserAircraft(VskAircraft const& aircraft) const { return &aircraft == player_aircraft_; }

bool VskFlightModule::isCockpitViewOf(VskAircraft const& aircraft) const {
    // The camera's mode is tested and not which camera it is. Another aircraft gets false even
    // while the view is from inside.
    return &aircraft == curr_aircraft_ && curr_cam_->mode_ == VskCamera::CAM_INSIDE;
}

// Works like addNotice() with a colour. It is const but writes to notices_ and hud_, so those two
// have to be mutable.
void VskFlightModule::addHudMessage(std::string const& text, VskColor4f const& color, double seconds,
                                    int level) const {
    notices_.push_back({text, seconds, level});
    hud_.addMessage(text.c_str(), NyxColor4f{color.r, color.g, color.b, color.a}, seconds, level);
}

AmxVector3d VskFlightModule::sunDirection() const { return sky_.getSunVector(); }

double VskFlightModule::timeScale() const { return Vsk::time_scale; }

void VskFlightModule::setTimeScale(double scale) const {
    // A shared sky runs at one speed for everybody.
    if (multiplayer_) {
        confirm("Not available in multiplayer");
        return;
    }
    // Limited before the text is made, so the message and the log show the scale in force: a
    // request above the maximum is reported as the maximum.
    Vsk::time_scale = std::clamp(scale, Vsk::flight_time_scale.min, Vsk::flight_time_scale.max);
    char text[64];
    std::snprintf(text, sizeof text, "Time speedup: x%.1f", Vsk::time_scale);
    // Also for the log: a key that set it shows there.
    Kbx::log.logPuts(Kbx::LOG_INFO, text);
    confirm(text);
}

void VskFlightModule::requestQuit() const {
    if (app_) app_->quit();
}

TzxTerrainGroup* VskFlightModule::terrainGroup() const { return terrain_group_.get(); }

// ---- notices ----

void VskFlightModule::addNotice(std::string const& text, double seconds, int level) {
    notices_.push_back({text, seconds, level});
    hud_.addMessage(text.c_str(), seconds, level);
}

void VskFlightModule::removeNotice(std::string const& text) {
    std::erase_if(notices_, [&](Notice const& n) { return n.text == text; });
    // Collected first and removed afterwards, because removeMessage() changes the list this loop
    // walks through.
    std::vector<VskTextMessage*> shown;
    for (auto const& m : hud_.messages_.messages())
        if (m->text_ == text) shown.push_back(m.get());
    for (VskTextMessage* m : shown) hud_.removeMessage(m);
}

// The level given is included: 0 clears the short messages, while 10 would take the pause notice
// too.
void VskFlightModule::clearNotices(int level) {
    std::erase_if(notices_, [&](Notice const& n) { return n.level <= level; });
    hud_.clearMessages(level);
}

void VskFlightModule::ageNotices(double seconds) {
    hud_.update(seconds);
    // Lifetime 0 keeps a notice until it is removed.
    std::erase_if(notices_, [&](Notice& n) {
        if (n.seconds <= 0.0) return false;
        // A notice of 1.0 seconds aged in steps of 0.4 has 0.6, then 0.2 left, and goes at the
        // third step.
        n.seconds -= seconds;
        return n.seconds <= 0.0;
    });
}

void VskFlightModule::pause(bool on) {
    if (on != paused_) Kbx::log.logPrintf(Kbx::LOG_INFO, on ? "Flight paused" : "Flight resumed");
    if (on) {
        paused_ = true;
        // A pause ends any time speed-up; resuming does not bring it back.
        Vsk::time_scale = 1.0;
        if (show_messages_) {
            // Taking the old notice away first means that pausing twice does not show it twice.
            removeNotice(pause_text);
            addNotice(pause_text, 0.0, 10);
        }
    } else {
        paused_ = false;
        // Done whatever show_messages_ says, since the option may have changed during the pause.
        removeNotice(pause_text);
        // Without the reset the time spent paused could be counted as flight time at the next
        // step.
        clock_.reset();
    }
}
