/*
 * Measures a text once, on construction, and draws it relative to its widget's corner, faded with
 * the widget. Whoever lays the items out sets x_ and y_; justify_ is only stored here.
 */
#include "controls/VskTextItem.h"

#include "NyxContext.h"
#include "widgets/VskWidget.h"

VskTextItem::VskTextItem(VskWidget* widget, std::string text, NyxFont* font, NyxColor4f const& color, Justify justify)
    : color_(color), font_(font), text_(std::move(text)), justify_(justify), widget_(widget) {
    if (!font || !font->isLoaded()) return;
    float box[6];
    // Entries 0 and 1 of the box are its left and lower edges, 3 and 4 the right and upper ones.
    font->getBBox(text_, box);
    width_ = box[3] - box[0];
    height_ = box[4] - box[1];
    font->getBBox("X", box);
    float const capital = static_cast<float>(static_cast<int>(box[4] - box[1]));
    // A text of low letters only is raised to a capital's height.
    if (capital > height_) height_ = capital;
}

float VskTextItem::originX() const { return widget_ ? widget_->getGlobalX() - 0.5f * widget_->width_ : 0.0f; }

float VskTextItem::originY() const { return widget_ ? widget_->getGlobalY() - 0.5f * widget_->height_ : 0.0f; }

float VskTextItem::fade() const { return widget_ ? widget_->getFade() : 1.0f; }

void VskTextItem::drawString(float x, float y, std::string const& text, NyxColor4f const& color) const {
    if (!font_.valid() || !font_->isLoaded()) return;
    if (NyxContext* ctx = NyxContext::getCurrent()) ctx->setColor(NyxColor4f(color.r, color.g, color.b, color.a * fade()));
    font_->output(x, y, text);
}

void VskTextItem::redraw() { drawString(originX() + x_, originY() + y_, text_, color_); }
