/*
 * Lays out, draws and works a paged grid of entries inside a window. addItem() measures each entry
 * and resizes the window; cellWidth(), rowPitch() and gridTop() then give the geometry that both
 * hit testing and drawing use, so the two must change together. Keys and the pointer move
 * current_, the highlighted index over all pages. Return or a release on an entry goes through
 * choose(), which runs the entry and hides the menu. Coordinates have y growing upwards, and the
 * window's position is its centre.
 */
#include "menus/VskPopupMenu.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>

#include "NyxContext.h"
#include "NyxDraw.h"
#include "widgets/VskStyle.h"

namespace {

constexpr int key_return = 13;
constexpr int key_left = 1100, key_up = 1101, key_right = 1102, key_down = 1103;
// Added to a key code for the Control combination: Control with the left arrow arrives as 1001100.
constexpr int control = 1000000;

// The boxes hold the low x and y at 0 and 1 and the high x and y at 3 and 4.
float boxWidth(float const box[6]) { return box[3] - box[0]; }
float boxHeight(float const box[6]) { return box[4] - box[1]; }

}  // namespace

// At least one row and one column keep perPage() above zero, since the page arithmetic divides by
// it.
VskPopupMenu::VskPopupMenu(float x, float y, int rows, int columns, char const* title, int style)
    : VskWindow(x, y, 0, 0, title, style), rows_(std::max(rows, 1)), columns_(std::max(columns, 1)) {}

VskPopupMenu::~VskPopupMenu() { clear(); }

void VskPopupMenu::clear() {
    for (VskMenuItem* item : items_) delete item;
    items_.clear();
}

// Every cell is as wide as the widest entry needs. With a margin of 10, texts up to 60 and
// prefixes up to 20, that is 2 * 10 + 60 + 10 + 20 = 110.
float VskPopupMenu::cellWidth() const {
    float cw = 2 * margin_x_ + item_width_;
    if (prefix_width_ != 0) cw += margin_x_ + prefix_width_;
    return cw;
}

float VskPopupMenu::gridTop() const {
    float top = getGlobalY() + 0.5f * height_;
    if (!title_.empty()) top -= title_height_ + 3 * margin_y_;
    return top;
}

bool VskPopupMenu::addItem(VskMenuItem* item) {
    if (!item) return false;
    if (!VskStyle::default_font_.valid()) {
        std::cerr << "VskPopupMenu::addItem failed: Missing font!\n";
        return false;
    }
    if (NyxFont* font = VskStyle::getDefaultFont()) {
        float box[6];
        if (!item->prefix_.empty()) {
            font->getBBox(item->prefix_, box);
            prefix_width_ = std::max(prefix_width_, boxWidth(box));
        }
        font->getBBox(item->text_, box);
        item_width_ = std::max(item_width_, boxWidth(box));
        item_height_ = std::max(item_height_, boxHeight(box));
    }
    // The size is worked out afresh for each entry, so the page strip added below is counted once
    // and not once per entry. The height allows for all rows, even when few are filled.
    width_ = cellWidth() * columns_;
    height_ = rowPitch() * rows_;
    if (!title_.empty()) height_ += title_height_ + 3 * margin_y_;
    items_.push_back(item);
    // Room for the page arrows and number along the bottom.
    if (itemCount() > perPage()) height_ += 2 * margin_y_ + 10;
    return true;
}

int VskPopupMenu::findCurrentItem(float x, float y) const {
    float const left = getGlobalX() - 0.5f * width_;
    float const top = gridTop();
    float const cw = cellWidth(), p = rowPitch();
    float const bottom = top - rows_ * p;
    // The bottom and right edges belong to no cell: there the arithmetic
    // below would name the next column's top entry or the next page.
    if (x < left || y > top || x >= left + columns_ * cw || y <= bottom) return -1;
    if (cw <= 0 || p <= 0) return -1;
    int const column = static_cast<int>((x - left) / cw);
    // Rows are numbered from the top while y grows upwards. With 12 rows of 20 pixels, a point 30
    // below the top is 210 above the bottom, and 12 - 10.5 truncates to row 1.
    int const row = static_cast<int>(rows_ - (y - bottom) / p);
    // Columns fill first, so column 1, row 1 of the first page is entry 13 with 12 rows. The clamp
    // catches rounding just above the bottom edge, which could give row 12.
    return page_ * perPage() + rows_ * column + std::clamp(row, 0, rows_ - 1);
}

float VskPopupMenu::arrowY() const { return getGlobalY() - 0.5f * height_ + 2 * margin_y_; }

