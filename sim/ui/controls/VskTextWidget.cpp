/*
 * Turns text into wrapped, tabbed rows and draws the part in view. addTextLine cuts the text into
 * items, addTextItem sets an item's x_ and puts it at the front of the list, and recalcLines then
 * stacks the items upwards from the bottom edge and gives the slider the number of pixels that do
 * not fit. Drawing shifts the rows down by the slider's value, so 0 shows the newest rows and the
 * maximum the oldest.
 */
#include "controls/VskTextWidget.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "NyxContext.h"
#include "NyxDraw.h"
#include "widgets/VskStyle.h"

namespace {

constexpr float scroll_bar_room = 24;  // kept free on the right, bar or not
constexpr float wheel_step = 18;

// Pieces between separators; adjacent separators give empty pieces.
std::vector<std::string> split(std::string const& text, char sep) {
    // A text without the separator, even an empty one, gives one piece, so an empty line still
    // becomes a row.
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t const at = text.find(sep, start);
        if (at == std::string::npos) {
            out.push_back(text.substr(start));
            return out;
        }
        out.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

}  // namespace

VskTextWidget::VskTextWidget(VskWidget* parent, float x, float y, float w, float h, int flags)
    : VskWidget(parent, x, y, w, h), flags_(flags) {
    // Without this flag slider_ stays empty, which the other methods test for. Range 0..0 and size
    // 1 mean that there is nothing to scroll yet.
    if (flags_ & ScrollBar) {
        slider_ = new VskSlider(this, w - 8, h / 2 - 12, 10, h - 24, VskSlider::Vertical);
        slider_->min_val_ = 0;
        slider_->max_val_ = 0;
        slider_->setSliderVal(0);
        slider_->setSliderSize(1);
    }
}

void VskTextWidget::addTextItem(VskTextItem* item) {
    KbxRef<VskTextItem> ref(item);
    if ((flags_ & FitWidth) && 2 * margin_ + item->width_ > width_) width_ = 2 * margin_ + item->width_;
    switch (item->justify_) {
        case VskTextItem::Right: item->x_ = width_ - item->width_ - margin_; break;
        case VskTextItem::Center: item->x_ = width_ / 2 - item->width_ / 2; break;
        default: item->x_ = static_cast<float>(item->column_ * tab_width_) + margin_; break;
    }
    items_.push_front(ref);
    recalcLines();
}

// Tab field i starts at column i, and its words are added while they fit in room. With width 300
// and margin 5, room is 300 - 10 - 24 = 266, so a field in column 2 (at 100) has 166 pixels left.
// A word that does not fit sends the line so far out as an item, and the rest goes on in a new row
// at column 0.
void VskTextWidget::addTextLine(char const* text, NyxFont* font, NyxColor4f const& color, VskTextItem::Justify justify) {
    if (!text) return;
    if (flags_ & FitWidth) {
        addTextItem(new VskTextItem(this, text, font, color, justify));
        return;
    }
    bool const measured = font && font->isLoaded();
    float const room = width_ - 2 * margin_ - scroll_bar_room;
    auto emit = [&](std::string const& line, int column) {
        VskTextItem* item = new VskTextItem(this, line, font, color, justify);
        item->column_ = column;
        addTextItem(item);
    };
    std::vector<std::string> const fields = split(text, '\t');
    for (size_t i = 0; i < fields.size(); ++i) {
        std::string line;
        int column = static_cast<int>(i);
        for (std::string const& word : split(fields[i], ' ')) {
            std::string const candidate = line + word + " ";
            float w = 0;
            if (measured) {
                float box[6];
                font->getBBox(candidate, box);
                w = box[3] - box[0];
            }
            if (static_cast<float>(column * tab_width_) + w > room) {
                emit(line, column);
                line.clear();
                column = 0;
            }
            line += word + " ";
        }
        emit(line, column);
    }
}

void VskTextWidget::addTextLine(char const* text, VskTextItem::Justify justify) {
    NyxFont* font = VskStyle::getDefaultFont();
    if (!font) return;
    addTextLine(text, font, fg_color_, justify);
}

// The list runs newest first, so a row's later columns come before its column 0 item. They take
// the current y without advancing it; the column 0 item takes the same y and closes the row.
void VskTextWidget::recalcLines() {
    float y = 4 + margin_;
    int rows = 0;
    for (auto it = items_.begin(); it != items_.end(); ++it) {
        (*it)->y_ = y;
        if ((*it)->column_ > 0) continue;
        ++rows;
        y += (*it)->height_ + line_spacing_;
        if (rows > max_lines_) {
            items_.erase(it, items_.end());
            break;
        }
    }
    if (!slider_.valid()) return;
    float const overflow = y - (height_ - margin_);
    if (overflow <= 0) {
        slider_->setSliderSize(1);
        return;
    }
    // An overflow of 180 pixels is 10 wheel steps, so the knob covers 1 - 10 / 50 = 0.8 of the
    // track; from 810 pixels on it stays at 0.1.
    slider_->setSliderSize(std::max(0.1f, 1 - overflow / wheel_step / 50));
    slider_->min_val_ = 0;
    slider_->max_val_ = overflow;
    slider_->setSliderVal(0);
}

bool VskTextWidget::loadTextFile(char const* path) {
    if (!path) return false;
    // A directory opens as a stream and reads as empty.
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        addTextLine(line.c_str(), VskTextItem::Left);
    }
    // Each added line may have scrolled back to the newest, so this has to follow the loop.
    // Fraction 1 shows the oldest row kept.
    if (slider_.valid()) slider_->setSliderVal(1);
    return true;
}

