#pragma once
// Attitude indicator: the pitch card slides up and down the face with the
// clamped pitch, the roll card turns against the bank.

#include "base/VskInstrument.h"

class VskAttitudeIndicator : public VskInstrument {
public:
    explicit VskAttitudeIndicator(NyxScene* scene);

    // Needs "pitch transform" and "roll transform".
    bool initialize(char const* file, AmxPoint3f const& pos, double width, double height);
    void updateGfx(double dt, VskFlightView const& view) override;
    void mouseClick(int x, int y, int buttons, NyxNode* node) override;
    void mouseDrag(int /*x*/, int /*y*/, NyxNode* /*node*/) override {}

    NyxTransform* pitch_transform_ = nullptr;
    NyxTransform* roll_transform_ = nullptr;
    double min_pitch_ = -30.0;  // deg
    double max_pitch_ = 30.0;   // deg
    double pitch_scale_ = 0.3;  // face units per radian
};
