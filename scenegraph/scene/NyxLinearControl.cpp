/*
 * Turns one number into a node matrix, a shift along an axis or a turn about an axis through a
 * pivot. Callers and load() go through setAbsValue, which rebuilds the matrix and marks the
 * bounding sphere stale. The record in a file holds the parameters but not the current value.
 */
#include "NyxLinearControl.h"

#include <cmath>

#include "NyxNativeIO.h"
#include "NyxNodeVisitor.h"
#include "NyxObjectIO.h"

NyxLinearControl::NyxLinearControl(NyxScene* scene, int motion) : NyxAnimationNode(scene), motion_(motion) {
    type_ = Type();
    name_ = "(LinearControl)";
}

void NyxLinearControl::accept(NyxNodeVisitor& visitor) { visitor.visitLinearControl(*this); }

void NyxLinearControl::setAbsValue(double v) {
    // Only a changed value rebuilds the matrix, so the motion, pivot and axis have to be set
    // before the value.
    if (v == value_) return;
    value_ = v;
    float const x = axis_[0], y = axis_[1], z = axis_[2];
    AmxTransform3f r;
    if (motion_ == ROTATION) {
        auto const c = static_cast<float>(std::cos(v)), s = static_cast<float>(std::sin(v)), t = 1 - c;
        float* m = r.m_;
        // Column-major axis-angle matrix. With axis (0, 0, 1) and v = pi/2, c = 0 and s = 1 give
        // m[1] = 1 and m[4] = -1, so x turns into y.
        m[0] = x * x + (1 - x * x) * c, m[4] = x * y * t - z * s, m[8] = x * z * t + y * s;
        m[1] = x * y * t + z * s, m[5] = y * y + (1 - y * y) * c, m[9] = y * z * t - x * s;
        m[2] = x * z * t - y * s, m[6] = y * z * t + x * s, m[10] = z * z + (1 - z * z) * c;
        r.flags_ = AmxTransform3f::ROTATION;
    } else if (motion_ == TRANSLATION) {
        float const d = static_cast<float>(v);
        r.setTranslate(d * x, d * y, d * z);
    }
    AmxTransform3f to, from;
    to.setTranslate(pivot_[0], pivot_[1], pivot_[2]);
    from.setTranslate(-pivot_[0], -pivot_[1], -pivot_[2]);
    // Applied right to left: pivot to the origin, motion, pivot back. For a translation the two
    // shifts cancel.
    matrix_ = to * r * from;
    invalidateBSphere();
}

bool NyxLinearControl::save(NyxObjectIO& stream) const {
    NyxNode::save(stream);
    stream.write(static_cast<std::int32_t>(motion_));
    stream.write(min_);
    stream.write(max_);
    std::uint32_t const pad = 0;
    // Each component is followed by four zero bytes, which load() reads and drops.
    for (float const* v : {pivot_, axis_})
        for (int i = 0; i < 3; ++i) stream.write(v[i]), stream.write(pad);
    saveChildren(stream);
    return true;
}

bool NyxLinearControl::load(NyxNativeIO& io) {
    if (!NyxNode::load(io)) return false;
    NyxObjectIO& stream = io.stream();
    std::int32_t motion;
    bool ok = stream.read(motion) && stream.read(min_) && stream.read(max_);
    std::uint32_t pad;
    for (float* v : {pivot_, axis_})
        for (int i = 0; i < 3; ++i) ok = ok && stream.read(v[i]) && stream.read(pad);
    if (!ok) return io.fail("linear control record cut short");
    bool finite = std::isfinite(min_) && std::isfinite(max_);
    for (float const* v : {pivot_, axis_})
        for (int i = 0; i < 3; ++i) finite = finite && std::isfinite(v[i]);
    if (!finite) return io.fail("linear control parameter not a number");
    motion_ = motion;
    setNormValue(0);
    return loadChildren(io);
}
