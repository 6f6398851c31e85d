#pragma once
// The screen that runs a flight: its scene (terrain, sky, clouds, aircraft),
// the cameras, the aircraft list, the per-frame update with its fixed
// physics steps and the drawing of each frame. The aircraft see it as their
// VskFlightContext, the on-screen interface as its VskFlightView, the
// atmosphere as the target of its fog.
//
// Everything runs on the main thread; the frame update and the drawing hold
// the application's terrain mutex around their terrain work.
//
// What later work adds keeps its call site here as a small hook that does
// nothing yet: HUD and loading screen, sound, instruments and dock,
// widgets and menus, the network and data outputs, launches, other traffic,
// screenshots and movie frames.

#include <array>
#include <cstdio>
#include <iosfwd>
#include <functional>
#include <list>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "KbxDataBuf.h"
#include "KbxRef.h"
#include "VskMPFix.h"
#include "multiplayer/VskPeerLoader.h"
#include "windows/VskTextWindow.h"
#include "KbxTime.h"
#include "TzxSky.h"
#include "VskAtmosphere.h"
#include "cameras/VskCamera.h"
#include "cameras/VskChaseCam.h"
#include "VskClock.h"
#include "VskFlightContext.h"
#include "flight/VskFlightOutputs.h"
#include "flight/VskFrameTiming.h"
#include "setup/VskFlightRules.h"
#include "VskFlightView.h"
#include "VskFogTarget.h"
#include "base/VskInstrument.h"
#include "VskJoystick.h"
#include "VskKeyboard.h"
#include "cameras/VskFreeFlightCam.h"
#include "hud/VskHUD.h"
#include "launch/VskAerotow.h"
#include "launch/VskTowRope.h"
#include "launch/VskWinch.h"
#include "cameras/VskOverviewCam.h"
#include "cameras/VskOverviewHost.h"
#include "cameras/VskViewSteering.h"
#include "VskScreen.h"
#include "VskSituation.h"
#include "flight/VskTrackingService.h"
#include "VskSearchBudget.h"
#include "VskSoundEnv.h"
#include "VskWindSource.h"
#include "voice/VskVoiceChat.h"
#include "windows/VskChatWindow.h"
#include "windows/VskHelpWindow.h"
#include "widgets/VskWindowStack.h"
#include "menus/VskMenuBar.h"

class NyxCamera;
class NyxCubeMap;
class NyxGroup;
class NyxLensFlare;
class NyxLightSource;
class NyxScene;
class NyxState;
class NyxTransform;
class TzxGeoGfxNode;
class TzxShadowObject;
class TzxTerrainGroup;
class VskAircraft;
class VskAircraftVisual;
class VskAirspace;
class VskAtmosphereNode;
class VskCloudGroup;
class VskClient;
class VskKeyboard;
class VskMPAircraft;
class VskRemoteControl;
class VskScriptAircraft;
class VskSimBuilder;
class VskSituation;
class VskSun;
class VskTask;
class VskTaskGfx;
class VskTileModelFactory;
namespace Vsk {
struct Airport;
}

