#pragma once
// The viewer's flight screen: the flight's scene, cameras, HUD and windows,
// but nobody flies. Every aircraft is a replay stepped with the whole frame
// time, the clock of the day follows the viewed replay, and the user
// watches: views, the viewed aircraft, jumps through the replay time and
// its speed (the playback controls), results and standings, and lines from
// the remote-control port.

#include <string>

#include "KbxRef.h"
#include "VskPlaybackControls.h"
#include "flight/VskFlightModule.h"

class VskViewerModule : public VskFlightModule {
public:
    explicit VskViewerModule(VskApplication* app);
    ~VskViewerModule() override;

    // The flight's set-up, then the playback controls, shown.
    bool initialize() override;
    void start() {}

    void keyPressEvent(int x, int y, int key) override;
    void idleEvent() override;
    void resizeEvent(int width, int height) override;
    void parseRemoteControl(std::string const& line) override;
    char const* helpFileName() const override { return "v_help.txt"; }
    char const* tipsFileName() const override { return "v_totd.txt"; }
    // Within the viewer's speeds.
    void setTimeScale(double scale) const override;

    // One frame once dt (simulated seconds since the last) is known: a
    // frame without time does nothing, not even draw.
    void frame(double dt);
    // The window redraws the frame just updated.
    virtual void redraw();
    // One row of the viewer's key table; false when it lets the key go on.
    bool viewerKey(VskKeyboard const& keys, int key, VskKeyboard::Function f);
    // The playback controls where they belong: centred at y 50 over the
    // overview, 90 otherwise, unless the user has moved them.
    void placePlaybackControls();

    double base_alt_timer_ = 5.0;
    bool thermals_started_ = false;
    KbxRef<VskPlaybackControls> playback_controls_;
    // Clock time of the key before: a held key steps by the time between
    // its repeats.
    double key_last_time_ = 0.0;
    // Simulated seconds of the day at the last time-of-day update.
    double time_of_day_at_ = -1.0;
};