// The hit area is the 10 by 10 pixel square around the triangle that drawLeftArrow() draws, its
// edges excluded.
bool VskPopupMenu::inLeftArrow(float x, float y) const {
    float const ax = getGlobalX() - 0.5f * width_ + margin_x_ + 5;
    return std::fabs(x - ax) < 5 && std::fabs(y - arrowY()) < 5;
}

bool VskPopupMenu::inRightArrow(float x, float y) const {
    float const ax = getGlobalX() + 0.5f * width_ - margin_x_ - 5;
    return std::fabs(x - ax) < 5 && std::fabs(y - arrowY()) < 5;
}

// The index must name an existing entry; both callers check this. A release on an entry returns
// without reaching VskWindow's handler, so a drag has to be ended here.
void VskPopupMenu::choose(int index) {
    if (dragging_) {
        // The press on the entry began a drag: the menu stays where it went.
        dragging_ = false;
        moved_ = true;
        x_ += drag_dx_;
        y_ += drag_dy_;
        drag_dx_ = drag_dy_ = 0;
    }
    // hide() still runs on this menu after select(), so an entry must not delete the menu it
    // belongs to.
    items_[static_cast<std::size_t>(index)]->select();
    hide();
}

// The page follows from the highlight. With 24 entries a page and 30 in all, a step of 24 from
// entry 10 is cut from 34 to 29, which lies on page 1.
void VskPopupMenu::moveCurrent(int delta) {
    current_ = delta < 0 ? std::max(0, current_ + delta) : std::min(current_ + delta, itemCount() - 1);
    page_ = current_ / perPage();
}

bool VskPopupMenu::keyPressEvent(float x, float y, int key) {
    if (!isVisible() || fade_out_) return false;
    // The window gets the key first; what it takes never moves the highlight.
    if (VskWindow::keyPressEvent(x, y, key)) return true;
    switch (key) {
        case key_up: moveCurrent(-1); return true;
        case key_down: moveCurrent(1); return true;
        // One column holds rows_ entries, so this step lands on the same row of the neighbouring
        // column, or on the last column of the page before.
        case key_left: moveCurrent(-rows_); return true;
        case key_right: moveCurrent(rows_); return true;
        case control + key_left: moveCurrent(-10 * rows_); return true;
        case control + key_right: moveCurrent(10 * rows_); return true;
        case key_return:
            // Nothing is highlighted at first (-1), and the pointer may have left the highlight on
            // an empty cell past the last entry.
            if (current_ < 0 || current_ >= itemCount()) return false;
            choose(current_);
            return true;
        default: return false;
    }
}

bool VskPopupMenu::mouseMoveEvent(float x, float y) {
    VskWindow::mouseMoveEvent(x, y);
    int const i = findCurrentItem(x, y);
    if (i >= 0) current_ = i;
    left_hover_ = inLeftArrow(x, y);
    right_hover_ = inRightArrow(x, y);
    // Reported as not taken, so VskMenuBar goes on to offer the move to its other children.
    return false;
}

bool VskPopupMenu::mouseClickEvent(float x, float y, int button) {
    if (!isVisible() || fade_out_) return false;
    if (VskWindow::mouseClickEvent(x, y, button)) return true;
    int const i = findCurrentItem(x, y);
    if (i < 0 || i >= itemCount()) return false;
    current_ = pressed_ = i;
    return true;
}

// The entry under the pointer at the release is chosen, even if the press was on another one.
// pressed_ only affects how the highlight looks.
bool VskPopupMenu::mouseReleaseEvent(float x, float y, int button) {
    if (!isVisible() || fade_out_) return false;
    pressed_ = -1;
    int const i = findCurrentItem(x, y);
    // A release on an empty cell moves the highlight there and then falls through to the arrows
    // and the window.
    if (i >= 0) {
        current_ = i;
        if (i < itemCount()) {
            choose(i);
            return true;
        }
    }
    if (inLeftArrow(x, y)) {
        moveCurrent(-perPage());
        return true;
    }
    if (inRightArrow(x, y)) {
        moveCurrent(perPage());
        return true;
    }
    return VskWindow::mouseReleaseEvent(x, y, button);
}

void VskPopupMenu::drawHighlight(int i, float cell_x, float cell_y) {
    NyxContext* ctx = NyxContext::getCurrent();
    if (!ctx) return;
    // A pressed entry is drawn 0.1 brighter in each colour channel, clamped to 1, with its alpha
    // scaled by the window's fade.
    if (i == pressed_) {
        float const f = getFade();
        ctx->setColor(NyxColor4f(std::clamp(hi_color_.r + 0.1f, 0.0f, 1.0f), std::clamp(hi_color_.g + 0.1f, 0.0f, 1.0f),
                                 std::clamp(hi_color_.b + 0.1f, 0.0f, 1.0f), std::clamp(hi_color_.a * f, 0.0f, 1.0f)));
    } else {
        applyHiColor();
    }
    float const cw = cellWidth(), p = rowPitch();
    // The box is given by its centre and is 10 pixels smaller than the cell, which leaves 5 free
    // on each side.
    Nyx::drawRoundedBox(cell_x + 0.5f * cw, cell_y + 0.5f * p, cw - 10, p - 10, 5, 255);
}

