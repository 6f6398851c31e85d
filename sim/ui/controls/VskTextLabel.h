#pragma once
// A static piece of text, optionally framed, centred on the widget. It
// grows to its text plus the margin on each side and never shrinks.

#include <string>

#include "KbxRef.h"
#include "NyxFont.h"
#include "widgets/VskWidget.h"

class VskTextLabel : public VskWidget {
public:
    // Starts at 0 x 0 and grows to the text.
    VskTextLabel(VskWidget* parent, float x, float y, std::string text, bool framed);
    VskTextLabel(VskWidget* parent, float x, float y, float w, float h, std::string text, bool framed);

    // After text_ changed. Without a loaded font the size stays.
    void recalcWidthHeight();
    bool redrawEvent() override;

    bool framed_;
    float margin_ = 5;
    NyxColor4f color_;
    KbxRef<NyxFont> font_;
    std::string text_;
};
