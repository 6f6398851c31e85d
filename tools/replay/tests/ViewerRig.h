#pragma once
// A viewer over replayed tracks with the shipped key bindings, a flat
// ground, and a live-tracking client whose clock the test sets.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FakeTerrain.h"
#include "VskAircraftControls.h"
#include "label/VskAircraftLabel.h"
#include "VskApplication.h"
#include "VskDataDir.h"
#include "VskKeyboard.h"
#include "VskScriptAircraft.h"
#include "VskSimClock.h"
#include "VskTrackingAircraft.h"
#include "VskRemoteControl.h"
#include "VskViewerModule.h"
#include "FakeTracking.h"

namespace viewertest {

class RecordingApp : public VskApplication {
public:
    void quit() override { ++quits_; }
    void restart() override {}
    int quits_ = 0;
};


// The frame's drawing counted instead of done.
class TestViewer : public VskViewerModule {
public:
    explicit TestViewer(VskApplication* app) : VskViewerModule(app) { resizeEvent(1024, 768); }
    TzxGroundQuery const& terrain() const override { return ground_; }
    void redraw() override { ++redraws_; }
    int redraws_ = 0;
    vttest::FakeTerrain ground_{200.0};
};

// Fixes stand 10 s apart with both ends included: 0 to 7200 gives 721 of them, the latitude
// growing by 0.0001 degrees each, up to 44.272.
template <class A>
A* addReplay(VskFlightModule& flight, double from, double to, double now) {
    auto* a = new A;  // the flight deletes it
    for (double t = from; t <= to; t += 10.0) {
        VskPlaybackAircraft::PosFix f;
        f.time_ = static_cast<float>(t);
        f.latitude_ = 44.2f + static_cast<float>(t - from) * 1e-5f;
        f.longitude_ = 5.9f;
        f.altitude_ = 1000.0f;
        a->pos_fixes_.push_back(f);
    }
    a->controls_ = new VskAircraftControls;
    a->curr_time_ = now;
    // The position is that of the first fix, whatever now is.
    a->alt_ = 1000.0;
    a->lat_ = 44.2;
    a->lon_ = 5.9;
    flight.addAircraft(a);
    return a;
}

class ViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_opts_ = VskApplication::opts_;
        saved_labels_ = VskAircraftLabel::labelMode;
        Vsk::time_scale = 1.0;
        Vsk::data_dir = VT_TEST_DATA_DIR;
        // A failure here leaves viewer_ null and the test body is skipped, but TearDown still
        // runs, so the globals must have been saved above.
        ASSERT_TRUE(app_.keyboard_.readConfig("keyboard.dat"));
        viewer_ = std::make_unique<TestViewer>(&app_);
        viewer_->playback_controls_ = new VskPlaybackControls(viewer_.get(), 100, 150, 400, 70, nullptr);
        viewer_->playback_controls_->show();
        viewer_->windows_.add(viewer_->playback_controls_.get());
        // The two start on either side of 60 s, the step of the backward key: 70 goes back to 10
        // while 50 stays.
        a_ = addReplay<VskScriptAircraft>(*viewer_, 0.0, 7200.0, 50.0);
        b_ = addReplay<VskScriptAircraft>(*viewer_, 0.0, 7200.0, 70.0);
        viewer_->setCurrentAircraft(a_);
        viewer_->pause(false);
    }
    void TearDown() override {
        viewer_.reset();
        VskApplication::s_app_ptr_ = nullptr;
        VskApplication::opts_ = saved_opts_;
        VskAircraftLabel::labelMode = saved_labels_;
        Vsk::time_scale = 1.0;
        Vsk::data_dir.clear();
    }
    int code(VskKeyboard::Function f) const { return app_.keyboard_.binding(f); }
    // Sends the key bound to f, not f itself, so when two functions share a key the viewer decides
    // which one acts.
    void press(VskKeyboard::Function f) { viewer_->keyPressEvent(0, 0, code(f)); }
    FakeTracking& liveTracking(double server_time, int delay) {
        auto client = std::make_unique<FakeTracking>();
        client->server_time_ = server_time;
        client->delay_ = delay;
        // Moving the pointer leaves the object where it is, so this reference holds for as long as
        // the viewer keeps the client.
        FakeTracking& fake = *client;
        viewer_->tracking_client_ = std::move(client);
        return fake;
    }

    RecordingApp app_;
    std::unique_ptr<TestViewer> viewer_;
    VskScriptAircraft* a_ = nullptr;
    VskScriptAircraft* b_ = nullptr;
    VskOptions saved_opts_;
    int saved_labels_ = 0;
};

}  // namespace viewertest
