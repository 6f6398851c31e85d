// The two key-frame animations: their keys and the matrices they give.

#include <cmath>

#include "NyxNodeVisitor.h"
#include "NyxQuaternionAnim.h"
#include "NyxTranslateAnim.h"

namespace {

// Blends two rotations along the shorter arc. The result need not have unit length, so keyMatrix
// normalizes it.
AmxQuaternion slerp(AmxQuaternion const& a, AmxQuaternion const& b, double t) {
    double d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    double sign = 1;
    // q and -q are the same rotation; a negative dot product means that the negated b is nearer,
    // and sign carries the negation into its weight.
    if (d < 0) d = -d, sign = -1;
    double wa = 1 - t, wb = t;
    // Close to d = 1 the sine in the divisor nears zero, so the plain linear weights stay. For d =
    // 0.7071 and t = 0.5, theta is 45 degrees and both weights are 0.3827 / 0.7071 = 0.541.
    if (d < 0.9995) {
        double const theta = std::acos(d), s = std::sin(theta);
        wa = std::sin((1 - t) * theta) / s;
        wb = std::sin(t * theta) / s;
    }
    wb *= sign;
    return AmxQuaternion(wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w);
}

}  // namespace

NyxQuaternionAnim::NyxQuaternionAnim(NyxScene* scene) : NyxKeyFrameAnim(scene) { type_ = Type(); }

void NyxQuaternionAnim::accept(NyxNodeVisitor& visitor) { visitor.visitQuaternionAnim(*this); }

AmxTransform3d NyxQuaternionAnim::keyMatrix(NyxKeySegment const& s) const {
    auto const& keys = getKeys();
    AmxQuaternion q = s.first == s.second ? keys[s.second] : slerp(keys[s.first], keys[s.second], s.t);
    // A zero key would turn the whole matrix into NaN.
    double const length = q.length();
    // Written as a negated test so that a NaN length also ends in the identity matrix.
    if (!(length > 0) || !std::isfinite(length)) return AmxTransform3d();
    return q.normalize().getRotMatrix();
}

void NyxQuaternionAnim::keyValues(AmxQuaternion const& q, double* out) const {
    out[0] = q.x, out[1] = q.y, out[2] = q.z, out[3] = q.w;
}

AmxQuaternion NyxQuaternionAnim::keyFrom(double const* in) const {
    // Null asks for the starting key, here the rotation by nothing.
    return in ? AmxQuaternion(in[0], in[1], in[2], in[3]) : AmxQuaternion(0, 0, 0, 1);
}

NyxTranslateAnim::NyxTranslateAnim(NyxScene* scene) : NyxKeyFrameAnim(scene) { type_ = Type(); }

void NyxTranslateAnim::accept(NyxNodeVisitor& visitor) { visitor.visitTranslateAnim(*this); }

AmxTransform3d NyxTranslateAnim::keyMatrix(NyxKeySegment const& s) const {
    AmxVector3d const& a = getKeys()[s.first];
    AmxVector3d const& b = getKeys()[s.second];
    AmxTransform3d m;
    // From x = 2 to x = 6 with t = 0.25 this gives 3. When both indices are the same key, the
    // difference is zero and t has no effect.
    m.setTranslate(a.x + s.t * (b.x - a.x), a.y + s.t * (b.y - a.y), a.z + s.t * (b.z - a.z));
    return m;
}

void NyxTranslateAnim::keyValues(AmxVector3d const& p, double* out) const { out[0] = p.x, out[1] = p.y, out[2] = p.z; }

AmxVector3d NyxTranslateAnim::keyFrom(double const* in) const {
    return in ? AmxVector3d(in[0], in[1], in[2]) : AmxVector3d(0, 0, 0);
}
