#pragma once
// An animation node that moves its children through key translations,
// interpolated linearly between the keys around the value.

#include "AmxVector.h"
#include "NyxKeyFrameAnim.h"

class NyxTranslateAnim : public NyxKeyFrameAnim<AmxVector3d> {
public:
    static constexpr std::uint32_t Type() { return 0x2830003; }

    explicit NyxTranslateAnim(NyxScene* scene);

    void accept(NyxNodeVisitor& visitor) override;
    void addKeyFrame(double value, AmxVector3d const& p) { addKey(value, p); }

protected:
    AmxTransform3d keyMatrix(NyxKeySegment const& s) const override;
    void keyValues(AmxVector3d const& p, double* out) const override;
    AmxVector3d keyFrom(double const* in) const override;
    int keySize() const override { return 3; }
    char const* what() const override { return "translation animation record damaged"; }
};
