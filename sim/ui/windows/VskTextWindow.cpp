/*
 * Places text items inside a window and draws them over it. Adding a line may widen the window,
 * then sets the item's x from its justification and restacks all items for their y.
 */
#include "windows/VskTextWindow.h"

#include <GL/gl.h>

#include "NyxContext.h"
#include "widgets/VskStyle.h"

VskTextWindow::VskTextWindow(float x, float y, float w, float h, char const* title, int style)
    : VskWindow(x, y, w, h, title, style) {}

void VskTextWindow::addTextLine(char const* text, NyxFont* font, NyxColor4f const& color, VskTextItem::Justify justify) {
    if (!text) return;
    KbxRef<VskTextItem> item = new VskTextItem(this, text, font, color, justify);
    // Done before x_ is set, since right and centred lines are placed from the final width.
    if (2 * margin_ + item->width_ > width_) width_ = 2 * margin_ + item->width_;
    switch (justify) {
        case VskTextItem::Right: item->x_ = width_ - item->width_ - margin_; break;
        case VskTextItem::Center: item->x_ = width_ / 2 - item->width_ / 2; break;
        default: item->x_ = margin_; break;
    }
    items_.push_back(item);
    recalcLines();
}

void VskTextWindow::addTextLine(char const* text, VskTextItem::Justify justify) {
    NyxFont* font = VskStyle::getDefaultFont();
    if (!font) return;
    addTextLine(text, font, fg_color_, justify);
}

// Works down from the top edge: height 200, title 12 and spacing 5 start at 173, so 14-pixel lines
// get y 159 and 140.
void VskTextWindow::recalcLines() {
    float y = height_;
    if (style_ & TITLE) y -= title_height_ + 3 * line_spacing_;
    bool first = true;
    for (auto const& item : items_) {
        if (!first) y -= line_spacing_;
        first = false;
        y -= item->height_;
        item->y_ = y;
    }
}

bool VskTextWindow::redrawEvent() {
    // A hidden window, or one whose fade-out just ended, draws no lines either.
    if (!VskWindow::redrawEvent()) return false;
    NyxContext* ctx = NyxContext::getCurrent();
    if (!ctx) return true;
    ctx->enableTexture(GL_TEXTURE_2D, 0);
    ctx->enable(GL_LINE_SMOOTH);
    for (auto const& item : items_) item->redraw();
    return true;
}