float VskTextWidget::scrollOffset() const { return slider_.valid() ? slider_->getVal() : 0.0f; }

bool VskTextWidget::mouseWheelEvent(int delta, float x, float y, int) {
    mouse_x_ = x;
    mouse_y_ = y;
    if (!slider_.valid() || slider_->slider_size_ == 1) return false;
    // setVal limits the result: 10 pixels less a step of 18 ends at 0.
    slider_->setVal(slider_->getVal() + (delta > 0 ? wheel_step : -wheel_step));
    return true;
}

bool VskTextWidget::redrawEvent() {
    NyxContext* ctx = NyxContext::getCurrent();
    if (!ctx) return true;
    float const gx = getGlobalX(), gy = getGlobalY();
    applyColor(NyxColor4f(bg_color_.r * 0.5f, bg_color_.g * 0.5f, bg_color_.b * 0.5f, bg_color_.a * 0.5f));
    ctx->disableTexture(GL_TEXTURE_2D, 0);
    float const iw = std::max(0.0f, width_ - 2 * margin_), ih = std::max(0.0f, height_ - 2 * margin_);
    float offset = 0;
    GLint box[4];
    if (slider_.valid()) {
        // Shifted left by half of scroll_bar_room and narrower by all of it, so the left edge
        // stays where it is without a bar.
        Nyx::drawRoundedBox(gx - 12, gy, iw - scroll_bar_room, ih, margin_, 255);
        slider_->redrawEvent();
        box[0] = static_cast<GLint>(gx - iw / 2);
        box[1] = static_cast<GLint>(gy - ih / 2);
        box[2] = static_cast<GLint>(iw - scroll_bar_room);
        box[3] = static_cast<GLint>(ih);
        // Scrolled by whole pixels: the text stays on the pixel grid, drawn
        // sharp and from the fonts' string pictures.
        offset = std::round(slider_->getVal());
    } else {
        Nyx::drawRoundedBox(gx, gy, iw, ih, margin_, 255);
        box[0] = static_cast<GLint>(gx - iw / 2);
        box[1] = static_cast<GLint>(gy - ih / 2);
        box[2] = static_cast<GLint>(iw);
        box[3] = static_cast<GLint>(ih);
    }
    // The scissor box is in window pixels and ignores the matrix: the translation below moves the
    // rows but not the opening they show through. A negative size would be a GL error.
    glScissor(box[0], box[1], std::max(0, box[2]), std::max(0, box[3]));
    ctx->enable(GL_LINE_SMOOTH);
    ctx->enable(GL_SCISSOR_TEST);
    glPushMatrix();
    glTranslatef(0, -offset, 0);
    // Rows wholly outside the scissor box are not sent at all: a full
    // history is mostly out of view.
    float const oy = gy - height_ / 2 - offset;
    float const bottom = static_cast<float>(box[1]), top = static_cast<float>(box[1] + box[3]);
    for (auto const& item : items_) {
        // oy includes the offset because the translation is not part of y_. y is a baseline, so a
        // full height is allowed both above and below it.
        float const y = oy + item->y_;
        if (y + item->height_ < bottom || y - item->height_ > top) continue;
        item->redraw();
    }
    glPopMatrix();
    ctx->disable(GL_SCISSOR_TEST);
    return true;
}
