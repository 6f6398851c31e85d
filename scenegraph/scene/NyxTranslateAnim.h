#pragma once
// An animation node that moves its children through key translations,
// interpolated linearly between the keys around the value.

#include <vector>

#include "AmxVector.h"
#include "NyxAnimationNode.h"

class NyxTranslateAnim : public NyxAnimationNode {
public:
    static constexpr std::uint32_t Type() { return 0x2830003; }

    explicit NyxTranslateAnim(NyxScene* scene);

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
    void addKeyFrame(double value, AmxVector3d const& p);
    void clearKeys();

    std::vector<double> const& getKeyValues() const { return values_; }
    std::vector<AmxVector3d> const& getKeys() const { return keys_; }

    double offset_[3] = {0, 0, 0};

private:
    std::vector<double> values_;
    std::vector<AmxVector3d> keys_;
    double value_ = -99999.0;
    double min_;
    double max_;
};
