#pragma once
// The retractable engine's choreography, shared by the electric engine and
// its visual twin: two bay doors, a pylon that rises in 11 s and folds in
// 22 s, driven by the throttle against a threshold with a hysteresis of
// +-0.05, and the parking of the propeller before it folds.

class VskEngineModel;

class VskEnginePylon {
public:
    enum class Phase {
        Moving,    // stowed, doors or pylon moving: the engine does nothing else
        Running,   // pylon up, throttle above the threshold
        SpinDown,  // pylon up, throttle below: slow the propeller and park it
    };

    // Wraps the blade angle, applies the end limits and moves doors and
    // pylon; tells the engine what to do with the extended pylon.
    Phase step(double dt, double throttle, VskEngineModel& engine);
    // While running the doors close behind the raised pylon.
    void closeDoorsWhileRunning(double dt);
    // The spin-down after the engine's own slowing of a forward-turning
    // propeller: turns it backwards into its parking angle. True when the
    // propeller has just been parked and the pylon starts to fold.
    bool park(double dt, bool slowed, VskEngineModel& engine);
    // Copies the positions to the engine's observable members.
    void publish(VskEngineModel& engine) const;

    // Moves both doors toward shut, stopping at 0.
    void closeDoors(double dt);
    static void setState(VskEngineModel& engine, bool stowed, bool extending, bool extended, bool retracting);

    double extension_ = 0.0;  // 0 in .. 1 out
    double door_a_ = 0.0;     // 0 closed .. 1 open
    double door_b_ = 0.0;
    double pot_extend_ = 0.1;  // throttle threshold
};
