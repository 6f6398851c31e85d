#pragma once
// Altimeter: three needles for hundreds, thousands and ten thousands of
// metres (feet in imperial units) above the reference elevation. Dragging
// sideways moves the pressure setting: one pixel to the right lowers the
// reading by 5 m.

#include "base/VskInstrument.h"

class VskAltimeter : public VskInstrument {
public:
    explicit VskAltimeter(NyxScene* scene);

    // Needs "hundred needle" and "thousand needle"; "ten thousand needle"
    // is optional.
    bool initialize(char const* file, AmxPoint3f const& pos, double width, double height);
    void updateGfx(double dt, VskFlightView const& view) override;
    void mouseClick(int x, int y, int buttons, NyxNode* node) override;
    void mouseDrag(int x, int y, NyxNode* node) override;

    // The whole units shown for an altitude above the reference (m), held
    // to +-max_height; 0 for no number.
    static int indicated(double height, int units);
    static constexpr double max_height = 1.0e7;  // m

    double pressure_offset_ = 0.0;  // m
    NyxTransform* hundred_needle_ = nullptr;
    NyxTransform* thousand_needle_ = nullptr;
    NyxTransform* ten_thousand_needle_ = nullptr;
    int last_mouse_x_ = 0;
};
