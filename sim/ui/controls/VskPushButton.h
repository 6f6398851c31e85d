#pragma once
// A rounded, outlined button with a centred label (or a symbol a subclass
// draws). A press over it calls clicked(); a release over it calls
// released(), whatever was pressed, and flips state_ when it is a toggle.

#include <string>

#include "widgets/VskWidget.h"

class VskPushButton : public VskWidget {
public:
    VskPushButton(VskWidget* parent, float x, float y, float w, float h, char const* label, bool toggle);

    // Grows the button to hold the label plus the margins; never shrinks.
    void setLabel(char const* text);

    virtual void clicked(float x, float y, int button);
    virtual void released(float x, float y, int button);
    // With the frame's colour current, before the label.
    virtual void drawSymbol() {}

    bool mouseClickEvent(float x, float y, int button) override;
    bool mouseReleaseEvent(float x, float y, int button) override;
    bool mouseMoveEvent(float x, float y) override;
    bool redrawEvent() override;

    bool state_ = false;
    bool toggle_;
    bool hover_ = false;
    std::string label_;
    float margin_ = 5;
};
