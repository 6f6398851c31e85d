/*
 * Ties the flight, the moving map and the window's events together, from program start to process
 * end. init() reads the command line and passes it to initFlight(), which loads the options, opens
 * the window, loads the situation and builds scenery, weather and aircraft in that order, giving
 * up at the first step it cannot do without. From then on events go to curr_screen_, which
 * enterFlightMode() and enterMapMode() switch. At the end cleanup() frees flight and map, and
 * closeWindowEvent() or restart() launches the next program before leaving through _exit().
 */
#include "VskApplication.h"

#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <cstdarg>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "KbxLogger.h"
#include "KbxThread.h"
#include "KbxUtil.h"
#include "NyxArrayData.h"
#include "NyxContext.h"
#include "NyxGL.h"
#include "NyxMovieCreator.h"
#include "VskAircraft.h"
#include "VskDataDir.h"
#include "flight/VskFlightModule.h"
#include "VskKeyboardListener.h"
#include "VskLaunch.h"
#include "label/VskAircraftLabel.h"
#include "map/VskAppMap.h"
#include "VskSceneryPath.h"
#include "VskScreen.h"
#include "VskStartSituation.h"
#include "VskTextTexture.h"
#include "VskVersion.h"
#include "widgets/VskStyle.h"

// Not owned: it points at the flight module or the map's screen, so cleanup() clears it before
// freeing the one it points at.
VskScreen* VskApplication::curr_screen_ = nullptr;
VskApplication* VskApplication::s_app_ptr_ = nullptr;
VskOptions VskApplication::opts_;
// Recursive, so a thread that already holds it can lock it again without blocking itself.
KbxMutex VskApplication::terrain_mutex_(KbxMutex::RECURSIVE);

namespace {

char const* const init_failed = "Initialization failed";
char const* const root_missing = "fatal error: couldn't find root directory - check installataion!\n";

// Time without pointer activity after which the cursor is hidden (ms).
constexpr int cursor_hide_ms = 5000;

}  // namespace

VskApplication::VskApplication() : start_epoch_(KbxTime::epoch()) {
    fullscreen_ = false;
    s_app_ptr_ = this;
}

VskApplication::~VskApplication() {
    std::fputs("~VskApplication()\n", stderr);
    cleanup();
}

void VskApplication::logPrintf(int level, char const* format, ...) {
    char text[4096];
    va_list args;
    va_start(args, format);
    // Text beyond 4095 characters is cut, as vsnprintf keeps within the buffer and ends it with a
    // zero.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Kbx::log.logPuts(static_cast<Kbx::LogLevel>(level), text);
}

bool VskApplication::getWorkDir(std::string& dir) { return Vsk::getSimulatorDir(dir); }

bool VskApplication::getDataDir(std::string& dir) {
    if (!getWorkDir(dir)) return false;
    dir += "/data";
    return true;
}

void VskApplication::fail(char const* detail) { Vsk::errorMessage(init_failed, detail); }

void VskApplication::run() {
    std::fputs("Start simulation loop\n", stderr);
    startMessageHandler();
}

void VskApplication::quit() { close(); }

// ---- event routing ----

void VskApplication::keyPressEvent(int key, int x, int y) {
    // Every key that arrived, whichever screen or window takes it: a key
    // lost on the way can be told from one that did nothing.
    logPrintf(0, "Key %d pressed", key);
    // Listeners come first and get y counted from the bottom edge: in a window 768 high, y = 100
    // becomes 668. The screen gets y as it came, and only if no listener took the key.
    if (VskKeyboardListener::dispatchKeyPress(key, x, height_ - y)) {
        // The radio takes keys while a frequency is typed: shown also while
        // the flight is held.
        if (flight_module_) flight_module_->instrumentsChanged();
        return;
    }
    if (curr_screen_) curr_screen_->keyPressEvent(x, y, key);
}

void VskApplication::keyReleaseEvent(int key, int x, int y) {
    if (VskKeyboardListener::dispatchKeyRelease(key, x, height_ - y)) return;
    if (curr_screen_) curr_screen_->keyReleaseEvent(x, y, key);
}

void VskApplication::mouseClickEvent(int button, int x, int y) {
    if (curr_screen_) curr_screen_->mouseClickEvent(x, y, button);
    // Clicks, moves and the wheel restart the timer that idleEvent() reads; keys and button
    // releases leave it running.
    activity_timer_.restart();
}

void VskApplication::mouseReleaseEvent(int button, int x, int y) {
    if (curr_screen_) curr_screen_->mouseReleaseEvent(x, y, button);
}

