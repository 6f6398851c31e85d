#pragma once
// A one-line text entry: it takes the keys its owner routes to it, edits
// its text around a block cursor and hands the line to textEnter on Return.
// Escape, control characters and special keys are refused, so a window
// holding one still closes on Escape.

#include <string>

#include "KbxRef.h"
#include "controls/VskTextWidget.h"
#include "widgets/VskWidget.h"

class VskLineEdit : public VskWidget {
public:
    VskLineEdit(VskWidget* parent, float x, float y, float w, float h);

    // Cursor after the last character.
    void setText(char const* text);
    // Ignores focus and visibility: it edits whatever its owner passes.
    bool keyPressEvent(float x, float y, int key) override;
    bool redrawEvent() override;
    // The base echoes a non-empty line into text_widget_ when there is one.
    virtual void textEnter(char const* text);

    // The cursor block in screen pixels: left, bottom, width, height.
    struct Block {
        float x, y, w, h;
    };
    Block cursorBlock();
    void drawCursor();

    std::string text_;
    int cursor_ = 0;
    float margin_ = 5;
    KbxRef<VskTextWidget> text_widget_;

private:
    // Ascender plus descender of the default font: about the capitals'
    // height; 0 without a font.
    static float textHeight();
};
