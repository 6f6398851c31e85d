/*
 * Moves live fixes from a locked queue onto the track and steps the glider along it. addFix fills
 * the queue, and timeStep empties it before it reads pos_fixes_. It then picks the segment for
 * curr_time_, sets active_ and no_data_ to match, and interpolates.
 */
#include "VskTrackingAircraft.h"

#include <cmath>

#include "VskFixCheck.h"
#include "VskFlightContext.h"
#include "VskSimClock.h"
#include "hooks/VskLabelHook.h"

VskTrackingAircraft::VskTrackingAircraft() {
    active_ = false;
    pos_index_ = -1;
}

VskTrackingAircraft::~VskTrackingAircraft() = default;

bool VskTrackingAircraft::addFix(double lat, double lon, double alt, double time) {
    std::lock_guard<std::mutex> lock(queue_mutex_);
    if (!VskFixCheck::onGlobe(lat, lon, alt) || !std::isfinite(time)) {
        ++dropped_queued_;
        return false;
    }
    queue_.push_back({lat, lon, alt, time});
    if (time > newest_queued_) newest_queued_ = time;
    return true;
}

unsigned VskTrackingAircraft::getNewestFixTime() const {
    std::lock_guard<std::mutex> lock(queue_mutex_);
    unsigned const queued = newest_queued_ > 0.0 ? static_cast<unsigned>(newest_queued_) : 0u;
    // newest_queued_ is not reset when the queue is emptied, so the result does not dip while a
    // batch is being added to the track.
    return std::max(queued, newest_taken_);
}

int VskTrackingAircraft::droppedFixes() const {
    std::lock_guard<std::mutex> lock(queue_mutex_);
    return dropped_queued_ + dropped_fixes_;
}

void VskTrackingAircraft::takeQueuedFixes() {
    {
        std::lock_guard<std::mutex> lock(queue_mutex_);
        // Swapping keeps the lock short: senders wait for the exchange, not for the track checks
        // below.
        taking_.swap(queue_);
    }
    if (taking_.empty()) return;
    // The qualified call reaches the base version; the override would queue the fix again.
    for (Queued const& q : taking_) VskScriptAircraft::addFix(q.lat, q.lon, q.alt, q.time);
    taking_.clear();
    unsigned const newest = VskScriptAircraft::getNewestFixTime();
    std::lock_guard<std::mutex> lock(queue_mutex_);
    newest_taken_ = newest;
}

void VskTrackingAircraft::timeStep(double dt, VskFlightContext const& context) {
    takeQueuedFixes();
    if (label_) label_->update(dt / Vsk::time_scale, *this);
    int const n = static_cast<int>(pos_fixes_.size());
    // pos_index_ must stay within 1 to n - 3, a range that is empty below four fixes.
    if (n < 4) {
        active_ = false;
        no_data_ = true;
        return;
    }
    if (pos_index_ < 1) pos_index_ = 1;
    curr_time_ += dt;
    if (pos_index_ >= n - 2) pos_index_ = n - 3;

    auto const time = [this](int k) { return static_cast<double>(pos_fixes_[static_cast<std::size_t>(k)].time_); };
    // With n = 10, playback is covered from time(1) up to but excluding time(8), and pos_index_
    // ends at 7.
    if (curr_time_ >= time(n - 2)) {
        pos_index_ = n - 3;
        active_ = false;
        no_data_ = true;
    } else if (curr_time_ < time(1)) {
        pos_index_ = 1;
        active_ = false;
        no_data_ = true;
    } else {
        while (pos_index_ < n - 3 && curr_time_ >= time(pos_index_ + 1)) ++pos_index_;
        while (pos_index_ > 1 && curr_time_ < time(pos_index_)) --pos_index_;
        active_ = true;
        no_data_ = false;
    }
    interpolatePath(dt, context);

    task_timer_ += dt;
    if (task_ && task_timer_ >= 5.0) {
        task_timer_ = 0.0;
        updateTask();
    }
    updateRibbon(curr_time_ - 1.0);
    if (first_step_) {
        firstStepGear(context.terrain());
        first_step_ = false;
    }
}