void VskApplication::mouseDoubleClickEvent(int button, int x, int y) {
    if (curr_screen_) curr_screen_->doubleClickEvent(x, y, button);
}

void VskApplication::mouseMoveEvent(int button, int x, int y) {
    // A move event without a change of place must not count as activity, or it would keep the
    // cursor from being hidden.
    if (x == mouse_x_ && y == mouse_y_) return;
    mouse_x_ = x;
    mouse_y_ = y;
    if (curr_screen_) {
        if (button != 0)
            curr_screen_->mouseDragEvent(x, y);
        else
            curr_screen_->mouseMoveEvent(x, y);
    }
    activity_timer_.restart();
}

void VskApplication::mouseWheelEvent(int button, int delta, int x, int y) {
    if (curr_screen_) curr_screen_->mouseWheelEvent(delta, x, y, button);
    activity_timer_.restart();
}

void VskApplication::idleEvent() {
    if (curr_screen_) curr_screen_->idleEvent();
    // cursor_visible_ remembers the last state, so hideCursor() is called once per change and not
    // on each idle event. At exactly 5000 ms the cursor still shows.
    int const idle_ms = activity_timer_.elapsed();
    if (idle_ms > cursor_hide_ms && cursor_visible_) {
        hideCursor(true);
        cursor_visible_ = false;
    } else if (idle_ms <= cursor_hide_ms && !cursor_visible_) {
        hideCursor(false);
        cursor_visible_ = true;
    }
}

void VskApplication::redrawEvent() {
    if (!curr_screen_) return;
    // The context records the capability, so the screen's drawing sees it.
    NyxContext* context = fsaa_samples_ > 0 ? NyxContext::getCurrent() : nullptr;
    // Without antialiasing samples, or without a current context, context is null and the screen
    // draws with the state as it is.
    if (context) context->enable(GL_MULTISAMPLE);
    curr_screen_->redrawEvent();
    if (context) context->disable(GL_MULTISAMPLE);
}

void VskApplication::reshapeEvent(int width, int height) {
    // Kept for screens shown later and for turning y round in the key events.
    width_ = width;
    height_ = height;
    if (curr_screen_) curr_screen_->resizeEvent(width, height);
}

// ---- screens ----

void VskApplication::setCurrScreen(VskScreen* screen) {
    curr_screen_ = screen;
    if (!screen) return;
    // The size may have changed while another screen was shown, so the new one gets it before it
    // appears.
    screen->resizeEvent(width_, height_);
    screen->show();
}

void VskApplication::enterMapMode(double /*seconds*/) {
    // The map exists only after initMap(); before that the request has no effect.
    if (!map_screen_) return;
    // Labels show on the map; the flight's own mode comes back with it.
    if (curr_screen_ != map_screen_) saved_label_mode_ = VskAircraftLabel::labelMode;
    // The old mode is saved only when coming from another screen: entering the map twice would
    // otherwise store the map's own 1 as the flight's mode.
    VskAircraftLabel::labelMode = 1;
    logPrintf(1, "Moving map shown");
    setCurrScreen(map_screen_);
    forceWebOutput(0.0);
}

void VskApplication::enterFlightMode() {
    // Only a return from the map restores the label mode; at the first entry nothing has been
    // saved yet.
    if (map_screen_ && curr_screen_ == map_screen_) {
        VskAircraftLabel::labelMode = saved_label_mode_;
        logPrintf(1, "Moving map left");
    }
    setCurrScreen(flight_module_);
    forceWebOutput(0.0);
}

// Leaves the time the given seconds short of the interval: with an interval of 60, an argument of
// 10 gives 50 and 0 gives the full 60.
void VskApplication::forceWebOutput(double seconds) { web_output_time_ = opts_.web_output_interval - seconds; }

// ---- start-up ----

bool VskApplication::init(int argc, char** argv) {
    // Owned through a plain pointer; cleanup() deletes it.
    flight_module_ = new VskFlightModule(this);
    gui_program_ = "vt_gui";

    Vsk::CommandLine line;
    if (!Vsk::parseCommandLine(argc, argv, line)) {
        std::fprintf(stderr, "unknown option: %s\n", line.bad_argument.c_str());
        std::fprintf(stderr, "%s\n", Vsk::usageText());
        return false;
    }
    return initFlight(line, argc, argv);
}

