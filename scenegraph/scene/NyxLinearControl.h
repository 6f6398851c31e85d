#pragma once
// An animation node that moves along an axis or turns about an axis through
// a pivot by its value (length or radians).

#include "NyxAnimationNode.h"

class NyxLinearControl : public NyxAnimationNode {
public:
    static constexpr std::uint32_t Type() { return 0x870003; }
    // The code files of the older format store.
    static constexpr std::uint32_t OldType() { return 0x70003; }
    enum Motion { TRANSLATION = 0, ROTATION = 1 };

    NyxLinearControl(NyxScene* scene, int motion);

    bool save(NyxObjectIO& stream) const override;
    void accept(NyxNodeVisitor& visitor) override;
    using NyxAnimationNode::load;
    bool load(NyxNativeIO& io) override;

    void setAbsValue(double v) override;
    double getMinValue() const override { return min_; }
    double getMaxValue() const override { return max_; }
    double getCurrentValue() const override { return value_; }

    // Any other kind gives the identity.
    int motion_;
    float pivot_[3] = {0, 0, 0};
    // Taken as a unit vector.
    float axis_[3] = {0, 0, 0};
    double min_ = 0;
    double max_ = 0;

private:
    // The sentinel makes the first setAbsValue build the matrix.
    double value_ = -999999.0;
};
