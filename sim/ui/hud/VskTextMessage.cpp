/*
 * Draws a short text on a rounded box and manages the list of waiting messages. A message measures
 * its text when it is set, and that size later centres it and shapes its box. The queue keeps its
 * list sorted by level as messages are added, so update and redraw need only look at the front.
 * update must be called with the elapsed time for messages to expire.
 */
#include "hud/VskTextMessage.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "NyxContext.h"
#include "NyxOverlay2D.h"
#include "NyxTextRun.h"

VskTextMessage::VskTextMessage() = default;

VskTextMessage::VskTextMessage(char const* text, int level, double seconds, NyxFont* font)
    : font_(font), level_(level), lifetime_(toMillis(seconds)) {
    // font_ is already set by the initialiser list, so this first text is measured at once.
    setText(text);
}

std::uint32_t VskTextMessage::toMillis(double seconds) {
    double const ms = seconds * 1000.0;
    // NaN and negative times credit nothing.
    if (!(ms > 0.0)) return 0;
    // Clamped before the cast, since converting a double outside the target's range is undefined.
    if (ms >= 4294967295.0) return 4294967295u;
    return static_cast<std::uint32_t>(ms);
}

void VskTextMessage::setText(char const* text) {
    text_ = text ? text : "";
    if (!font_.valid()) return;
    int w = 0, h = 0;
    font_->getWidthHeight(text_, w, h);
    // A size of 0 means not yet measured, so a text set before the font leaves the box open for a
    // later setText to fix.
    if (width_ == 0) width_ = w;
    if (height_ == 0) height_ = h;
}

void VskTextMessage::setTextf(char const* format, ...) {
    char buf[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    setText(buf);
}

namespace {

void quad(float x0, float y0, float x1, float y1) {
    glVertex2f(x0, y0);
    glVertex2f(x1, y0);
    glVertex2f(x1, y1);
    glVertex2f(x0, y1);
}

void quarterDisc(float cx, float cy, float start) {
    constexpr float r = 5.0f;
    glBegin(GL_TRIANGLE_FAN);
    glVertex2f(cx, cy);
    // Eleven rim points, 9 degrees apart, close the quarter circle including both ends.
    for (int i = 0; i <= 10; ++i) {
        float const a = start + static_cast<float>(i) * static_cast<float>(M_PI / 2.0) / 10.0f;
        glVertex2f(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    glEnd();
}

}  // namespace

void VskTextMessage::redraw() const {
    if (!font_.valid()) return;
    NyxContext* ctx = NyxContext::getCurrent();
    if (ctx) {
        ctx->setColor(bg_color_);
        ctx->disableTexture(GL_TEXTURE_2D, 0);
    } else {
        glColor4f(bg_color_.r, bg_color_.g, bg_color_.b, bg_color_.a);
        glDisable(GL_TEXTURE_2D);
    }
    float const x = static_cast<float>(x_), y = static_cast<float>(y_);
    float const w = static_cast<float>(width_), h = static_cast<float>(height_);
    // The 5 pixel margin plus 5 pixel edge strips make a 100 pixel text a 120 pixel box. The
    // strips and corner discs only touch the middle, so the translucent colour is not blended
    // twice.
    float const l = x - 5, r = x + w + 5, b = y - 5, t = y + h + 5;
    glBegin(GL_QUADS);
    quad(l, b, r, t);
    quad(l, t, r, t + 5);
    quad(l, b - 5, r, b);
    quad(l - 5, b, l, t);
    quad(r, b, r + 5, t);
    glEnd();
    quarterDisc(r, t, 0.0f);
    quarterDisc(l, t, static_cast<float>(M_PI / 2.0));
    quarterDisc(l, b, static_cast<float>(M_PI));
    quarterDisc(r, b, static_cast<float>(3.0 * M_PI / 2.0));

    if (!font_->isLoaded()) return;
    // Shadow and text in one draw; the font textures for itself.
    NyxTextRun const run(font_.get());
    NyxColor4f const black{0.0f, 0.0f, 0.0f, 1.0f}, white{1.0f, 1.0f, 1.0f, 1.0f};
    if (ctx) ctx->setColor(black);
    else glColor4f(0, 0, 0, 1);
    font_->output(x + 1, y - 1, text_);
    if (ctx) ctx->setColor(white);
    else glColor4f(1, 1, 1, 1);
    font_->output(x, y, text_);
}

void VskTextMessage::place(NyxOverlay2D const& overlay) {
    x_ = overlay.getWidth() / 2 - width_ / 2;
    y_ = overlay.getHeight() / 2 - height_ / 2;
}

void VskTextMessage::redraw(NyxOverlay2D const& overlay) {
    place(overlay);
    redraw();
}

void VskTextMessageQueue::addMessage(VskTextMessage const* message) {
    if (!message) return;
    KbxRef<VskTextMessage> ref;
    ref = message;
    int const level = message->level_;
    // The front has the highest level, so matching it is enough to go first.
    if (messages_.empty() || level >= messages_.front()->level_) {
        messages_.push_front(ref);
        return;
    }
    for (auto it = messages_.begin(); it != messages_.end(); ++it) {
        // Adding a 3 to levels 5, 3, 1 stops at the old 3 and gives 5, new 3, 3, 1.
        if ((*it)->level_ <= level) {
            messages_.insert(it, ref);
            return;
        }
    }
    messages_.push_back(ref);
}

bool VskTextMessageQueue::removeMessage(VskTextMessage const* message) {
    for (auto it = messages_.begin(); it != messages_.end(); ++it) {
        if (it->get() == message) {
            messages_.erase(it);
            return true;
        }
    }
    return false;
}

int VskTextMessageQueue::clearMessages(int level) {
    int removed = 0;
    for (auto it = messages_.begin(); it != messages_.end();) {
        if ((*it)->level_ <= level) {
            it = messages_.erase(it);
            ++removed;
        } else {
            ++it;
        }
    }
    return removed;
}

void VskTextMessageQueue::update(double dt) {
    if (messages_.empty()) return;
    KbxRef<VskTextMessage> const front = messages_.front();
    std::uint32_t const add = VskTextMessage::toMillis(dt);
    // Saturates: a wrapped count would bring an expired message back.
    front->elapsed_ = front->elapsed_ > UINT32_MAX - add ? UINT32_MAX : front->elapsed_ + add;
    // The test is strict: a lifetime of 3000 survives a count of 3000 and ends at 3001. Lifetime 0
    // never expires here.
    if (front->lifetime_ != 0 && front->lifetime_ < front->elapsed_) messages_.pop_front();
}

void VskTextMessageQueue::redraw(NyxOverlay2D const& overlay) {
    if (messages_.empty()) return;
    messages_.front()->redraw(overlay);
}