bool VskApplication::initFlight(Vsk::CommandLine const& line, int argc, char** argv) {
    Vsk::data_dir = line.data_dir;
    resume_ = line.resume;
    gui_program_ = line.gui;
    std::string situation_file = line.situation;

    // A directory from the command line wins; only without one is it looked up.
    if (Vsk::data_dir.empty() && !getDataDir(Vsk::data_dir)) {
        fail("Couldn't find data directory - check installation!");
        std::fputs("fatal error: couldn't find data directory - check installataion!\n", stderr);
        return false;
    }
    std::string const log_path = Vsk::data_dir + "/ventsim.log";
    // The log opens before the options are read, because their path and the later failures are
    // written to it.
    if (!Kbx::log.open(log_path.c_str(), Kbx::LOG_DEBUG, false)) {
        std::fputs("Couldn't open log file!\n", stderr);
        fail("Couldn't open log file for writing, please check file permissions!");
        return false;
    }
    logPrintf(1, "Starting Ventara kernel...");
    logPrintf(1, "   Version...: %s", VENTARA_VERSION_STRING);
    logPrintf(1, "   Build.....: %d", VT_BUILD_NUM);
    logPrintf(1, "   OS........: %s", "Linux");
    logPrintf(1, "   CPU Speed.: %d MHz", 0);

    std::string const options_path = Vsk::data_dir + "/options.dat";
    logPrintf(0, "Loading options file: %s", options_path.c_str());
    if (!opts_.load(options_path)) {
        fail("Failed to read options file!");
        return false;
    }
    if (situation_file.empty()) situation_file = opts_.default_stn;

    fullscreen_ = opts_.fullscreen;
    fsaa_samples_ = opts_.fsaa;
    refresh_rate_ = opts_.screen_refresh;
    depth_bits_ = opts_.screen_zbuffer;
    Nyx::use_vbo = opts_.use_vbo;
    NyxGL::setAnisotropicFilter(static_cast<float>(opts_.anisotropic_filter));
    // A resumed flight takes lastflight.stn, whatever the command line or the options named.
    if (resume_) situation_file = "lastflight.stn";
    // A situation is a file directly in <data>/situation.
    if (!Vsk::isPlainName(situation_file)) {
        logPrintf(3, "situation file name is not a plain name: %s", situation_file.c_str());
        fail("Couldn't read startup situation file!");
        return false;
    }

    logPrintf(1, "Setup window: %d x %d: %d bpp @%d Hz, %d bits Z buffer", opts_.screen_width, opts_.screen_height,
              opts_.screen_depth, opts_.screen_refresh, opts_.screen_zbuffer);
    initialize(opts_.screen_width, opts_.screen_height, opts_.screen_depth, "Ventara", argc, argv);
    logPrintf(0, "Open window");
    if (!open()) {
        fail("Failed to open graphics window!");
        return false;
    }
    // A window as large as the display covers it rather than hanging off
    // its edge.
    if (!fullscreen_ && window_)
        SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED_DISPLAY(display_),
                              SDL_WINDOWPOS_CENTERED_DISPLAY(display_));

    logPrintf(1, "Initialize OpenGL extensions");
    // Extensions and the renderer's name can be asked for only once open() has made a GL context.
    NyxGL::initExtensions();
    // Without framebuffer objects the option is turned off for this run, whatever the file said.
    if (!NyxGL::hasFBO()) opts_.use_fbo = false;
    {
        char const* renderer = reinterpret_cast<char const*>(glGetString(GL_RENDERER));
        float const wanted = static_cast<float>(opts_.anisotropic_filter);
        // The option's value was set before the window existed; now that the renderer is known, it
        // is replaced by what is usable there.
        float const usable = NyxGL::usableAnisotropy(wanted, renderer);
        if (usable != wanted)
            logPrintf(1, "Anisotropic filter %.0f -> %.0f on %s (it can hold a frame for seconds)", wanted, usable,
                      renderer);
        NyxGL::setAnisotropicFilter(usable);
    }
    // Missing fonts leave the widgets without text, nothing worse.
    VskStyle::init(opts_.ui_font_size);

    std::string const situation_path = Vsk::data_dir + "/situation/" + situation_file;
    logPrintf(1, "Load situation file: %s", situation_file.c_str());
    if (!Vsk::loadStartSituation(situation_path, situation_)) {
        fail("Couldn't read startup situation file!");
        return false;
    }
    std::string const last_flight = Vsk::data_dir + "/situation/lastflight.stn";
    // A flight started from lastflight.stn must not copy the file onto itself. A failed copy is
    // reported but does not stop the start.
    if (situation_path != last_flight && !Kbx::copyFile(situation_path, last_flight)) {
        logPrintf(2, "couldn't write current situation file!");
        fail("Couldn't write current situation file, please check file permissions!");
    }

    aircraft_id_ = situation_.aircraftId;
    terrain_id_ = situation_.terrainId;
    if (terrain_id_.empty()) {
        logPrintf(3, "No scenery in situation file!");
        fail("No scenery in situation file!");
        return false;
    }
    flight_module_->outputs_.openNMEA(opts_);

    logPrintf(0, "Read keyboard config");
    if (!keyboard_.readConfig("keyboard.dat")) {
        fail("Initialize keyboard failed, see log file data/ventsim.log for details");
        return false;
    }
    logPrintf(0, "Read turnpoint list");
    std::string scenery_dir;
    // A scenery that is not found leaves the waypoint list unread and the start goes on to
    // initScenery(). waypoints.cup is preferred; waypoints.dat is tried only if the first does not
    // exist.
    if (Vsk::resolveSceneryPath(terrain_id_, scenery_dir)) {
        struct stat st;
        if (stat((scenery_dir + "/waypoints.cup").c_str(), &st) == 0)
            waypoints_.readSeeYou(scenery_dir + "/waypoints.cup");
        else
            waypoints_.readWinPilot(scenery_dir + "/waypoints.dat");
    }

    VskFlightModule& fm = *flight_module_;
    logPrintf(0, "Init flight module...");
    if (!fm.initialize()) {
        logPrintf(3, "Flight module init failed!");
        fail("Initialize flight module failed, see log file data/ventsim.log for details");
        return false;
    }
    logPrintf(0, "Flight module initialized");
    logPrintf(0, "Init scenery...");
    if (!fm.initScenery(terrain_id_)) {
        logPrintf(3, "Scenery init failed!");
        fail("Initialize scenery failed, see log file data/ventsim.log for details");
        return false;
    }
    logPrintf(0, "Scenery initialized");
    fm.initAirspace(terrain_id_);
    fm.setTime(situation_.month, situation_.day, situation_.hour, situation_.minute, situation_.second);
    logPrintf(0, "Init weather...");
    if (!fm.initWeather(situation_)) {
        logPrintf(3, "Weather init failed!");
        fail("Initialize weather failed, see log file data/ventsim.log for details");
        return false;
    }
    logPrintf(0, "Weather initialized");
    logPrintf(0, "Init player aircraft: %s", aircraft_id_.c_str());
    if (!fm.initAircraft(situation_, resume_)) {
        logPrintf(3, "Aircraft initialize failed!");
        fail("Initialize aircraft failed, see log file data/ventsim.log for details");
        return false;
    }
    logPrintf(0, "Player aircraft initialized");
    if (!situation_.airport.name.empty()) fm.setAirport(situation_.airport);
    logPrintf(0, "Init aerotow...");
    // A resumed flight gets no new aerotow or winch launch, even if its situation asks for one.
    if (!resume_ && situation_.aerotow && !fm.initAerotow(situation_.towplaneId, situation_.yaw)) {
        logPrintf(3, "Aerotow initialize failed!");
        fail("Initialize aerotow failed, see log file data/ventsim.log for details");
        return false;
    }
    logPrintf(0, "Aerotow initialized");
    logPrintf(0, "Init winch launch...");
    // Zero in the situation stands for no length given, so the option's value is used.
    double const cable = situation_.winch_cable_length == 0.0 ? opts_.winch_cable_length : situation_.winch_cable_length;
    if (!resume_ && situation_.winchlaunch && !fm.initWinchLaunch(situation_.yaw, cable)) {
        logPrintf(3, "Winch launch initialize failed!");
        fail("Initialize winch launch failed, see log file data/ventsim.log for details");
        return false;
    }
    logPrintf(0, "Winch launch initialized");
    // Competition and other traffic come with their own work.
    initMap();
    if (situation_.uav && !fm.initUAV(situation_.uav_cruise_alt, situation_.uav_cruise_speed)) {
        fail("Initialize UAV flight failed, see log file data/ventsim.log for details");
        logPrintf(3, "Error: couldn't initialize UAV flight!");
        return false;
    }
    fm.race_start_ = situation_.competition_mode;
    fm.race_grand_prix_ = situation_.regatta_start;
    fm.gate_open_time_ = situation_.start_gate_open_time;
    // Without competition mode the gate is open from the beginning; with it the flight starts with
    // the gate closed.
    fm.gate_open_ = !fm.race_start_;
    logPrintf(0, "Init other flights...");
    fm.initFlights(situation_, resume_);

    if (line.movie_path_set) {
        logPrintf(1, "movie: path = %s, fps = %g", line.movie_path.c_str(), line.movie_fps);
        fm.movie_dir_ = line.movie_path;
        fm.movie_recording_ = true;
        // Seconds per picture: 25 fps gives 0.04.
        fm.movie_frame_time_ = 1.0 / line.movie_fps;
    }
    // When a movie opens here, the options' rate replaces the one from the command line.
    if (openMovie()) fm.movie_frame_time_ = 1.0 / opts_.movie_fps;

    fm.setCurrentAircraft(fm.player_aircraft_);
    // The yield time is zero only while terrain around the start position is prefetched; the
    // configured value follows right after.
    KbxThread::setYieldTime(0);
    if (fm.player_aircraft_) fm.prefetchTerrain(fm.player_aircraft_->lat_, fm.player_aircraft_->lon_);
    KbxThread::setYieldTime(opts_.thread_yield);
    activity_timer_.restart();
    cursor_visible_ = true;

    // The chat's name for this pilot, also in a flight of one.
    fm.nick_ = situation_.mp_nick;
    // Multiplayer comes last, when scenery and aircraft are set up; its failure still ends the
    // whole start.
    if (situation_.multiplayer && !fm.initMultiplayer(situation_)) {
        logPrintf(3, "Init multiplayer failed!");
        fail("Initialize multiplayer failed, see log file data/ventsim.log for details");
        return false;
    }
    opts_.use_grand_prix_rules = situation_.regatta_start;
    logPrintf(0, "Enter flight mode");
    enterFlightMode();
    return true;
}

