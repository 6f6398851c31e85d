#pragma once
// A transform whose matrix is a function of one value: a control deflection,
// a gear position, a needle reading. The file stores the function; the
// matrix is rebuilt from the value on every change.

#include "NyxTransform.h"

class NyxAnimationNode : public NyxTransform {
public:
    static constexpr std::uint32_t Type() { return 0x830003; }

    explicit NyxAnimationNode(NyxScene* scene);

    // x = 0 gives the minimum, 1 the maximum (reversed when inverted); not
    // clamped.
    virtual void setNormValue(double x);
    virtual void setAbsValue(double v) = 0;
    virtual double getMinValue() const = 0;
    virtual double getMaxValue() const = 0;
    virtual double getCurrentValue() const = 0;

    bool inverted_ = false;
};
