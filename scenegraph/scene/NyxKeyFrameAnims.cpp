// The two key-frame animations: their values, matrices and records.

#include <cmath>
#include <limits>

#include "NyxKeyFrames.h"
#include "NyxNativeIO.h"
#include "NyxNodeVisitor.h"
#include "NyxObjectIO.h"
#include "NyxQuaternionAnim.h"
#include "NyxTranslateAnim.h"

namespace {

constexpr double lowest = -std::numeric_limits<double>::max();
constexpr double highest = std::numeric_limits<double>::max();

AmxQuaternion slerp(AmxQuaternion const& a, AmxQuaternion const& b, double t) {
    double d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    double sign = 1;
    if (d < 0) d = -d, sign = -1;
    double wa = 1 - t, wb = t;
    if (d < 0.9995) {
        double const theta = std::acos(d), s = std::sin(theta);
        wa = std::sin((1 - t) * theta) / s;
        wb = std::sin(t * theta) / s;
    }
    wb *= sign;
    return AmxQuaternion(wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w);
}

// The offset and value parts shared by both records.
void saveOffset(NyxObjectIO& stream, double const (&offset)[3], std::size_t keys) {
    for (double v : offset) stream.write(v);
    stream.write(static_cast<std::int32_t>(keys));
}

bool loadOffset(NyxNativeIO& io, double (&offset)[3], std::int32_t& keys, std::uint64_t key_size) {
    NyxObjectIO& stream = io.stream();
    for (double& v : offset)
        if (!stream.read(v) || !std::isfinite(v)) return false;
    if (!stream.read(keys)) return false;
    return keys <= 0 || stream.holds(static_cast<std::uint64_t>(keys), key_size);
}

bool loadInverted(NyxNativeIO& io, bool& inverted) {
    NyxObjectIO& stream = io.stream();
    if (!stream.hasInvertedFlag()) return true;
    std::uint8_t flag;
    if (!stream.read(flag)) return false;
    inverted = flag != 0;
    return true;
}

}  // namespace

NyxQuaternionAnim::NyxQuaternionAnim(NyxScene* scene) : NyxAnimationNode(scene), min_(highest), max_(lowest) {
    type_ = Type();
}

void NyxQuaternionAnim::accept(NyxNodeVisitor& visitor) { visitor.visitQuaternionAnim(*this); }

void NyxQuaternionAnim::addQuaternion(double value, AmxQuaternion const& q) {
    values_.push_back(value);
    keys_.push_back(q);
    min_ = std::min(min_, value);
    max_ = std::max(max_, value);
}

void NyxQuaternionAnim::clearKeys() {
    values_.clear();
    keys_.clear();
    min_ = highest;
    max_ = lowest;
}

void NyxQuaternionAnim::setAbsValue(double v) {
    if (v == value_) return;
    AmxTransform3d m;
    if (!keys_.empty()) {
        NyxKeySegment const s = nyxKeySegment(values_, v, min_, max_);
        AmxQuaternion q = s.first == s.second ? keys_[s.second] : slerp(keys_[s.first], keys_[s.second], s.t);
        // A zero key would turn the whole matrix into NaN.
        if (q.length() > 0 && std::isfinite(q.length()))
            m = q.normalize().getRotMatrix();
    }
    m.m_[12] = offset_[0], m.m_[13] = offset_[1], m.m_[14] = offset_[2];
    m.flags_ |= AmxTransform3d::TRANSLATION;
    matrix_ = AmxTransform3f(m);
    value_ = v;
    invalidateBSphere();
}

bool NyxQuaternionAnim::save(NyxObjectIO& stream) const {
    NyxNode::save(stream);
    saveOffset(stream, offset_, keys_.size());
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        AmxQuaternion const& q = keys_[i];
        for (double v : {values_[i], q.x, q.y, q.z, q.w}) stream.write(v);
    }
    if (stream.hasInvertedFlag()) stream.write(static_cast<std::uint8_t>(inverted_ ? 1 : 0));
    saveChildren(stream);
    return true;
}