void VskApplication::initMap() {
    map_ = std::make_unique<VskAppMap>(*this);
    map_->screen().initialize(flight_module_->terrainGroup());
    // map_ owns the map with its screen; this pointer only refers to it and has to be cleared
    // along with it.
    map_screen_ = &map_->screen();
}

// ---- the end of a flight ----

void VskApplication::cleanup() {
    // Members are reset once freed, so a second call finds no flight module or map left to free.
    logPrintf(0, "VskApplication cleanup");
    closeMovie();
    if (flight_module_) {
        flight_module_->cleanup();
        // Cleared before the delete, so that no later event can reach a freed screen.
        if (curr_screen_ == flight_module_) curr_screen_ = nullptr;
        delete flight_module_;
        flight_module_ = nullptr;
    }
    logPrintf(0, "cleanup flight module done");
    if (map_screen_ && curr_screen_ == map_screen_) curr_screen_ = nullptr;
    map_screen_ = nullptr;
    map_.reset();
    logPrintf(0, "cleanup map module done");
    VskStyle::cleanup();
    s_app_ptr_ = nullptr;
}

void VskApplication::closeWindowEvent() {
    // restart() closes the window itself and does its own cleanup and launch, so this event must
    // not start the GUI as well.
    if (restarting_) return;
    cleanup();
    logPrintf(1, "ventsim: exit process");
    if (!launchGUI()) logPrintf(3, "ventsim: launch GUI failed!");
    Kbx::log.close();
    // _exit() runs no destructors and no exit handlers, so the cleanup and the closing of the log
    // have to be done by now.
    _exit(0);
}

