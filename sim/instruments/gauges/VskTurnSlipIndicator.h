#pragma once
// Turn and slip indicator: the needle shows the viewed aircraft's rate of
// turn (full deflection at a full circle in turn_seconds), the ball the
// side force against the total force; each through its own lag.

#include "base/VskInstrument.h"
#include "control/VskFilter.h"

class NyxAnimationNode;

class VskTurnSlipIndicator : public VskInstrument {
public:
    explicit VskTurnSlipIndicator(NyxScene* scene);

    // Needs the animation nodes "needle control" and "ball control".
    bool initialize(char const* file, AmxPoint3f const& pos, double width, double height, double turn_seconds,
                    double ball_scale);
    void updateGfx(double dt, VskFlightView const& view) override;

    NyxAnimationNode* ball_ = nullptr;
    NyxAnimationNode* needle_ = nullptr;
    double turn_seconds_ = 60.0;
    double ball_scale_ = 2.0;
    VskFilter turn_filter_;
    VskFilter ball_filter_;
    // The fractions last given to the needle and the ball.
    double needle_value_ = 0.5;
    double ball_value_ = 0.5;
};