bool NyxQuaternionAnim::load(NyxNativeIO& io) {
    if (!NyxNode::load(io)) return false;
    clearKeys();
    std::int32_t keys;
    if (!loadOffset(io, offset_, keys, 5 * sizeof(double))) return io.fail("quaternion animation record damaged");
    NyxObjectIO& stream = io.stream();
    for (std::int32_t i = 0; i < keys; ++i) {
        double value;
        AmxQuaternion q(0, 0, 0, 1);
        if (!stream.read(value) || !stream.read(q.x) || !stream.read(q.y) || !stream.read(q.z) || !stream.read(q.w))
            return io.fail("quaternion animation record cut short");
        if (!std::isfinite(value) || !q.isFinite()) return io.fail("animation key not a number");
        addQuaternion(value, q);
    }
    if (!loadInverted(io, inverted_)) return io.fail("quaternion animation record cut short");
    setNormValue(0);
    return loadChildren(io);
}

NyxTranslateAnim::NyxTranslateAnim(NyxScene* scene) : NyxAnimationNode(scene), min_(highest), max_(lowest) {
    type_ = Type();
}

void NyxTranslateAnim::accept(NyxNodeVisitor& visitor) { visitor.visitTranslateAnim(*this); }

void NyxTranslateAnim::addKeyFrame(double value, AmxVector3d const& p) {
    values_.push_back(value);
    keys_.push_back(p);
    min_ = std::min(min_, value);
    max_ = std::max(max_, value);
}

void NyxTranslateAnim::clearKeys() {
    values_.clear();
    keys_.clear();
    min_ = highest;
    max_ = lowest;
}

void NyxTranslateAnim::setAbsValue(double v) {
    if (v == value_) return;
    AmxVector3d p(0, 0, 0);
    if (!keys_.empty()) {
        NyxKeySegment const s = nyxKeySegment(values_, v, min_, max_);
        AmxVector3d const& a = keys_[s.first];
        AmxVector3d const& b = keys_[s.second];
        p = AmxVector3d(a.x + s.t * (b.x - a.x), a.y + s.t * (b.y - a.y), a.z + s.t * (b.z - a.z));
    }
    AmxTransform3d m;
    m.setTranslate(offset_[0] + p.x, offset_[1] + p.y, offset_[2] + p.z);
    matrix_ = AmxTransform3f(m);
    value_ = v;
    invalidateBSphere();
}

bool NyxTranslateAnim::save(NyxObjectIO& stream) const {
    NyxNode::save(stream);
    saveOffset(stream, offset_, keys_.size());
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        AmxVector3d const& p = keys_[i];
        for (double v : {values_[i], p.x, p.y, p.z}) stream.write(v);
    }
    if (stream.hasInvertedFlag()) stream.write(static_cast<std::uint8_t>(inverted_ ? 1 : 0));
    saveChildren(stream);
    return true;
}

bool NyxTranslateAnim::load(NyxNativeIO& io) {
    if (!NyxNode::load(io)) return false;
    clearKeys();
    std::int32_t keys;
    if (!loadOffset(io, offset_, keys, 4 * sizeof(double))) return io.fail("translation animation record damaged");
    NyxObjectIO& stream = io.stream();
    for (std::int32_t i = 0; i < keys; ++i) {
        double value;
        AmxVector3d p(0, 0, 0);
        if (!stream.read(value) || !stream.read(p.x) || !stream.read(p.y) || !stream.read(p.z))
            return io.fail("translation animation record cut short");
        if (!std::isfinite(value) || !std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            return io.fail("animation key not a number");
        addKeyFrame(value, p);
    }
    if (!loadInverted(io, inverted_)) return io.fail("translation animation record cut short");
    setNormValue(0);
    return loadChildren(io);
}
