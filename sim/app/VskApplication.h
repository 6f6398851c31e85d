#pragma once
// The simulator's one application object: the OpenGL window, the owner of
// the flight screen, the situation flown and the key bindings. It reads the
// command line, options and situation, sets the flight up step by step, runs
// the event loop and routes every window event to the current screen; at
// the end of a flight it starts the launcher (or a new simulator) and ends
// the process.

#include <memory>
#include <string>

#include "KbxMutex.h"
#include "KbxTime.h"
#include "NyxGLWindow.h"
#include "VskCommandLine.h"
#include "VskKeyboard.h"
#include "VskOptions.h"
#include "VskSituation.h"
#include "task/VskWayPointList.h"

class NyxMovieCreator;
class VskAppMap;
class VskFlightModule;
class VskScreen;

class VskApplication : public NyxGLWindow {
public:
    VskApplication();
    ~VskApplication() override;

    // ---- window events, routed to the current screen ----
    void closeWindowEvent() override;
    void keyPressEvent(int key, int x, int y) override;
    void keyReleaseEvent(int key, int x, int y) override;
    void mouseClickEvent(int button, int x, int y) override;
    void mouseReleaseEvent(int button, int x, int y) override;
    void mouseDoubleClickEvent(int button, int x, int y) override;
    void mouseMoveEvent(int button, int x, int y) override;
    void mouseWheelEvent(int button, int delta, int x, int y) override;
    void idleEvent() override;
    void redrawEvent() override;
    void reshapeEvent(int width, int height) override;

    // The installation root, and its data directory (root + "/data").
    virtual bool getWorkDir(std::string& dir);
    virtual bool getDataDir(std::string& dir);
    // The start-up: true when the event loop may run. On false a message
    // has been shown and the process is to end with status 1.
    virtual bool init(int argc, char** argv);
    // Closes the window: the flight ends and the launcher is started.
    virtual void quit();
    // Ends the flight and starts a new simulator instead of the launcher.
    virtual void restart();

    void run();
    // The logging call of the whole simulator (printf style, one line).
    static void logPrintf(int level, char const* format, ...) __attribute__((format(printf, 2, 3)));

    void setCurrScreen(VskScreen* screen);
    void enterMapMode(double seconds);
    void enterFlightMode();
    void forceWebOutput(double seconds);
    // The frame just drawn as a JPEG (scaled to screenshot_width x
    // screenshot_height when both are set); false when it cannot be read,
    // scaled or written.
    bool grabImage(std::string const& file, int quality);
    // As the first free <root>/screenshotNNN.jpg (000-999); its path in
    // saved when given.
    bool grabScreenshot(std::string* saved = nullptr);
    // Counts real frame time; at each web_output_interval the view as
    // <web_image_path>3d.jpg (map.jpg in map mode) with a ".lock" beside it
    // while it is written.
    void webOutput(double seconds);
    static std::string webImageName(std::string base, bool map, bool standings);
    // The configured movie (movie_capture with a movie_file) opened at
    // movie_width x movie_height (negative: the window's) and movie_fps.
    // False, logged, with no movie kept, when none is configured, the rate
    // is not a positive number or the file does not open.
    bool openMovie();
    // Appends the frame just drawn, scaled to the movie's size; false when
    // no movie is open or the frame cannot be read, scaled or encoded. A
    // movie that fails while writing is closed and dropped.
    bool grabMovieFrame();
    // Finishes the movie file; false when that failed. No movie: true.
    bool closeMovie();
    bool movieOpen() const { return movie_creator_ != nullptr; }

    // Shuts the flight and the map down; safe to repeat.
    void cleanup();
    bool launchGUI();
    bool launchVentsim();

    // Window size as the screens see it.
    int windowWidth() const { return width_; }
    int windowHeight() const { return height_; }
    VskFlightModule* flightModule() const { return flight_module_; }

    static VskScreen* curr_screen_;
    static VskApplication* s_app_ptr_;
    static VskOptions opts_;
    static KbxMutex terrain_mutex_;

    int saved_label_mode_ = 0;
    KbxTime activity_timer_;
    bool cursor_visible_ = true;
    VskSituation situation_;
    VskKeyboard keyboard_;
    VskWayPointList waypoints_;
    VskFlightModule* flight_module_ = nullptr;
    VskScreen* map_screen_ = nullptr;
    // The moving map and its way to the flight; made once the scenery is
    // set up.
    std::unique_ptr<VskAppMap> map_;
    double web_output_time_ = 0.0;
    std::string aircraft_id_;
    std::string terrain_id_;
    std::string gui_program_;
    bool resume_ = false;
    // When the application was made (seconds since 1970): the start of the
    // time to the first frame.
    double start_epoch_;
    // The open movie and the size it was opened with.
    std::unique_ptr<NyxMovieCreator> movie_creator_;
    int movie_width_ = 0;
    int movie_height_ = 0;

protected:
    // The start-up after the command line: everything from the data
    // directory on.
    bool initFlight(Vsk::CommandLine const& line, int argc, char** argv);
    // The moving map over the flight's terrain.
    void initMap();
    // A failed start-up step: the alert "Initialization failed" with the
    // detail text.
    static void fail(char const* detail);

    // restart() closes the window without the end-of-flight handler.
    bool restarting_ = false;
};
