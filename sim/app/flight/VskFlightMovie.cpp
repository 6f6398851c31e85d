// Movie recording: the flight runs at the movie's fixed frame time and each
// drawn frame of a running flight goes into the movie.

#include <chrono>
#include <thread>

#include "VskApplication.h"
#include "flight/VskFlightModule.h"
#include "setup/VskFlightRules.h"

double VskFlightModule::fixedRateFrameTime(double interval) {
    double const wait = Vsk::fixedRateWait(interval, movie_frame_time_);
    if (wait > 0.0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    return movie_frame_time_;
}

void VskFlightModule::recordMovieFrame() {
    if (movie_recording_ && !paused_ && !quit_pending_) recordFrame();
}

bool VskFlightModule::recordFrame() { return app_ && app_->grabMovieFrame(); }
