#pragma once
// The replay's transport bar: a time slider over the span of every replayed
// flight, the slower, play/pause, faster and latest-time buttons and the
// speed factor. It steers the replay through the simulation time scale and
// the replay time of every replayed aircraft.

#include "KbxRef.h"
#include "VskSimClock.h"
#include "controls/VskPushButton.h"
#include "controls/VskSlider.h"
#include "controls/VskTextLabel.h"
#include "widgets/VskWindow.h"

class VskFlightModule;

class VskPlaybackControls : public VskWindow {
public:
    // One of the four symbol buttons; it acts on the controls it sits in.
    class ControlButton : public VskPushButton {
    public:
        enum Kind { Slower, Play, Faster, Last };
        ControlButton(VskPlaybackControls* parent, Kind kind, float x, float y, float w, float h);
        void clicked(float /*x*/, float /*y*/, int /*button*/) override {}
        void released(float x, float y, int button) override;
        void drawSymbol() override;
        Kind kind_;
    };

    VskPlaybackControls(VskFlightModule* module, float x, float y, float w, float h, char const* title);

    // Doubling and halving within the viewer's speed range.
    static void faster();
    static void slower();
    void play(bool on);
    // Every replay to the end of the span; the slider to its end.
    void last();
    void setCurrentTime(double t);
    // The slider's range: the span of every replayed track, no later than
    // the live-tracking delay allows. Without a track the range stays.
    void calcLimits();
    // Once a frame: the range, the viewed replay's time, the speed label.
    void update(double dt);

    // Hidden, the controls take no key; escape is the module's.
    bool keyPressEvent(float x, float y, int key) override;
    // A drag of the slider moves every replay to the chosen time.
    bool mouseDragEvent(float x, float y) override;
    // The end of such a drag is logged with the time it chose.
    bool mouseReleaseEvent(float x, float y, int button) override;

    KbxRef<VskSlider> slider_;
    KbxRef<ControlButton> play_button_;
    KbxRef<ControlButton> slower_button_;
    KbxRef<ControlButton> faster_button_;
    KbxRef<ControlButton> last_button_;
    KbxRef<VskTextLabel> speed_label_;
    VskFlightModule* module_;
};
