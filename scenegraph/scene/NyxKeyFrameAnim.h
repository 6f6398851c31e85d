#pragma once
// What the key-frame animations share: keys of one type in ascending order
// of value, the value range, the offset and the record layout. A kind says
// how a key is stored and what matrix the keys around a value give.

#include <cmath>
#include <limits>
#include <vector>

#include "NyxAnimationNode.h"
#include "NyxKeyFrames.h"
#include "NyxNativeIO.h"
#include "NyxObjectIO.h"

template <class Key>
class NyxKeyFrameAnim : public NyxAnimationNode {
public:
    explicit NyxKeyFrameAnim(NyxScene* scene) : NyxAnimationNode(scene) {}

    using NyxAnimationNode::load;
    bool load(NyxNativeIO& io) override;
    bool save(NyxObjectIO& stream) const override;

    // Without keys the node stays at its offset.
    void setAbsValue(double v) override;
    double getMinValue() const override { return min_; }
    double getMaxValue() const override { return max_; }
    double getCurrentValue() const override { return value_; }

    void clearKeys();
    std::vector<double> const& getKeyValues() const { return values_; }
    std::vector<Key> const& getKeys() const { return keys_; }

    double offset_[3] = {0, 0, 0};

protected:
    // Keys go in ascending order of value.
    void addKey(double value, Key const& key);
    // The matrix without the offset for the keys around a value.
    virtual AmxTransform3d keyMatrix(NyxKeySegment const& s) const = 0;
    // The key's doubles as the record stores them; a key starts as
    // Key(0, 0, 0, 1) or Key(0, 0, 0) before they are read.
    virtual void keyValues(Key const& key, double* out) const = 0;
    virtual Key keyFrom(double const* in) const = 0;
    virtual int keySize() const = 0;
    virtual char const* what() const = 0;

private:
    std::vector<double> values_;
    std::vector<Key> keys_;
    double value_ = -99999.0;
    double min_ = std::numeric_limits<double>::max();
    double max_ = -std::numeric_limits<double>::max();
};

template <class Key>
void NyxKeyFrameAnim<Key>::addKey(double value, Key const& key) {
    values_.push_back(value);
    keys_.push_back(key);
    min_ = std::min(min_, value);
    max_ = std::max(max_, value);
}

template <class Key>
void NyxKeyFrameAnim<Key>::clearKeys() {
    values_.clear();
    keys_.clear();
    min_ = std::numeric_limits<double>::max();
    max_ = -std::numeric_limits<double>::max();
}

template <class Key>
void NyxKeyFrameAnim<Key>::setAbsValue(double v) {
    if (v == value_) return;
    AmxTransform3d m;
    if (!keys_.empty()) m = keyMatrix(nyxKeySegment(values_, v, min_, max_));
    m.m_[12] += offset_[0], m.m_[13] += offset_[1], m.m_[14] += offset_[2];
    m.flags_ |= AmxTransform3d::TRANSLATION;
    matrix_ = AmxTransform3f(m);
    value_ = v;
    invalidateBSphere();
}

template <class Key>
bool NyxKeyFrameAnim<Key>::save(NyxObjectIO& stream) const {
    NyxNode::save(stream);
    for (double v : offset_) stream.write(v);
    stream.write(static_cast<std::int32_t>(keys_.size()));
    double key[4];
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        stream.write(values_[i]);
        keyValues(keys_[i], key);
        for (int k = 0; k < keySize(); ++k) stream.write(key[k]);
    }
    if (stream.hasInvertedFlag()) stream.write(static_cast<std::uint8_t>(inverted_ ? 1 : 0));
    saveChildren(stream);
    return true;
}

template <class Key>
bool NyxKeyFrameAnim<Key>::load(NyxNativeIO& io) {
    if (!NyxNode::load(io)) return false;
    clearKeys();
    NyxObjectIO& stream = io.stream();
    std::int32_t count;
    for (double& v : offset_)
        if (!stream.read(v) || !std::isfinite(v)) return io.fail(what());
    if (!stream.read(count)) return io.fail(what());
    int const size = keySize();
    if (count > 0 && !stream.holds(static_cast<std::uint64_t>(count), 8u * (1 + size))) return io.fail(what());
    for (std::int32_t i = 0; i < count; ++i) {
        double value, key[4];
        keyValues(keyFrom(nullptr), key);
        if (!stream.read(value) || !std::isfinite(value)) return io.fail(what());
        for (int k = 0; k < size; ++k)
            if (!stream.read(key[k]) || !std::isfinite(key[k])) return io.fail(what());
        addKey(value, keyFrom(key));
    }
    if (stream.hasInvertedFlag()) {
        std::uint8_t flag;
        if (!stream.read(flag)) return io.fail(what());
        inverted_ = flag != 0;
    }
    setNormValue(0);
    return loadChildren(io);
}
