/*
 * Stands in for the flight side of the moving map, so that a test can set the state the map reads
 * and check afterwards what the map asked for. FakeMapHost answers from plain public fields and
 * logs requests in counters and lists; the two smaller doubles supply a view and an aircraft with
 * settable answers. Nothing here advances by itself: values change only through a call or a test's
 * own assignment.
 */
#pragma once
// The moving map's test doubles: a host that records what the map asks of
// the flight (lock depth, idle steps, views, messages, frames), a flight
// view whose autopilot holds can be switched, and a peer aircraft whose
// last fix has a settable age.

#include <string>
#include <vector>

#include "FakeFlightView.h"
#include "VskAircraft.h"
#include "airspace/VskAirspace.h"
#include "hooks/VskPeerAircraft.h"
#include "map/VskMapHost.h"
#include "map/VskMapScreen.h"
#include "task/VskWayPointList.h"
#include "widgets/VskWindow.h"

namespace maptest {

class AutopilotFlightView : public vttest::FakeFlightView {
public:
    bool getAutoSpeed() const override { return auto_speed_; }
    bool getAutoBank() const override { return auto_bank_; }
    // The second argument is ignored in both setters; only the on state is kept for the getters.
    void setAutoSpeed(bool on, bool) override { auto_speed_ = on; }
    void setAutoBank(bool on, bool) override { auto_bank_ = on; }
    bool auto_speed_ = false;
    bool auto_bank_ = false;
};

// Being both aircraft and peer, it can go into an aircraft list and still be reached as a peer
// through asPeerAircraft. The age stays as given until a test changes age_.
class PeerAircraft : public VskAircraft, public VskPeerAircraft {
public:
    explicit PeerAircraft(double age) : age_(age) {}
    VskPeerAircraft const* asPeerAircraft() const override { return this; }
    double secondsSinceFix() const override { return age_; }
    double age_;
};

class FakeMapHost : public VskMapHost {
public:
    FakeMapHost() {
        using F = VskKeyboard::Function;
        // Codes of a small keyboard.dat; the rest stay unbound.
        struct Bind {
            F f;
            int code;
        };
        // The codes are all different, with 'f' and 'F' as separate keys, so one code stands for
        // one function; a new binding needs an unused code.
        for (Bind b : {Bind{F::pause, 'p'}, Bind{F::quit, 27}, Bind{F::map, 'm'}, Bind{F::toggle_labels, 'l'},
                       Bind{F::inside_view, 1201}, Bind{F::chase_view, 1205}, Bind{F::overview, 1207},
                       Bind{F::pan_left, 'j'}, Bind{F::zoom_in, 'i'}, Bind{F::space, ' '},
                       Bind{F::draw_task, 't'}, Bind{F::screenshot, 1212}, Bind{F::cycle_aircraft_view, 'c'},
                       Bind{F::time_scale_up, 'x'}, Bind{F::time_scale_down, 'z'}, Bind{F::forward_key, 'f'},
                       Bind{F::backward_key, 'b'}, Bind{F::forward_single_key, 'F'},
                       Bind{F::forward_10_key, 'g'}, Bind{F::results_menu, 'r'}, Bind{F::standings_plot, 'o'}})
            keys_.setBinding(b.f, b.code);
    }

    VskFlightView* flightView() const override { return view_; }
    VskKeyboard const& keyboard() const override { return keys_; }
    VskWayPointList const* waypoints() const override {
        // Keeps the deepest lock held at a read of the waypoints or the airspace. A value of 0
        // after a read means that no read was made under the lock; 1 shows that at least one was,
        // not that each was.
        lock_seen_ = std::max(lock_seen_, lock_depth_);
        return &waypoints_;
    }
    VskAirspace const* airspace() const override {
        lock_seen_ = std::max(lock_seen_, lock_depth_);
        // Null until a test sets airspace_, which gives the map a scenery without airspace.
        return airspace_.valid() ? airspace_.get() : nullptr;
    }
    void lockTerrain() override { ++lock_depth_; }
    // Matched calls bring the depth back to 0; a remainder shows a lock left held, a negative
    // value one unlock too many.
    void unlockTerrain() override { --lock_depth_; }
    void flightIdle() override { ++idle_steps_; }
    void leaveMap() override { ++leaves_; }
    bool multiplayer() const override { return multiplayer_; }
    // The request is logged even without a view, so pauses_ can be checked on its own.
    void pause(bool on) override {
        if (view_) view_->paused_ = on;
        pauses_.push_back(on);
    }
    void selectView(VskKeyboard::Function v) override { views_.push_back(v); }
    void cycleViewedAircraft() override {
        if (!view_ || view_->aircraft_.size() < 2) return;
        // Goes straight to the last aircraft instead of stepping through them, so a second call
        // changes nothing while the list stays the same.
        view_->viewed_ = view_->aircraft_.back();
    }
    double timeScale() const override { return time_scale_; }
    void setTimeScale(double s) override { time_scale_ = s; }
    void shortMessage(std::string const& text) override { messages_.push_back(text); }
    bool liveTrackingLimit(double& latest) const override {
        // Written even when live_ is false, so the return value alone tells whether the limit
        // applies.
        latest = live_limit_;
        return live_;
    }
    bool trackRibbonsAllowed() const override { return tracks_allowed_; }
    KbxRef<VskWindow> openWindow(VskKeyboard::Function which) override {
        opened_.push_back(which);
        // Each call makes a new window, held by the returned reference; the host keeps only the
        // function asked for.
        return new VskWindow(100, 100, 50, 50, "w", 0);
    }
    // A screenshot frame counts in both totals, and the first argument is ignored.
    void finishFrame(double, bool screenshot) override {
        ++frames_;
        if (screenshot) ++screenshots_;
    }

    // Not owned: the test sets it and must keep the view alive while the host is in use. Null
    // stands for no flight.
    vttest::FakeFlightView* view_ = nullptr;
    VskKeyboard keys_;
    VskWayPointList waypoints_;
    KbxRef<VskAirspace> airspace_;
    int lock_depth_ = 0;
    mutable int lock_seen_ = 0;
    int idle_steps_ = 0;
    int leaves_ = 0;
    bool multiplayer_ = false;
    std::vector<bool> pauses_;
    std::vector<VskKeyboard::Function> views_;
    double time_scale_ = 1.0;
    std::vector<std::string> messages_;
    bool live_ = false;
    double live_limit_ = 0.0;
    bool tracks_allowed_ = true;
    std::vector<VskKeyboard::Function> opened_;
    int frames_ = 0;
    int screenshots_ = 0;
};

}  // namespace maptest