bool VskPopupMenu::redrawEvent() {
    if (!VskWindow::redrawEvent()) return false;
    items_top_ = gridTop();
    NyxContext* ctx = NyxContext::getCurrent();
    if (!ctx) return true;
    // Inside the window stack this is its pass state already: no change.
    ctx->pushState();
    beginFlatDraw(*ctx);
    float const left = getGlobalX() - 0.5f * width_;
    float const cw = cellWidth(), p = rowPitch();
    // The page covers first up to but not including end: with 24 a page and 30 entries, page 1
    // runs from 24 to 29.
    int const n = perPage(), first = page_ * n, end = std::min((page_ + 1) * n, itemCount());
    // The inverse of findCurrentItem(): with 12 rows, entry 13 of the first page lies in column 1,
    // row 1, and its lower edge is two row pitches below the top.
    auto cellX = [&](int i) { return left + static_cast<float>((i - first) / rows_) * cw; };
    auto cellY = [&](int i) { return items_top_ - static_cast<float>((i - first) % rows_) * p - p; };
    if (current_ >= first && current_ < end) drawHighlight(current_, cellX(current_), cellY(current_));
    drawArrows();
    for (int i = first; i < end; ++i) {
        float const cx = cellX(i), cy = cellY(i);
        VskMenuItem const& item = *items_[static_cast<std::size_t>(i)];
        float x = cx;
        if (!item.prefix_.empty()) {
            drawText(cx + 5, cy + 0.5f * margin_y_, item.prefix_.c_str());
            // Only entries with a prefix are shifted; the others start at the cell's left.
            x += prefix_width_;
        }
        drawText(x + 5, cy + 0.5f * margin_y_, item.text_.c_str());
    }
    drawPageLabel();
    ctx->popState();
    return true;
}

void VskPopupMenu::drawArrows() {
    if (page_ > 0) drawLeftArrow();
    // The last page's index: 24 entries at 24 a page give 0 and no arrow, 25 give 1. An empty menu
    // is ruled out first.
    if (!items_.empty() && page_ < (itemCount() - 1) / perPage()) drawRightArrow();
}

void VskPopupMenu::drawLeftArrow() {
    float const tx = getGlobalX() - 0.5f * width_ + margin_x_, ty = arrowY();
    applyFGColor(left_hover_);
    glBegin(GL_TRIANGLES);
    glVertex2f(tx, ty);
    glVertex2f(tx + 10, ty - 5);
    glVertex2f(tx + 10, ty + 5);
    glEnd();
}

void VskPopupMenu::drawRightArrow() {
    float const tx = getGlobalX() + 0.5f * width_ - margin_x_, ty = arrowY();
    applyFGColor(right_hover_);
    glBegin(GL_TRIANGLES);
    glVertex2f(tx, ty);
    glVertex2f(tx - 10, ty + 5);
    glVertex2f(tx - 10, ty - 5);
    glEnd();
}

std::string VskPopupMenu::pageLabel() const {
    char text[32];
    std::snprintf(text, sizeof text, "%d/%d", page_ + 1, pageCount());
    return text;
}

void VskPopupMenu::drawPageLabel() {
    NyxFont* font = VskStyle::getDefaultFont();
    // The same condition under which addItem() reserves the strip along the bottom.
    if (!font || itemCount() <= perPage()) return;
    std::string const text = pageLabel();
    float box[6];
    font->getBBox(text, box);
    // Half the measured width and height are taken off, so the label is centred between the arrows
    // and level with their middle.
    drawText(getGlobalX() - 0.5f * boxWidth(box), arrowY() - 0.5f * boxHeight(box), text.c_str());
}

void VskPopupMenu::beginTable(NyxContext& ctx, float left, float bottom) const {
    // left and bottom are the window's lower left corner; the rule stops one margin short of
    // either side.
    float const W = width_, H = height_, m = margin_x_;
    ctx.pushState();
    beginFlatDraw(ctx);
    applyFGColor();
    glBegin(GL_LINES);
    glVertex2f(left + m, bottom + H - 47);
    glVertex2f(left + W - m, bottom + H - 47);
    glEnd();
}
