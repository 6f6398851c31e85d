#include "windows/VskHelpWindow.h"

namespace {

// A help file is read whole: its first lines are the ones to see.
constexpr int help_rows = 10000;

}  // namespace

VskHelpWindow::VskHelpWindow(float x, float y, float w, float h) : VskWindow(x, y, w, h, "Ventara Help", TITLE | CLOSE_BUTTON) {
    text_widget_ = new VskTextWidget(this, w / 2, h / 2 - 12, w, h - 24, VskTextWidget::ScrollBar);
    text_widget_->tab_width_ = 75;
    text_widget_->max_lines_ = help_rows;
}

bool VskHelpWindow::loadFile(char const* path) { return text_widget_->loadTextFile(path); }
