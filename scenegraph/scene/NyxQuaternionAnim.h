#pragma once
// An animation node that turns its children through key rotations,
// interpolated spherically between the keys around the value.

#include "AmxQuaternion.h"
#include "NyxKeyFrameAnim.h"

class NyxQuaternionAnim : public NyxKeyFrameAnim<AmxQuaternion> {
public:
    static constexpr std::uint32_t Type() { return 0x1830003; }

    explicit NyxQuaternionAnim(NyxScene* scene);

    void accept(NyxNodeVisitor& visitor) override;
    void addQuaternion(double value, AmxQuaternion const& q) { addKey(value, q); }

protected:
    AmxTransform3d keyMatrix(NyxKeySegment const& s) const override;
    void keyValues(AmxQuaternion const& q, double* out) const override;
    AmxQuaternion keyFrom(double const* in) const override;
    int keySize() const override { return 4; }
    char const* what() const override { return "quaternion animation record damaged"; }
};
