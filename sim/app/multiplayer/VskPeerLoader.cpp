/*
 * Builds joining players' aircraft on one worker thread and hands them to the frame loop through
 * two queues. request() fills pending_, work() moves a request through build_ into done_, and
 * take() empties that. mutex_ guards the queues, the running load's state and stop_, but is not
 * held during a build, so the frame need not wait for one.
 */
#include "multiplayer/VskPeerLoader.h"

#include <algorithm>

#include "VskMPAircraft.h"

// thread_ is the last member declared, so the rest exists before work() first touches it.
VskPeerLoader::VskPeerLoader(Build build) : build_(std::move(build)), thread_([this] { work(); }) {}

VskPeerLoader::~VskPeerLoader() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        stop_ = true;
        pending_.clear();
    }
    wake_.notify_all();
    // A build under way is not interrupted; the destructor waits for it to end.
    thread_.join();
}

void VskPeerLoader::request(Request request) {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        int const id = request.player_id;
        auto const same = std::find_if(pending_.begin(), pending_.end(),
                                       [id](Request const& r) { return r.player_id == id; });
        // The newer request takes over the old one's place in the queue.
        if (same != pending_.end())
            *same = std::move(request);
        else
            pending_.push_back(std::move(request));
    }
    wake_.notify_one();
}

void VskPeerLoader::cancel(int player_id) {
    std::lock_guard<std::mutex> hold(mutex_);
    std::erase_if(pending_, [player_id](Request const& r) { return r.player_id == player_id; });
    std::erase_if(done_, [player_id](Result const& r) { return r.player_id == player_id; });
    // The running build cannot be withdrawn, only marked so that work() discards its result.
    if (running_id_ == player_id) running_cancelled_ = true;
}

bool VskPeerLoader::take(Result& result) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (done_.empty()) return false;
    result = std::move(done_.front());
    done_.pop_front();
    return true;
}

std::size_t VskPeerLoader::busy() const {
    std::lock_guard<std::mutex> hold(mutex_);
    // An id of -1 means idle, so player ids must not be negative.
    return pending_.size() + (running_id_ >= 0 ? 1 : 0);
}

void VskPeerLoader::work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || !pending_.empty(); });
        if (stop_) return;
        Request request = std::move(pending_.front());
        pending_.pop_front();
        running_id_ = request.player_id;
        running_cancelled_ = false;
        lock.unlock();
        Result result = build_(request);
        // Set here so that cancel() can match the result whatever the builder filled in.
        result.player_id = request.player_id;
        lock.lock();
        // A newer announcement of the same player, or its departure, makes
        // this result stale.
        bool const stale = running_cancelled_ || stop_ ||
                           std::any_of(pending_.begin(), pending_.end(),
                                       [&](Request const& r) { return r.player_id == request.player_id; });
        running_id_ = -1;
        if (!stale) done_.push_back(std::move(result));
    }
}
