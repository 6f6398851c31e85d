#pragma once
// When an output is due: real seconds summed frame by frame until they
// exceed one period (1 / rate), then the output goes and the sum restarts
// at 0. So at 60 frames per second a rate of 1 writes every 61st frame.

class VskOutputRate {
public:
    explicit VskOutputRate(double elapsed = 0.0) : elapsed_(elapsed) {}

    // Adds a frame of real_dt seconds; true when the output is due. A rate
    // of 0 or below never is.
    bool tick(double real_dt, double rate) {
        if (!(rate > 0.0)) return false;
        if (real_dt > 0.0) elapsed_ += real_dt;
        // Sums of frame times that land on the period exactly (60 x 1/60)
        // come out a rounding error above it; they have not exceeded it.
        if (elapsed_ <= (1.0 / rate) * (1.0 + 1e-9)) return false;
        elapsed_ = 0.0;
        return true;
    }

    double elapsed_;
};