class VskFlightModule : public VskScreen,
                        public VskFlightView,
                        public VskFlightContext,
                        public VskFogTarget,
                        public VskWindSource {
public:
    // A HUD notice: what the head-up display shows once it exists.
    struct Notice {
        std::string text;
        double seconds = 0.0;  // 0: until removed
        int level = 0;
    };

    explicit VskFlightModule(VskApplication* app);
    ~VskFlightModule() override;

    // ---- screen ----
    void show() override;
    void keyPressEvent(int x, int y, int key) override;
    void keyReleaseEvent(int x, int y, int key) override;
    // Pointer events go to the widget windows first; what they leave is for
    // the cameras and instruments, still to come.
    void mouseClickEvent(int x, int y, int buttons) override;
    void mouseReleaseEvent(int x, int y, int buttons) override;
    void doubleClickEvent(int x, int y, int buttons) override;
    void mouseDragEvent(int x, int y) override;
    void mouseMoveEvent(int x, int y) override;
    void mouseWheelEvent(int delta, int x, int y, int buttons) override;
    // The cockpit instrument under the pointer: the dock's first, then the
    // nearest hit of the cockpit model that belongs to an instrument. Draws
    // in GL selection mode; the scene's context is made current.
    bool clickInstrument(int x, int y, KbxRef<VskInstrument>& instrument, KbxRef<NyxNode>& node);
    void redrawEvent() override;
    void idleEvent() override;
    void resizeEvent(int width, int height) override;

    // ---- set-up, in the order of the start-up ----
    virtual bool initialize();
    // The texture manager's budget in bytes from the options, which also
    // switches the geometry's buffer objects (Nyx::use_vbo) on or off.
    static int textureBudget(VskOptions const& options);
    bool initScenery(std::string const& terrain_id);
    bool initAirspace(std::string const& terrain_id);
    void setTime(int month, int day, int hour, int minute, int second);
    bool initWeather(VskSituation const& situation);
    bool initAircraft(VskSituation const& situation, bool resume);
    // The aircraft's flight log dated with the situation's date.
    static void datedFlightLog(VskAircraft& aircraft, VskSituation const& situation);
    // After a resume: the clock at the whole seconds of the log's last
    // record (of the day after, when it lies past midnight; year is the
    // situation's) and the task scored up to it.
    void resumeClock(VskAircraft& aircraft, int year);
    // The player's force arrows (panel models only): hung under its exterior
    // model, hidden; toggleForceArrows shows and hides them.
    void initForceArrows(VskAircraft& aircraft);
    void toggleForceArrows();
    // The labels' mode steps 0, 1, 2, 0; the group shows while it is not 0
    // ("Aircraft labels: ON"/"OFF" when that changes).
    void toggleLabels();
    // The ribbons where the server allows them ("Track ribbons: ON"/"OFF").
    void toggleTrackRibbons();
    bool setAirport(Vsk::Airport const& airport);
    bool setAircraftPosition(double lat, double lon, double alt, int reference);
    bool setAircraftState(double roll, double pitch, double heading, double speed);
    void prefetchTerrain(double lat, double lon);
    void setCurrentAircraft(VskAircraft* aircraft);
    // Closes the flight logs (the player's exports lastflight.igc).
    void cleanup();

    // ---- launches: set-up (setup/VskLaunchSetup.cpp), frame, drawing and
    // keys (flight/VskFlightLaunch.cpp) ----
    // The tug from <data>/aircraft/<tug_id> on the ground ahead on its rope.
    bool initAerotow(std::string const& tug_id, double heading);
    // The winch distance metres ahead, facing the glider.
    bool initWinchLaunch(double heading, double distance);
    // Cruise altitude (m) and speed (km/h) for the UAV's mission pilot.
    bool initUAV(double altitude, double speed);
    // Lets go of the rope or cable; the tug and its rope stay in the flight.
    void aerotowRelease();
    // The aircraft's physics steps; while a rope or cable couples them,
    // step by step with the aerotow and the winch after each (a tug run
    // ahead for a whole frame would stretch the rope past breaking).
    void runPhysicsAndLaunches(int steps);
    // The aerotow and the winch, each once per step, and the ends of both;
    // a finished tug leaves.
    void updateLaunches(int steps);
    // The player's rope and cable and the peers' placed for this frame, or
    // hidden.
    void drawLaunches();
    // The launch keys in their places of the binding order ("space" before
    // its view reset); true when the key was taken.
    bool launchKeyPressed(int key);
    bool launchKey(VskKeyboard const& keys, int key);

    // A peer's tug on its rope (metres; 0: the options' length), drawn
    // while both fly; and every rope or winch of an aircraft that leaves.
    void addPeerRope(VskAircraft* glider, VskAircraft* tug, double length);
    void removePeerLaunches(VskAircraft const* aircraft);
    // A peer's winch where its CONNECT placed it, with the winch model
    // (the peer's, else ours) and the cable, built off the frame: nothing
    // without a winch launch or a model name. The glider gives the cable's
    // first end.
    void buildPeerWinch(VskPeerLoader::Request const& request, VskAircraft const& glider,
                        VskPeerLoader::Result& result) const;
    // Its model and cable into the scene beside the glider's.
    void addPeerWinch(VskAircraft* glider, std::unique_ptr<VskWinch> winch, KbxRef<TzxGeoGfxNode> model);
    // A multiplayer peer's tow plane, rope and winch as drawn.
    struct PeerLaunch {
        VskAircraft* aircraft = nullptr;
        VskAircraft* towplane = nullptr;
        std::unique_ptr<VskTowRope> rope;
        std::unique_ptr<VskWinch> winch;
        KbxRef<TzxGeoGfxNode> winch_model;  // in the aircraft group while the slot lives
    };

    // ---- during the flight ----
    void updateTimeOfDay();
    void enableFog(bool on);
    void pause(bool on);
    void addAircraft(VskAircraft* aircraft);
    void removeAircraft(VskAircraft* aircraft);
    // A shadow falls on every terrain of the scenery, now and later loaded.
    void addShadow(TzxShadowObject* shadow);
    void removeShadow(TzxShadowObject* shadow);
    void setInsideView();
    void setSpotView();
    void setFixedView();
    void setChaseView();
    // Work without a viewed aircraft too: at the aircraft, else where the
    // current camera is, else over the middle of the terrain.
    void setFreeFlightView();
    void setOverviewMode();
    void cycleView();
    // ---- viewed aircraft, padlock, holds and head-look (VskFlightViews.cpp) ----
    // Ahead of the viewed aircraft, where it will pass.
    void setFlybyView();
    // n from 0 in list order; other values do nothing (padlock: negative
    // picks the first).
    void selectCurrentAircraft(int n);
    void setPadlockAircraft(VskAircraft const* aircraft);
    void selectPadlockAircraft(int n);
    // The next aircraft of the list, a stale peer passed over (one only).
    void cycleVisibleAircraft();
    void cyclePadlockAircraft();
    // Nearest to ref (null: the viewed aircraft), stale peers left out; a
    // tie goes to the earlier aircraft. Null when there is none.
    VskAircraft* findNearestAircraft(VskAircraft const* ref) const;
    void padlockNearest();
    // The automatic camera's clock, by the frame's simulated seconds.
    void updateAutoCam(double dt);
    // A multiplayer peer whose last fix is more than 20 s old.
    static bool isStale(VskAircraft const* aircraft);
    // The player's autopilot holds; announce: a HUD confirmation (with
    // show_messages_). Nothing without an autopilot.
    void setAutoSpeed(bool on, bool announce) override;
    void setAutoSpeedCmd(bool on, bool announce);
    void setAutoBank(bool on, bool announce) override;
    bool getAutoSpeed() const override;
    bool getAutoSpeedCmd() const;
    bool getAutoBank() const override;
    // The view, padlock, camera and autopilot keys; true when the key was
    // taken.
    bool viewKeyPress(int key);
    // The view step's steering: fly-by, padlock, spot clearance, head-look.
    void steerView(VskAircraft& viewed);
    // The free camera turned to its padlock target; false when it has none.
    bool steerFreeCamera();
    void placeFlybyCamera(VskAircraft const& aircraft);
    // A short confirmation: the level-0 notices give way to it for 1 s.
    void confirm(char const* text) const;
    // The view step of the drawing: floating origin and node matrices.
    void updateView();
    // The viewed aircraft's instruments refresh their needles and screens,
    // between the world and the cockpit pass. While the flight is held they
    // stand still, but show at once what the pilot changed meanwhile
    // (instruments_changed_).
    void updateInstruments();
    // Something an instrument shows may have changed outside the flight's
    // own events (a key taken by an instrument's keyboard listener).
    void instrumentsChanged() { instruments_changed_ = true; }
    // The viewed aircraft's docked instruments over the frame.
    void drawInstrumentDock();
    // The joystick and its bindings; auto rudder without a rudder axis.
    void initJoystick();
    // The joystick's axes and buttons applied, once a frame before the
    // physics while the joystick is enabled and the flight runs.
    void resolveJoystick();

    // ---- VskFlightContext ----
    VskAtmosphere const& atmosphere() const override;
    TzxGroundQuery const& terrain() const override;
    VskOptions const& options() const override;
    bool isUserAircraft(VskAircraft const& aircraft) const override;
    bool isCockpitViewOf(VskAircraft const& aircraft) const override;
    bool isViewedAircraft(VskAircraft const& aircraft) const override { return &aircraft == curr_aircraft_; }
    void addHudMessage(std::string const& text, VskColor4f const& colour, double seconds, int level) const override;
    bool startGateOpen() const override { return gate_open_; }
    int startGateTime() const override { return gate_open_time_; }
    bool thermalsShown() const override { return thermals_visible_; }
    AmxVector3d sunDirection() const override;
    double timeScale() const override;
    void setTimeScale(double scale) const override;
    void requestQuit() const override;
    VskSearchBudget* searchBudget() const override { return &search_budget_; }

    // ---- VskFlightView ----
    VskAircraft* playerAircraft() const override { return player_aircraft_; }
    VskAircraft* viewedAircraft() const override { return curr_aircraft_; }
    VskAircraftList const& aircraftList() const override { return aircraft_list_; }
    TzxTerrainGroup* terrainGroup() const override;
    double frameTime() const override { return frame_time_; }
    double framesPerSecond() const override { return fps_; }
    VskClock const& clock() const override { return clock_; }
    VskCamera* currentCamera() const override { return curr_cam_; }
    VskFreeFlightCam const* freeFlightCamera() const override { return &free_flight_cam_; }
    bool paused() const override { return paused_; }
    bool quitPending() const override { return quit_pending_; }
    int screenWidth() const override { return width_; }
    int screenHeight() const override { return height_; }
    // A "/" line is a local command; any other is echoed as the player's
    // (sent to the others once the flight is multiplayer). True.
    bool sendChatMessage(char const* text) override;
    // The application's map screen (map/VskAppMap.cpp).
    VskMapDisplay* mapDisplay() const override;
    std::string sceneryDir() const override { return scenery_dir_; }
    // The tracking client's data arrive live (flight/VskFlightTraffic.cpp).
    bool liveTracking(int& delay) const override;
    // The tracking client's banners as the last HUD frame took them; null
    // without a client (flight/VskFlightHUD.cpp).
    std::vector<KbxRef<NyxImage>> const* trackingBanners() const override;
    float bannerDisplayTime() const override { return banner_time_; }

    // ---- VskFogTarget ----
    void applyFog(double density) override;

    // ---- VskWindSource (frameTime above) ----
    VskAtmosphere const* windAtmosphere() const override;

    // ---- sky furniture and visibility switches ----
    // The lens flare with its eight sprites (not yet in the scene).
    KbxRef<NyxLensFlare> initLensFlare();
    void setSunVisible(bool on);
    bool sunVisible() const;
    void setLensFlareVisible(bool on);
    bool lensFlareVisible() const;
    void setCloudsVisible(bool on);
    bool cloudsVisible() const;
    void setSkyVisible(bool on);
    bool skyVisible() const;
    // Shown: rebuilt from the viewed aircraft's task. Nothing without a
    // viewed aircraft.
    void setTaskVisible(bool on);
    bool taskVisible() const;

    // ---- actions the keyboard, joystick and remote control share ----
    // Heading hold on the player's autopilot: on with a target (degrees),
    // off (the rudder stays held while auto rudder is on).
    void holdHeadingAction(double heading);
    void releaseHeadingAction();
    // Auto rudder; nothing while the autopilot holds the bank.
    void setAutoRudderAction(bool on);
    // Gear down or up, only above the gear's reach over the ground; of the
    // player's aircraft unless another is given.
    void setGearAction(bool down) { setGearAction(down, player_aircraft_); }
    void setGearAction(bool down, VskAircraft* aircraft);
    // Airbrakes (clamped to 0..1), then a wheel brake coupled to them.
    void setAirbrakesAction(double value) { setAirbrakesAction(value, player_aircraft_); }
    void setAirbrakesAction(double value, VskAircraft* aircraft);

    // ---- remote control ----
    // The listener, when the options ask for it (bound to the local machine
    // unless remote_control_address names another).
    void initRemoteControl();
    // One line: a keyword and its arguments. Runs while paused too.
    virtual void parseRemoteControl(std::string const& line);
    // The pieces a parser is made of. A word's argument; false, logged,
    // when it is missing or not a number.
    static bool remoteNumber(std::istream& in, std::string const& key, float& v);
    static bool remoteNumber(std::istream& in, std::string const& key, int& v);
    // The words that set the controls of the given aircraft (none: they do
    // nothing), and those of views, display, windows and the flight's
    // course; false for a word that is not theirs.
    bool remoteControlWord(std::string const& key, std::istream& in, VskAircraft* aircraft);
    bool remoteViewWord(std::string const& key, std::istream& in);
    // "THML": the log names the nearest thermal worth flying to (its core
    // lifting now at the player's height and for some minutes yet; the one
    // the player circles in too), where it lies and whether a cloud tops
    // it, for a script that steers there; false for other words.
    bool remoteWeatherWord(std::string const& key);
    // The lines waiting, at most remote_lines_per_frame of them.
    void runRemoteControl();
    static constexpr std::size_t remote_lines_per_frame = 64;
    std::unique_ptr<VskRemoteControl> remote_control_;

    // ---- chat and help windows ----
    // The chat window and, when help.txt reads, the help window.
    void initWindows();
    // The help and loading-screen tips files under the data directory.
    virtual char const* helpFileName() const { return "help.txt"; }
    virtual char const* tipsFileName() const { return "totd.txt"; }
    // The local "/" commands; always true.
    bool parseSlashCommand(std::string const& command);
    // The windows over the frame in screen pixels; hidden ones leave the
    // stack.
    void drawWindows();

    // ---- other traffic (VskFlightTraffic.cpp) ----
    // Every flight block of the situation in order; one that cannot be
    // built is left out alone. Then the live-tracking client starts, when a
    // tracked flight made one. Always true.
    bool initFlights(VskSituation const& situation, bool resume);
    // True when the flight's aircraft joined the flight.
    bool addFlight(VskSituation::Flight const& flight, VskSituation const& situation, bool resume);
    // Makes the live-tracking client and configures it; false (the client
    // kept) for an unknown tracking mode.
    bool initVPos(VskSituation const& situation);
    // Where an AI flight without a position starts: within 5000 m of the
    // player's start north-south and east-west, at least 800 m above the
    // ground (height), drawn from random().
    struct TrafficStart {
        double lat = 0.0, lon = 0.0, height = 0.0;
    };
    static TrafficStart randomStart(double lat, double lon, double alt);
    // A replayed file: absolute as it stands, else under the data directory.
    static std::string replayPath(std::string const& file);
    // A task of copies of the points (null without points). In a competition
    // the first point's altitude limit is the start gate's altitude, raised
    // by the ground under that point when the gate counts above ground, and
    // a regatta start times the start by the gate; start_limit is the gate
    // altitude as it applies to these points (raised likewise).
    VskTask* makeTask(std::vector<VskTaskPoint> const& points, VskSituation const& situation,
                      double& start_limit);
    // The simulator keeps its own date; the viewer takes the replay's.
    virtual void takeReplayDate(VskScriptAircraft const& /*replay*/) {}
    // Makes the live-tracking client (tests put a fake in its place).
    std::function<std::unique_ptr<VskTrackingService>()> tracking_factory_ = makeTrackingService;
    // Declared before the aircraft list's owner goes: stopped first.
    std::unique_ptr<VskTrackingService> tracking_client_;
    // Its banners, copied once per HUD frame: the client's thread adds to
    // its own list.
    std::vector<KbxRef<NyxImage>> tracking_banners_;
    float banner_time_ = 10.0f;

    // ---- aircraft and results menus, standings plot (VskFlightResults.cpp) ----
    // Chosen from a menu; nothing for an aircraft that has left.
    void chooseAircraft(VskAircraft* aircraft) override;
    void padlockAircraft(VskAircraft const* aircraft) override;
    bool isTowPlane(VskAircraft const* aircraft) const override;
    // A results menu is shown among the windows.
    bool isResultsMenuOpen() const;
    // "select_aircraft", "select_padlock", "results_menu", "standings_plot";
    // true (the key taken) in every case.
    bool resultsKeyPress(VskKeyboard::Function f, int key);
    void openAircraftMenu(bool padlock, int close_key);
    // The web image follows after web_delay seconds.
    void openResultsMenu(int close_key, double web_delay);
    // Only while the viewed aircraft has a task; false otherwise.
    bool openStandingsPlot(int close_key);
    // The remote words: n not 0 opens, 0 hides every one shown.
    void remoteResults(int n);
    void remoteStandings(int n);

    // ---- menus (VskFlightMenus.cpp) ----
    // The menu bar, "Application" and "Camera", whose entries act as their
    // keys; appended to the windows.
    virtual void initMenuBar();
    // The keys that open the waypoint menus and the radio frequency dialog;
    // false for any other key.
    bool menuKeyPressEvent(int key);
    // "Navigate To:" sorted by distance from the player or by name, centred,
    // closed by the key that opened it.
    void openWaypointMenu(bool by_distance, int key);
    unsigned short commChannel() const override { return comm_channel_; }
    // The voice chat's gain, for the cockpit radio's knob.
    bool voiceVolume(float& volume) const override;
    void setVoiceVolume(float volume) override;
    KbxRef<VskMenuBar> menu_bar_;

    // The notices the HUD would show, oldest first.
    std::vector<Notice> const& notices() const { return notices_; }
    void clearNotices(int level);
    // A message that replaces the ones shown: 1 s, a warning 2 s.
    void shortMessage(std::string const& text, double seconds = 1.0);
    // Recording a movie: the frame lasts movie_frame_time_, waiting out
    // what the measured interval left of it.
    double fixedRateFrameTime(double interval);
    // The frame just drawn into the movie, unless the flight is held.
    void recordMovieFrame();
    // The frame just drawn into the movie; false without one.
    bool recordFrame();
    // The pilot's black-out (black) or red-out (red) over the whole window,
    // as deep as the viewed aircraft's human pilot is in it.
    void drawVisionEffect();
    // The colour of that quad for a blackout level; false for none.
    static bool visionTint(double level, NyxColor4f& colour);
    void tintWindow(NyxColor4f const& colour) const;
    // White over the window, the stronger the straighter the view is into
    // the sun (from 70 % of straight on).
    void drawSunGlare();
    // The loading screen over the first frames, fading out over the 2 s
    // after the first one; now in epoch seconds.
    void drawLoadingFade(double now);
    // The HUD over the frame: its fonts and tip, then one frame's drawing.
    void initHUD();
    void drawHUD();
    // The HUD mode key steps the mode; true when the key is bound to it.
    bool hudModeKey(int key);
    // 0 -> 1 -> 2 -> 0; a mode set from outside (any other value) -> 0.
    void stepHUDMode();
    bool stfVisible() const override { return stf_visible_; }
    // The push to talk captures: the HUD shows "TALK".
    bool voiceTransmitting() const override;
    bool textureCache(double& used, double& budget) const override;
    bool bandwidth(double& in_rate, double& out_rate, long long& in_total, long long& out_total) const override;
    // The HUD's speed-to-fly bar.
    bool stf_visible_ = true;
    // Shows the notices: only the front one, each ageing at the front. The
    // aircraft's coloured notices reach it through a const interface.
    mutable VskHUD hud_;

    // ---- voice radio (VskFlightVoice.cpp) ----
    // Each frame, also while held: the voice chat's update, the effects
    // lowered while received speech plays ("voice_override"). The speak and
    // radio volume keys: false for other keys or without voice chat (the
    // key goes on to later bindings); the key release ends push to talk.
    // setVoiceChat gives the flight its voice chat (null: none), also as
    // the speak controls' push_to_talk_.
    void setVoiceChat(std::unique_ptr<VskVoiceChat> chat);
    void updateVoice();
    bool voiceKeyPress(int key, VskKeyboard const& keys);

    // ---- members (names as the rest of the simulator uses them) ----
    std::unique_ptr<NyxScene> scene_;
    KbxRef<NyxCamera> camera_;
    KbxRef<NyxTransform> geocentric_xform_;
    KbxRef<NyxTransform> surface_xform_;
    KbxRef<NyxTransform> cloud_xform_;
    KbxRef<NyxTransform> sky_xform_;
    KbxRef<NyxGroup> cockpit_group_;
    KbxRef<NyxGroup> world_group_;
    KbxRef<NyxGroup> aircraft_group_;
    KbxRef<NyxGroup> force_arrows_;
    // Every aircraft's label and track ribbon; hidden until shown.
    KbxRef<NyxGroup> label_group_;
    KbxRef<NyxGroup> track_group_;
    KbxRef<NyxLightSource> sun_light_;
    KbxRef<NyxState> terrain_state_;
    KbxRef<VskSun> sun_;
    KbxRef<NyxLensFlare> lens_flare_;
    KbxRef<VskTaskGfx> task_gfx_;
    // Where initScenery found the scenery; empty before.
    std::string scenery_dir_;
    // The scenery's airspace, for the moving map; empty until initAirspace.
    KbxRef<VskAirspace> airspace_;
    KbxRef<NyxCubeMap> env_map_;
    KbxRef<VskTileModelFactory> tile_model_factory_;
    VskSoundEnv sound_env_;
    KbxRef<VskMixerControl> mixer_control_;
    // The voice radio of a multiplayer flight whose server allows voice;
    // null otherwise. Declared after the sound environment: it goes first.
    // Set through setVoiceChat.
    std::unique_ptr<VskVoiceChat> voice_chat_;
    // Seconds of the sound device (since it opened) and of the last line
    // the log got of what the sounds follow.
    double sound_epoch_ = 0.0;
    double sound_logged_ = 0.0;
    VskCamera cockpit_cam_;
    VskCamera spot_cam_;
    VskCamera fixed_cam_;
    VskCamera flyby_cam_;
    VskChaseCam chase_cam_;
    VskFreeFlightCam free_flight_cam_;
    VskOverviewCam overview_cam_;
    VskCamera* curr_cam_;
    bool show_cockpit_ = true;
    VskAircraft* player_aircraft_ = nullptr;
    // The own launch: the tug (in the aircraft list), its rope and the
    // running aerotow; the winch, its model and the running winch launch.
    VskAircraft* tug_aircraft_ = nullptr;
    std::unique_ptr<VskTowRope> tow_rope_;
    std::unique_ptr<VskAerotow> aerotow_;
    std::unique_ptr<VskWinch> winch_;
    KbxRef<TzxGeoGfxNode> winch_visual_;
    KbxRef<TzxShadowObject> winch_shadow_;
    std::unique_ptr<VskWinchLaunch> winch_launch_;
    // By player id; empty slots have no aircraft.
    std::vector<PeerLaunch> peer_launches_;
    // The last whole 100 m of height on tow that the log was told of.
    int tow_height_logged_ = 0;
    VskClock clock_;
    // NMEA and UDP telemetry; the application opens the serial port.
    VskFlightOutputs outputs_;
    // The on-screen windows, chat first, in the order events reach them.
    VskWindowStack windows_;
    KbxRef<VskChatWindow> chat_window_;
    KbxRef<VskHelpWindow> help_window_;
    std::string nick_;
    std::uint8_t day_ = 1;
    std::uint8_t month_ = 6;
    VskAircraftList aircraft_list_;
    VskAircraftList::iterator curr_aircraft_it_;
    VskAircraftList::iterator padlock_it_;
    VskAircraft* curr_aircraft_ = nullptr;
    std::unique_ptr<VskAtmosphere> atmosphere_;
    KbxRef<VskAtmosphereNode> atmosphere_node_;
    KbxRef<TzxTerrainGroup> terrain_group_;
    TzxSky sky_;
    KbxRef<VskCloudGroup> cloud_group_;
    std::unique_ptr<VskSimBuilder> builder_;
    double physics_step_;
    double physics_remainder_ = 0.0;
    mutable VskSearchBudget search_budget_;  // the AI pilots' searches, renewed each frame
    KbxTime fps_timer_;
    double fps_ = 0.0;
    int fps_frames_ = 0;
    double frame_time_ = 0.0;
    double time_of_day_countdown_ = 60.0;
    float sun_factor_ = 1.0f;
    bool first_frame_ = true;
    bool paused_ = true;
    bool thermals_visible_ = false;
    bool auto_rudder_ = false;
    bool wireframe_ = false;
    bool show_messages_ = true;
    bool quit_pending_ = false;
    bool view_changed_ = true;
    bool screenshot_pending_ = false;
    bool race_start_ = false;
    bool race_grand_prix_ = false;
    bool gate_open_ = true;
    int gate_open_time_ = 0;
    bool gate_warned_3min_ = false;
    bool gate_warned_60s_ = false;
    double gate_countdown_second_ = 0.0;
    // Recording runs the flight at the fixed movie_frame_time_ a frame
    // (flight/VskFlightMovie.cpp).
    // Opacity of the loading screen and when its fade began (epoch s).
    float loading_alpha_ = 1.0f;
    double loading_start_ = 0.0;
    bool movie_recording_ = false;
    double movie_frame_time_ = 0.05;
    std::string movie_dir_;
    bool multiplayer_ = false;
    bool connected_ = false;
    // The fog density last applied (exp2, per metre).
    double fog_density_ = 0.0;
    // Where the world pass ended: the far plane of the last frame (m).
    double far_plane_ = 0.0;
    // Frames drawn since draw_rate_start_ (epoch seconds): the drawing rate
    // written to the log every 5 s.
    int draw_count_ = 0;
    double draw_rate_start_ = 0.0;
    // The frame times and the time by pass for the benchmarks; the world
    // is drawn a part at a time while passes are timed (VskFlightPasses.cpp).
    VskFrameTiming frame_timing_;
    void passMark(int pass) { frame_timing_.mark(pass); }
    void drawWorldPass();
    bool remotePassesWord(std::string const& key, std::istream& in);
    // The viewing direction in the local frame of the last view step.
    AmxVector3d view_dir_{1.0, 0.0, 0.0};
    // Pointer input: the instrument a primary press found (its release and
    // double click go there), and the look the secondary button drags.
    KbxRef<VskInstrument> clicked_instrument_;
    KbxRef<NyxNode> clicked_node_;
    // Set by what may change an instrument while the flight is held (an
    // instrument's mouse events, keys, another viewed aircraft); the next
    // drawn frame refreshes the panel.
    bool instruments_changed_ = false;
    bool pointer_look_ = false;
    int press_x_ = 0;
    int press_y_ = 0;
    double press_look_yaw_ = 0.0;
    double press_look_pitch_ = 0.0;
    // Auto Pan: the head-look angles the cockpit returns to, held while a
    // look key is down; the one-frame snaps a joystick asks for.
    bool auto_pan_ = false;
    bool look_key_held_ = false;
    double look_yaw_ = 0.0;
    double look_pitch_ = 0.0;
    bool snap_up_ = false;
    bool snap_left_ = false;
    bool snap_right_ = false;
    bool snap_down_ = false;
    bool snap_hold_ = false;
    VskJoystick joystick_;
    // The voice radio's capture, as the speak key and button work it (the
    // voice chat, once the flight has one); null without voice chat.
    VskPushToTalk* push_to_talk_ = nullptr;
    // The automatic camera: on, and seconds of simulated time since its
    // last switch.
    bool auto_cam_ = false;
    double auto_cam_elapsed_ = 0.0;
    double auto_cam_period_ = 30.0;
    // Where the fly-by camera waits is drawn from this.
    std::minstd_rand flyby_rng_{1};

    static constexpr char const* pause_text = "Paused, press 'p' to continue";
    static constexpr char const* quit_text = "Really quit? [Y/N] or Restart [R]";
    // A multiplayer flight offers no restart.
    char const* quitText() const { return multiplayer_ ? "Really quit? [Y/N]" : quit_text; }

    // ---- multiplayer (VskFlightMultiplayer.cpp) ----
    static constexpr int max_players = 32;
    // At most this many thermals from the server live in the air at once.
    static constexpr std::size_t max_peer_thermals = 200;
    // Joins the situation's server as its player id (0..254) with the
    // CONNECT of this aircraft; false, logged, when that fails.
    bool initMultiplayer(VskSituation const& situation);
    // Each frame: the shared clock, the own states every 0.1 s, the
    // received packets, at most one peer taken in from its loader.
    void updateMultiplayer();
    // One packet from the server; 0 when refused (logged).
    int parsePacket(KbxDataBuf& buf);
    void buildAircraftUpdatePacket(VskAircraft const& aircraft, bool towplane, KbxDataBuf& buf, VskMPFix& fix) const;
    static bool needMPUpdate(VskMPFix const& next, VskMPFix const& last);
    // Sends the radio channel when it changed and the flight is connected.
    void setCommChannel(std::uint16_t channel) override;
    std::unique_ptr<VskClient> client_;
    int player_id_ = 0;
    double mp_time_ = 0.0;  // s of the day, the server's clock
    std::uint16_t comm_channel_ = 188;
    std::array<VskMPAircraft*, max_players> mp_aircraft_{};
    std::array<VskMPAircraft*, max_players> mp_towplanes_{};
    double mp_update_timer_ = 0.0;
    bool connection_lost_shown_ = false;
    VskMPFix last_sent_fix_;
    VskMPFix last_sent_tug_fix_;
    std::unique_ptr<VskPeerLoader> peer_loader_;
    // Each speaking peer's voice decoder.
    std::array<KbxRef<VskVoiceChat::Decoder>, max_players> mp_decoders_;
    KbxRef<VskTextWindow> connection_error_;

protected:
    VskMPFix fixOf(VskAircraft const& aircraft) const;
    void sendOwnState(VskAircraft* aircraft, bool towplane, VskMPFix& last);
    void takeLoadedPeer();
    void dropPeer(int id);
    int playerNotice(std::uint8_t op, int id);
    bool setServerTime(double t);
    void addChatLine(char const* sender, std::string const& text, bool system);
    void sendChat(std::string const& text);
    // The own tug has left: the others drop it too.
    void sendTugGone();
    // The end of a connected flight: LOGOUT sent and given a second to
    // leave, the client's thread asked to end, the connection closed and
    // the voice chat gone. The others see the player log off at once, not
    // when the server gives up on a silent slot.
    void leaveMultiplayer();
    // The voice packets coded since the last step, in one packet.
    void sendVoice();
    VskPeerLoader::Result loadPeer(VskPeerLoader::Request const& request) const;

    // The flight as the overview camera sees it.
    VskOverviewHost& overviewHost();
    // Before any other view is chosen: the overview's switches put back.
    void leaveOverview();
    // Pointer events the windows left, for the free-flight and overview
    // cameras; true when the current camera took them.
    bool cameraClick(int x, int y, int buttons);
    bool cameraRelease(int x, int y, int buttons);
    bool cameraDoubleClick(int x, int y, int buttons);
    bool cameraDrag(int x, int y);
    bool cameraWheel(int delta, int x, int y, int buttons);
    // Moves the free-flight or overview camera before the view is built;
    // false for the other cameras.
    bool updateDetachedCamera();
    // Where the free-flight or overview camera starts without an aircraft.
    void detachedStart(double& lat, double& lon, double& alt) const;

    // The view's node matrices from the earth-to-local rotation E and the
    // surface view V, and the viewing direction.
    void setViewMatrices(AmxTransform3d const& E, AmxTransform3d const& V);
    void buildSceneTree();
    // Sound (VskFlightSound.cpp): the device and the aircraft sounds' mixer
    // at set-up; each frame the listener gain (0 while held) and the push.
    void initSound();
    void updateSound(bool running);
    // Sun sprite, environment map, task markers and lens flare, before the
    // scene tree is linked.
    void initSkyFurniture();
    // The scenery's wind-driven objects: one factory for every terrain.
    void initTileModels();
    void updateSunAndFlare(AmxVector3d const& sun, float flare_scale);
    // Renders the viewed aircraft's canopy reflection when it is due.
    void updateReflections();
    void runPhysics(int steps);
    void checkStartGate();
    void addNotice(std::string const& text, double seconds, int level);
    void removeNotice(std::string const& text);
    // The player's aircraft placed and its exterior model moved.
    void placeAircraftModels();
    void setupProjection();
    // The camera and groups of the cockpit pass, the camera applied.
    void setCockpitCamera(VskAircraftVisual& cockpit);
    void ageNotices(double seconds);
    // Pointer events (VskFlightPointer.cpp) that no window or detached
    // camera took.
    void cockpitClick(int x, int y, int buttons);
    void cockpitRelease(int x, int y, int buttons);
    void cockpitDrag(int x, int y);
    // Whether the viewed aircraft shows a cockpit model in the cockpit view:
    // the only case in which instruments take the pointer.
    bool cockpitPointer() const;
    // Drops a clicked instrument that is no longer the viewed aircraft's.
    void forgetClickedInstrument();
    // The key release's aircraft controls and push to talk.
    void releaseKey(int key);
    // The bindings in their order (VskFlightKeys.cpp); true when a command
    // took the key. keyCommand is false for a command that lets the key go
    // on to later bindings; controlKey and displayKey for commands not
    // theirs.
    bool boundKeyPress(VskKeyboard const& keys, int key);
    bool keyCommand(VskKeyboard::Function f, VskKeyboard const& keys, int key);
    bool controlKey(VskKeyboard::Function f);
    bool displayKey(VskKeyboard::Function f);
    // Loads the finest terrain tile d metres ahead of the aircraft.
    void prefetchAhead(VskAircraft const& aircraft, double d);

    mutable std::vector<Notice> notices_;
    std::vector<std::string> remote_lines_;
    std::unique_ptr<VskOverviewHost> overview_host_;
    // Real time of the free camera's last step (epoch seconds; 0: none yet).
    double free_cam_epoch_ = 0.0;

};
