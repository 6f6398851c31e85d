/*
 * Edits a line of text around a cursor that counts bytes, and draws field, text and block cursor.
 * Keys change text_ and cursor_; drawing reads them back, and cursorBlock measures the text before
 * the cursor to place the block. Both members are public, so each path clamps the cursor before it
 * indexes the text with it. Return passes the line to textEnter and empties the field.
 */
#include "controls/VskLineEdit.h"

#include <GL/gl.h>

#include <algorithm>

#include "NyxContext.h"
#include "NyxDraw.h"
#include "widgets/VskStyle.h"

namespace {

// Backspace, Return and the keys from 1100 up lie outside the 32 to 255 that count as text, but
// delete (127) lies inside. The switch must therefore come before the range check, or delete would
// be inserted as a character.
constexpr int backspace_key = 8, return_key = 13, delete_key = 127;
constexpr int left_key = 1100, right_key = 1102, home_key = 1106, end_key = 1107;

float textWidth(NyxFont& font, std::string const& text) {
    float box[6];
    font.getBBox(text, box);
    return box[3] - box[0];
}

}  // namespace

VskLineEdit::VskLineEdit(VskWidget* parent, float x, float y, float w, float h) : VskWidget(parent, x, y, w, h) {
    // Halves the colour set by the base, alpha included, so the field is darker and more
    // transparent than a plain widget.
    bg_color_ = NyxColor4f(bg_color_.r * 0.5f, bg_color_.g * 0.5f, bg_color_.b * 0.5f, bg_color_.a * 0.5f);
}

// Null empties the field.
void VskLineEdit::setText(char const* text) {
    text_ = text ? text : "";
    cursor_ = static_cast<int>(text_.size());
}

bool VskLineEdit::keyPressEvent(float, float, int key) {
    int const len = static_cast<int>(text_.size());
    // std::string::erase and insert throw when the position is past the end, which could happen
    // after text_ was shortened from outside.
    cursor_ = std::clamp(cursor_, 0, len);
    switch (key) {
        case backspace_key:
            if (cursor_ > 0) text_.erase(static_cast<size_t>(--cursor_), 1);
            return true;
        case delete_key:
            if (cursor_ < len) text_.erase(static_cast<size_t>(cursor_), 1);
            return true;
        case return_key: {
            // A copy: textEnter may set a new text.
            std::string const line = text_;
            textEnter(line.c_str());
            // Runs after textEnter, so the field ends empty whatever textEnter did to it.
            cursor_ = 0;
            text_.clear();
            return true;
        }
        case left_key:
            if (cursor_ > 0) --cursor_;
            return true;
        case right_key:
            if (cursor_ < len) ++cursor_;
            return true;
        case home_key: cursor_ = 0; return true;
        case end_key: cursor_ = len; return true;
        default: break;
    }
    // False leaves the key to the owner, Escape (27) among them.
    if (key < 32 || key > 255) return false;
    text_.insert(static_cast<size_t>(cursor_), 1, static_cast<char>(key));
    ++cursor_;
    return true;
}

void VskLineEdit::textEnter(char const* text) {
    if (text_widget_.valid() && text && *text) text_widget_->addTextLine(text, VskTextItem::Left);
}

float VskLineEdit::textHeight() {
    NyxFont* font = VskStyle::getDefaultFont();
    return font ? font->ascender() + font->descender() : 0.0f;
}

VskLineEdit::Block VskLineEdit::cursorBlock() {
    float const s = textHeight();
    Block b;
    b.h = s + 2;
    // The global position is the widget's middle: at x 100, width 80 and margin 5 the text starts
    // at 100 - 40 + 10 = 70. redrawEvent starts the text with the same sum; change both together
    // or the cursor drifts off its character.
    b.x = getGlobalX() - 0.5f * width_ + 2 * margin_;
    b.y = getGlobalY() - 0.5f * b.h;
    // The width at the end of the text, where there is no character to measure.
    b.w = 8;
    if (text_.empty()) return b;
    cursor_ = std::clamp(cursor_, 0, static_cast<int>(text_.size()));
    NyxFont* font = VskStyle::getDefaultFont();
    if (!font) return b;
    size_t const at = static_cast<size_t>(cursor_);
    if (at > 0) b.x += textWidth(*font, text_.substr(0, at));
    if (at < text_.size()) b.w = textWidth(*font, text_.substr(at, 1));
    return b;
}

void VskLineEdit::drawCursor() {
    NyxContext* ctx = NyxContext::getCurrent();
    if (!ctx) return;
    // Must come before cursor_ is read below, as it clamps the cursor when there is text.
    Block const b = cursorBlock();
    ctx->disableTexture(GL_TEXTURE_2D, 0);
    applyFGColor();
    glBegin(GL_QUADS);
    glVertex2f(b.x + 1, b.y);
    glVertex2f(b.x + b.w + 1, b.y);
    glVertex2f(b.x + b.w + 1, b.y + b.h);
    glVertex2f(b.x + 1, b.y + b.h);
    glEnd();
    size_t const at = static_cast<size_t>(cursor_);
    // False at the end of the text and for an empty one, where the block stands alone.
    if (at < text_.size()) {
        // The character under the block in the field's colour.
        NyxColor4f const c(bg_color_.r * fade_, bg_color_.g * fade_, bg_color_.b * fade_, fade_);
        drawText(b.x, getGlobalY() - 0.5f * textHeight(), text_.substr(at, 1).c_str(), c);
    }
}

bool VskLineEdit::redrawEvent() {
    NyxContext* ctx = NyxContext::getCurrent();
    if (!ctx) return true;
    float const gx = getGlobalX(), gy = getGlobalY();
    ctx->enable(GL_LINE_SMOOTH);
    ctx->disableTexture(GL_TEXTURE_2D, 0);
    applyBGColor();
    // A margin of more than half the widget would make the box negative; the limit makes it empty.
    Nyx::drawRoundedBox(gx, gy, std::max(0.0f, width_ - 2 * margin_), std::max(0.0f, height_ - 2 * margin_), margin_, 255);
    // The font switches texturing on for its own draw.
    drawText(gx - 0.5f * width_ + 2 * margin_, gy - 0.5f * textHeight(), text_.c_str());
    // Last, because the block covers a character already drawn and then draws it again in the
    // other colour.
    drawCursor();
    return true;
}
