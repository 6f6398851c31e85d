#pragma once
// The searches the automatic pilots of one flight may start between two
// renewals (a thermal search, a final-glide scan, a terrain look-ahead). A
// pilot that finds none left keeps what it flies by and asks again on its
// next step, so a hundred pilots that all want to plan at once spread over
// a few frames instead of stalling one. The flight renews it every frame
// for the physics steps of that frame.
//
// Pilots released together also take their first set-up (route, reports)
// in turns: a few starts are allowed per step, apart from the searches.
//
// A thermal search costs as much as a third of a hundred pilots' frame,
// many times a scan or a look-ahead: of the searches of a step only one may
// be a thermal search, so that two never fall into one frame.

class VskSearchBudget {
public:
    explicit VskSearchBudget(int per_step = default_per_step, int starts_per_step = default_starts_per_step,
                             int heavy_per_step = default_heavy_per_step)
        : per_step_(per_step), starts_per_step_(starts_per_step), heavy_per_step_(heavy_per_step) {}

    // The allowance of a frame of the given physics steps; what the last
    // frame left unused lapses.
    void renew(int steps) {
        left_ = steps > 0 ? per_step_ * steps : 0;
        starts_left_ = steps > 0 ? starts_per_step_ * steps : 0;
        heavy_left_ = steps > 0 ? heavy_per_step_ * steps : 0;
        taken_ = 0;
    }
    // True, and one fewer left, when a search may start now; a heavy one
    // (a thermal search) also takes one of the heavy searches.
    bool take(bool heavy = false) {
        if (left_ <= 0 || (heavy && heavy_left_ <= 0)) return false;
        --left_;
        if (heavy) --heavy_left_;
        ++taken_;
        return true;
    }
    // True, and one fewer heavy search left, when a search already taken
    // turns out to need a thermal search after all.
    bool takeHeavy() {
        if (heavy_left_ <= 0) return false;
        --heavy_left_;
        return true;
    }
    // True, and one fewer left, when a pilot may make its first set-up now.
    bool takeStart() {
        if (starts_left_ <= 0) return false;
        --starts_left_;
        return true;
    }
    // Searches started since the last renewal.
    int taken() const { return taken_; }
    int perStep() const { return per_step_; }
    int startsPerStep() const { return starts_per_step_; }
    int heavyPerStep() const { return heavy_per_step_; }

    static constexpr int default_per_step = 2;
    static constexpr int default_starts_per_step = 4;
    static constexpr int default_heavy_per_step = 1;

private:
    int per_step_;
    int starts_per_step_;
    int heavy_per_step_;
    int left_ = 0;
    int starts_left_ = 0;
    int heavy_left_ = 0;
    int taken_ = 0;
};
