#pragma once
// A capsule-shaped track with a knob dragged along it. The knob's place is a
// fraction 0..1 (slider_val_), read by owners as a value between min_val_
// and max_val_. A knob that fills the whole track has no travel: dragging
// it changes nothing and it sits in the middle.

#include "widgets/VskWidget.h"

class VskSlider : public VskWidget {
public:
    enum Orientation { Vertical = 0, Horizontal = 1 };

    VskSlider(VskWidget* parent, float x, float y, float w, float h, Orientation o);

    void setSliderVal(float v);
    // Through the value range, limited to its ends.
    void setVal(float v);
    void setSliderSize(float f);
    // The knob under the pointer, held within its travel.
    void setSliderPos(float x, float y);
    float getVal() const { return min_val_ + (max_val_ - min_val_) * slider_val_; }

    // Along the slider's axis: the ends of the knob's track and half the knob.
    struct Track {
        float s, e, k;
        float travel() const { return e - s - 2 * k; }
    };
    Track track() const;

    bool keyReleaseEvent(float x, float y, int key) override { return VskWidget::keyReleaseEvent(x, y, key); }
    bool mouseWheelEvent(int delta, float x, float y, int button) override {
        return VskWidget::mouseWheelEvent(delta, x, y, button);
    }
    bool mouseClickEvent(float x, float y, int button) override;
    bool mouseReleaseEvent(float x, float y, int button) override;
    bool mouseMoveEvent(float x, float y) override;
    // Only a drag that began on the slider moves the knob.
    bool mouseDragEvent(float x, float y) override;
    bool redrawEvent() override;

    float slider_size_ = 0.1f;
    float slider_pos_ = 0;
    float slider_val_ = 0.5f;
    float min_val_ = 0;
    float max_val_ = 1;
    float inset_ = 2;
    bool dragging_ = false;
    bool hover_ = false;
    Orientation orientation_;
};
