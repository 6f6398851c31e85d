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

class VskSearchBudget {
public:
    explicit VskSearchBudget(int per_step = default_per_step, int starts_per_step = default_starts_per_step)
        : per_step_(per_step), starts_per_step_(starts_per_step) {}

    // The allowance of a frame of the given physics steps; what the last
    // frame left unused lapses.
    void renew(int steps) {
        left_ = steps > 0 ? per_step_ * steps : 0;
        starts_left_ = steps > 0 ? starts_per_step_ * steps : 0;
        taken_ = 0;
    }
    // True, and one fewer left, when a search may start now.
    bool take() {
        if (left_ <= 0) return false;
        --left_;
        ++taken_;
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

    static constexpr int default_per_step = 2;
    static constexpr int default_starts_per_step = 4;

private:
    int per_step_;
    int starts_per_step_;
    int left_ = 0;
    int starts_left_ = 0;
    int taken_ = 0;
};