void VskApplication::restart() {
    // Set before close(), so that a closeWindowEvent() raised by it returns at once instead of
    // ending the process with the GUI.
    restarting_ = true;
    close();
    cleanup();
    logPrintf(1, "ventsim: restart process");
    if (!launchVentsim()) logPrintf(3, "ventsim: re-launch ventsim failed!");
    Kbx::log.close();
    _exit(0);
}

bool VskApplication::launchGUI() {
    // An empty name or "none" asks for an end without a GUI, so it counts as success and not as a
    // failed launch.
    if (gui_program_.empty() || gui_program_ == "none") {
        logPrintf(1, "No GUI module selected, quitting");
        return true;
    }
    // The program is a plain name in <root>/bin.
    if (!Vsk::isPlainName(gui_program_)) {
        logPrintf(3, "GUI program is not a plain name: %s", gui_program_.c_str());
        return false;
    }
    std::string root;
    if (!getWorkDir(root)) {
        std::fputs(root_missing, stderr);
        return false;
    }
    std::string const path = Vsk::programPath(root, gui_program_);
    char const* argument = resume_ ? "-r" : "-a";
    logPrintf(0, "launching GUI: %s %s", path.c_str(), argument);
    return Vsk::launchProcess(path, argument);
}

bool VskApplication::launchVentsim() {
    std::string root;
    if (!getWorkDir(root)) {
        std::fputs(root_missing, stderr);
        return false;
    }
    // The new process is given VTLauncher.stn, not the situation of the flight that ends here.
    return Vsk::launchProcess(Vsk::programPath(root, "ventsim"), "-stn=VTLauncher.stn");
}
