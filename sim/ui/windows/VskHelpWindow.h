#pragma once
// The window that shows a help file: a titled window with a close button
// holding a scrolling text widget with 75-pixel tab columns.

#include "KbxRef.h"
#include "controls/VskTextWidget.h"
#include "widgets/VskWindow.h"

class VskHelpWindow : public VskWindow {
public:
    VskHelpWindow(float x, float y, float w, float h);

    // False when the file cannot be opened.
    bool loadFile(char const* path);

    KbxRef<VskTextWidget> text_widget_;
};
