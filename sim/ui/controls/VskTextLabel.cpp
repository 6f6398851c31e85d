/*
 * Sizes a label to its text and draws it centred, with an optional rounded frame. The size is
 * worked out in the constructor and whenever recalcWidthHeight is called, while redrawing reads
 * text_ afresh: after a text change without that call, the new text appears in a frame of the old
 * size.
 */
#include "controls/VskTextLabel.h"

#include <GL/gl.h>

#include <algorithm>

#include "NyxContext.h"
#include "NyxDraw.h"
#include "widgets/VskStyle.h"

VskTextLabel::VskTextLabel(VskWidget* parent, float x, float y, std::string text, bool framed)
    : VskTextLabel(parent, x, y, 0, 0, std::move(text), framed) {}

VskTextLabel::VskTextLabel(VskWidget* parent, float x, float y, float w, float h, std::string text, bool framed)
    : VskWidget(parent, x, y, w, h),
      framed_(framed),
      color_(VskStyle::getFGColor()),
      font_(VskStyle::getDefaultFont()),
      text_(std::move(text)) {
    recalcWidthHeight();
}

void VskTextLabel::recalcWidthHeight() {
    if (text_.empty() || !font_.valid() || !font_->isLoaded()) return;
    float box[6];
    font_->getBBox(text_, box);
    // A text 83.6 wide counts as 83, so with a margin of 5 the label becomes at least 93 wide.
    int const tw = static_cast<int>(box[3] - box[0]);
    int const th = static_cast<int>(box[4] - box[1]);
    width_ = std::max(width_, tw + 2 * margin_);
    height_ = std::max(height_, th + 2 * margin_);
}

bool VskTextLabel::redrawEvent() {
    NyxContext* ctx = NyxContext::getCurrent();
    if (ctx) {
        ctx->pushState();
        ctx->enable(GL_BLEND);
        ctx->disable(GL_DEPTH_TEST);
        float const gx = getGlobalX(), gy = getGlobalY();
        if (framed_) {
            applyFGColor();
            ctx->enable(GL_LINE_SMOOTH);
            ctx->disableTexture(GL_TEXTURE_2D, 0);
            // The corner radius margin_ comes on top of this size on each side, which adds up to
            // width_ and height_.
            Nyx::drawRoundedOutlineBox(gx, gy, std::max(0.0f, width_ - 2 * margin_),
                                       std::max(0.0f, height_ - 2 * margin_), margin_, 255);
        }
        if (!text_.empty() && font_.valid() && font_->isLoaded()) {
            applyColor(color_);
            ctx->enableTexture(GL_TEXTURE_2D, 0);
            float box[6], xbox[6];
            font_->getBBox(text_, box);
            // The height is centred by a capital X and not by the text itself, so labels with and
            // without descenders share one baseline.
            font_->getBBox("X", xbox);
            float const tw = static_cast<float>(static_cast<int>(box[3] - box[0]));
            float const hx = static_cast<float>(static_cast<int>(xbox[4] - xbox[1]));
            // Cut to whole pixels: gx 200 and tw 83 give 158.5, drawn at 158.
            font_->output(static_cast<float>(static_cast<int>(gx - 0.5f * tw)),
                          static_cast<float>(static_cast<int>(gy - 0.5f * hx)), text_);
        }
        ctx->popState();
    }
    VskWidget::redrawEvent();
    return false;
}
