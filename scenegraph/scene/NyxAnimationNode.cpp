/*
 * Maps a normalised value linearly onto the subclass's range: with limits -20 and 40, 0.25 gives
 * -5, or 25 when inverted.
 */
#include "NyxAnimationNode.h"

NyxAnimationNode::NyxAnimationNode(NyxScene* scene) : NyxTransform(scene) { type_ = Type(); }

void NyxAnimationNode::setNormValue(double x) {
    double const y = inverted_ ? 1 - x : x;
    double const lo = getMinValue();
    setAbsValue(lo + y * (getMaxValue() - lo));
}
