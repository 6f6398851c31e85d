#pragma once
// An animation node that turns its children through key rotations,
// interpolated spherically between the keys around the value.

#include <vector>

#include "AmxQuaternion.h"
#include "NyxAnimationNode.h"

class NyxQuaternionAnim : public NyxAnimationNode {
public:
    static constexpr std::uint32_t Type() { return 0x1830003; }

    explicit NyxQuaternionAnim(NyxScene* scene);

    bool save(NyxObjectIO& stream) const override;
    void accept(NyxNodeVisitor& visitor) override;
    using NyxAnimationNode::load;
    bool load(NyxNativeIO& io) override;

    // Without keys the node stays at its offset.
    void setAbsValue(double v) override;
    double getMinValue() const override { return min_; }
    double getMaxValue() const override { return max_; }
    double getCurrentValue() const override { return value_; }

    // Keys go in ascending order of value.
    void addQuaternion(double value, AmxQuaternion const& q);
    void clearKeys();

    std::vector<double> const& getKeyValues() const { return values_; }
    std::vector<AmxQuaternion> const& getKeys() const { return keys_; }

    double offset_[3] = {0, 0, 0};

private:
    std::vector<double> values_;
    std::vector<AmxQuaternion> keys_;
    double value_ = -99999.0;
    double min_;
    double max_;
};
