/*
 * Carries the behaviour widgets share through their tree: position, visibility and fade are worked
 * out by walking up parent_, while events and drawing walk down children_. Mouse events store the
 * pointer position in the widget before its children are offered the event. Since colours are
 * copied in the constructor, VskStyle::init has to run before a widget is built.
 */
#include "widgets/VskWidget.h"

#include <GL/gl.h>

#include "NyxContext.h"
#include "widgets/VskStyle.h"

VskWidget::VskWidget(VskWidget* parent, float x, float y, float w, float h)
    : bg_color_(VskStyle::getBGColor()),
      fg_color_(VskStyle::getFGColor()),
      hi_color_(VskStyle::getHiColor()),
      parent_(parent),
      x_(x),
      y_(y),
      width_(w),
      height_(h) {
    // Runs before any derived constructor body, so the parent already lists a widget that is still
    // being built.
    if (parent) parent->addChild(this);
}

VskWidget::~VskWidget() = default;

// Adds the parent's left edge to x_: with x_ 50 in a parent 200 wide centred at 400, the result is
// 50 + 400 - 100 = 350.
float VskWidget::getGlobalX() const {
    if (!parent_) return x_;
    return static_cast<float>(double(x_) + double(parent_->getGlobalX()) - 0.5 * double(parent_->width_));
}

float VskWidget::getGlobalY() const {
    if (!parent_) return y_;
    return static_cast<float>(double(y_) + double(parent_->getGlobalY()) - 0.5 * double(parent_->height_));
}

// Needs a non-null widget; one added twice is listed twice, and so drawn twice.
void VskWidget::addChild(VskWidget* w) {
    children_.emplace_back(w);
    w->parent_ = this;
}

// One hidden ancestor hides the whole branch, though the event and redraw walks below do not
// consult this.
bool VskWidget::isVisible() const { return visible_ && (!parent_ || parent_->isVisible()); }

float VskWidget::getFade() const { return parent_ ? fade_ * parent_->getFade() : fade_; }

namespace {

// The children in order; the first to take the event ends the walk.
template <class F>
bool offer(std::list<KbxRef<VskWidget>> const& children, F f) {
    // Walks the live list, so a handler that returns false must not have erased its own entry: the
    // loop steps on from it.
    for (auto const& child : children)
        if (f(*child)) return true;
    return false;
}

}  // namespace

bool VskWidget::keyPressEvent(float x, float y, int key) { return offer(children_, [&](VskWidget& c) { return c.keyPressEvent(x, y, key); }); }

bool VskWidget::keyReleaseEvent(float x, float y, int key) { return offer(children_, [&](VskWidget& c) { return c.keyReleaseEvent(x, y, key); }); }

bool VskWidget::mouseClickEvent(float x, float y, int button) {
    mouse_x_ = x;
    mouse_y_ = y;
    return offer(children_, [&](VskWidget& c) { return c.mouseClickEvent(x, y, button); });
}

bool VskWidget::doubleClickEvent(float x, float y, int button) {
    mouse_x_ = x;
    mouse_y_ = y;
    return offer(children_, [&](VskWidget& c) { return c.doubleClickEvent(x, y, button); });
}

bool VskWidget::mouseReleaseEvent(float x, float y, int button) {
    mouse_x_ = x;
    mouse_y_ = y;
    return offer(children_, [&](VskWidget& c) { return c.mouseReleaseEvent(x, y, button); });
}

bool VskWidget::mouseWheelEvent(int delta, float x, float y, int button) {
    mouse_x_ = x;
    mouse_y_ = y;
    return offer(children_, [&](VskWidget& c) { return c.mouseWheelEvent(delta, x, y, button); });
}

bool VskWidget::mouseMoveEvent(float x, float y) {
    mouse_x_ = x;
    mouse_y_ = y;
    double const gx = getGlobalX(), gy = getGlobalY();
    double const hw = 0.5 * double(width_), hh = 0.5 * double(height_);
    // Set before the children are offered the move, so a child that takes it cannot leave this
    // widget's flag out of date.
    has_focus_ = gx - hw < x && x < gx + hw && gy - hh < y && y < gy + hh;
    return offer(children_, [&](VskWidget& c) { return c.mouseMoveEvent(x, y); });
}

bool VskWidget::mouseDragEvent(float x, float y) {
    mouse_x_ = x;
    mouse_y_ = y;
    return offer(children_, [&](VskWidget& c) { return c.mouseDragEvent(x, y); });
}

bool VskWidget::idleEvent(double dt) { return offer(children_, [&](VskWidget& c) { return c.idleEvent(dt); }); }

bool VskWidget::redrawEvent() {
    // Return values are ignored here, unlike in offer, so a child returning true does not keep
    // later ones from being drawn.
    for (auto& child : children_) child->redrawEvent();
    return false;
}

void VskWidget::applyColor(NyxColor4f const& c) const {
    NyxContext* ctx = NyxContext::getCurrent();
    if (ctx) ctx->setColor(fadedColor(c));
}

NyxColor4f VskWidget::fgColor(bool lit) const {
    if (lit) return fadedColor(fg_color_);
    // Only red, green and blue are dimmed; alpha changes through the fade alone.
    return fadedColor(NyxColor4f(fg_color_.r * 0.8f, fg_color_.g * 0.8f, fg_color_.b * 0.8f, fg_color_.a));
}

void VskWidget::applyFGColor(bool lit) const {
    NyxContext* ctx = NyxContext::getCurrent();
    if (ctx) ctx->setColor(fgColor(lit));
}

void VskWidget::beginFlatDraw(NyxContext& ctx) {
    ctx.disable(GL_DEPTH_TEST);
    ctx.enable(GL_LINE_SMOOTH);
    ctx.enable(GL_BLEND);
    ctx.disableTexture(GL_TEXTURE_2D, 0);
}

void VskWidget::drawText(float x, float y, char const* text, NyxColor4f const& c) const {
    NyxFont* font = VskStyle::getDefaultFont();
    if (!font || !text) return;
    applyColor(c);
    font->output(x, y, text);
}

void VskWidget::drawShadowText(float x, float y, char const* text, NyxColor4f const& c) const {
    NyxFont* font = VskStyle::getDefaultFont();
    if (!font || !text) return;
    NyxContext* ctx = NyxContext::getCurrent();
    if (!ctx) return;
    // The shadow's alpha is the fade without c.a, so translucent text still gets a full-strength
    // shadow.
    ctx->setColor(NyxColor4f(0, 0, 0, getFade()));
    font->output(x + 1, y - 1, text);
    applyColor(c);
    font->output(x, y, text);
    ctx->setColor(NyxColor4f(1, 1, 1, 1));
}
