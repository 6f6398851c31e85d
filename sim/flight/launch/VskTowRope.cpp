/*
 * Couples two aircraft through an elastic rope: each physics step turns the distance between the
 * hooks into a filtered tension and loads both hooks with it, each in its own aircraft's body
 * axes. The last stretch and the filter's state carry over, so steps must follow in time order.
 * Drawing works from positions and the rope's length alone and leaves the forces untouched.
 */
#include "launch/VskTowRope.h"

#include <cmath>
#include <cstdio>

#include "VskAircraft.h"
#include "VskAircraftConfig.h"
#include "VskConstants.h"
#include "VskOptions.h"
#include "aero/VskAeroModel.h"
#include "engines/VskEngineModel.h"
#include "hooks/VskCableVisualHook.h"
#include "hooks/VskTowHook.h"
#include "launch/VskAerotow.h"
#include "launch/VskCableShape.h"

VskCableVisualHook::~VskCableVisualHook() = default;

// segments_ is declared before points_, so its default of 7 is already set here and eight points
// are made.
VskTowRope::VskTowRope() : points_(static_cast<size_t>(segments_) + 1) { force_filter_.tau_ = 0.06; }

VskTowRope::~VskTowRope() { delete visual_; }

void VskTowRope::setFromOptions(VskOptions const& o) {
    rest_length_ = o.tow_rope_length;
    rope_mass_ = o.tow_rope_weight;
    break_force_ = o.tow_rope_max_force;
    stiffness_ = o.tow_rope_spring_coeff;
    damping_ = o.tow_rope_damping_coeff;
    segments_ = o.tow_rope_segments > 0 ? o.tow_rope_segments : 1;
    force_filter_.tau_ = o.tow_rope_filter_time;
    points_.resize(static_cast<size_t>(segments_) + 1);
}

AmxPoint3d VskTowRope::hookPoint(VskAircraft const& aircraft) {
    return hookPointEcef(aircraft, aircraft.config_->tow_hook_pos_);
}

void VskTowRope::timeStep(double dt, VskAircraft& towplane, VskAircraft& glider) {
    if (!towplane.tow_hook_ || !glider.tow_hook_) {
        std::fprintf(stderr, "%s:%u: failed assertion `%s'\n", "VskTowRope", 157u,
                     "towplane.towHook() && glider.towHook()");
        return;
    }
    AmxPoint3d const pt = hookPoint(towplane);
    AmxPoint3d const pg = hookPoint(glider);
    AmxVector3d const span(pt.x - pg.x, pt.y - pg.y, pt.z - pg.z);
    AmxVector3d const d = glider.earth_to_body_.transform(span);
    double const len = d.length();
    // Hooks in the same place give no direction; the fallbacks then pull the glider along +x and
    // the tow plane along -x.
    AmxVector3d const ug = len > 0.0 ? d / len : AmxVector3d(1.0, 0.0, 0.0);
    AmxVector3d ut = towplane.earth_to_body_.transform(-span);
    double const lt = ut.length();
    ut = lt > 0.0 ? ut / lt : AmxVector3d(-1.0, 0.0, 0.0);

    double const stretch = len - rest_length_;
    double f = 0.0;
    if (stretch > 0.0) {
        // With the default coefficients, a stretch growing from 0.49 to 0.50 m in 0.01 s has a
        // rate of 1 m/s, so f = 4000 + 6000 = 10000 N.
        double const rate = (stretch - prev_stretch_) / dt;
        f = stretch * stiffness_;
        if (rate > 0.0) f += rate * damping_;
        prev_stretch_ = stretch;
    } else {
        // Slack forgets the old stretch, so the next pull measures its rate from zero.
        prev_stretch_ = 0.0;
    }
    // Runs on slack steps too, with f at zero, so the filter's state keeps up with time.
    double const fs = force_filter_.eval(f, dt);
    double const weight = 0.5 * rope_mass_ * Vsk::gravity_accel;
    double const tension = fs + weight;
    tension_ = tension;

    if (tension > break_force_) {
        AmxVector3d pull;
        if (towplane.aero_model_) pull += towplane.aero_model_->force_;
        if (towplane.engine_) pull += towplane.engine_->force_;
        AmxVector3d const in_glider = glider.earth_to_body_.transform(towplane.body_to_earth_.transform(pull));
        double const tp_f_rope = std::fmax(0.0, in_glider.dot(ug));
        std::fprintf(stderr, "*** LINE BREAK (F = %fN)***\n", tension);
        std::fprintf(stderr, " stretch   = %f\n f_s       = %f\n wt        = %f\n tp_f_rope = %f\n", stretch, fs, weight,
                     tp_f_rope);
        broken_ = true;
    }

    applyHookForce(glider, *glider.tow_hook_, ug * tension);
    glider.tow_hook_->rope_dir_ = ut;
    applyHookForce(towplane, *towplane.tow_hook_, ut * tension);
}

void VskTowRope::updateGfx(VskAircraft const& towplane, VskAircraft const& glider, AmxPoint3d const& origin) {
    if (!towplane.config_ || !glider.config_) return;
    AmxPoint3d const pt = hookPoint(towplane);
    AmxPoint3d const pg = hookPoint(glider);
    // Subtracting in double first keeps the detail: a float near 6.4 million m moves in steps of
    // half a metre.
    AmxPoint3d const a(pt.x - origin.x, pt.y - origin.y, pt.z - origin.z);
    AmxPoint3d const b(pg.x - origin.x, pg.y - origin.y, pg.z - origin.z);
    AmxVector3d up(pt.x, pt.y, pt.z);
    double const r = up.length();
    if (r > 0.0) up = up / r;
    // The extra 0.2 m gives a rope at its rest length a sag of 0.1 m; stretched by 0.2 m or more,
    // it is drawn straight.
    point_count_ = buildCableShape(a, b, rest_length_ + 0.2, up, segments_, points_);
    if (visual_) visual_->updateLine(points_, point_count_);
}

void VskAerotow::update(double dt, VskTowRope& rope, VskAircraft& towplane, VskAircraft& glider) {
    // The rope goes first, so the hook forces belong to this step when the holder runs.
    rope.timeStep(dt, towplane, glider);
    holder_.update(dt, glider);
}
