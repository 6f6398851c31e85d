#pragma once
// PID controller, positional (eval) or incremental (advEval) form. One
// instance serves one form: accum_ is the integral term of the positional
// form and the previous output of the incremental one.

#include "control/VskFilter.h"

class VskPIDControl {
public:
    VskPIDControl();

    // Clears the state; tuning and the derivative filter's time constant stay.
    void reset();

    // Positional step: setpoint r, measurement y. The integral is kept only
    // while the output is inside [u_min_, u_max_] (anti-windup). A step dt of
    // 0 or below adds no derivative or integral change.
    double eval(double r, double y, double bias, double dt);

    // Incremental step on the error e. u_cur is the caller's current output;
    // an increment that would carry it past a limit is dropped whole. The
    // third argument is not used.
    double advEval(double e, double u_cur, double unused, double dt);

    // reset(), then start the incremental form at output u.
    void setPrevU(double u);
    // reset(), then start the incremental form at output u with the error e
    // already seen: an error present from the start is no step, so neither
    // the proportional nor the derivative term kicks on the first call.
    void startIncremental(double u, double e);

    double accum_;
    double last_bias_;
    double last_error_;
    double d_curr_;
    double d_prev_;
    VskFilter d_filter_;
    double kp_;
    double ti_;
    double td_;
    double u_max_;
    double u_min_;
    double b_weight_;
    double c_weight_;
    bool use_p_;
    bool use_i_;
    bool use_d_;
};
