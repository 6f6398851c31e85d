#include "widgets/VskWindowStack.h"

#include <algorithm>

#include "NyxContext.h"
#include "NyxTextRun.h"
#include "widgets/VskStyle.h"

template <class F>
bool VskWindowStack::offer(F f) {
    if (chat_window_.valid() && f(*chat_window_)) return true;
    // By index: a handler may add windows.
    for (size_t i = 0; i < windows_.size(); ++i) {
        KbxRef<VskWidget> w = windows_[i];
        if (w.valid() && f(*w)) return true;
    }
    return false;
}

template <class F>
bool VskWindowStack::offerKeys(F f) {
    std::vector<KbxRef<VskWidget>> order;
    if (chat_window_.valid()) order.emplace_back(chat_window_.get());
    for (auto const& w : windows_)
        if (w.valid()) order.push_back(w);
    // Ties (never shown, or no window) keep the pointer events' order.
    auto const focus = [](KbxRef<VskWidget> const& w) {
        auto const* window = dynamic_cast<VskWindow const*>(w.get());
        return window ? window->key_focus_ : 0;
    };
    std::stable_sort(order.begin(), order.end(), [&](auto const& a, auto const& b) { return focus(a) > focus(b); });
    for (auto const& w : order)
        if (f(*w)) return true;
    return false;
}

void VskWindowStack::remove(VskWidget* w) {
    for (auto& entry : windows_)
        if (entry.get() == w) entry = nullptr;
}

void VskWindowStack::dropHidden() {
    std::erase_if(windows_, [](KbxRef<VskWidget> const& w) {
        return !w.valid() || (!w->visible_ && dynamic_cast<VskWindow*>(w.get()));
    });
}

bool VskWindowStack::mouseClickEvent(int x, int y, int buttons) {
    float const fx = float(x), fy = float(height_ - y);
    return offer([&](VskWidget& w) { return w.mouseClickEvent(fx, fy, buttons); });
}

bool VskWindowStack::mouseReleaseEvent(int x, int y, int buttons) {
    float const fx = float(x), fy = float(height_ - y);
    return offer([&](VskWidget& w) { return w.mouseReleaseEvent(fx, fy, buttons); });
}

bool VskWindowStack::doubleClickEvent(int x, int y, int buttons) {
    float const fx = float(x), fy = float(height_ - y);
    return offer([&](VskWidget& w) { return w.doubleClickEvent(fx, fy, buttons); });
}

bool VskWindowStack::mouseDragEvent(int x, int y) {
    float const fx = float(x), fy = float(height_ - y);
    return offer([&](VskWidget& w) { return w.mouseDragEvent(fx, fy); });
}

bool VskWindowStack::mouseMoveEvent(int x, int y) {
    float const fx = float(x), fy = float(height_ - y);
    return offer([&](VskWidget& w) { return w.mouseMoveEvent(fx, fy); });
}

bool VskWindowStack::mouseWheelEvent(int delta, int x, int y, int buttons) {
    float const fx = float(x), fy = float(height_ - y);
    return offer([&](VskWidget& w) { return w.mouseWheelEvent(delta, fx, fy, buttons); });
}

bool VskWindowStack::keyPressEvent(int x, int y, int key) {
    float const fx = float(x), fy = float(height_ - y);
    return offerKeys([&](VskWidget& w) { return w.keyPressEvent(fx, fy, key); });
}

bool VskWindowStack::keyReleaseEvent(int x, int y, int key) {
    float const fx = float(x), fy = float(height_ - y);
    return offerKeys([&](VskWidget& w) { return w.keyReleaseEvent(fx, fy, key); });
}

namespace {

// A window's text goes out after its flat parts, in one draw, before the
// next window covers it: each switch of texturing between text and flat
// shapes costs the software renderer as much as a large fill. Widgets that
// may cover their own text draw as they always did.
void redrawWindow(VskWidget& w) {
    if (!w.textOnTop()) {
        w.redrawEvent();
        return;
    }
    NyxTextRun const text(VskStyle::getDefaultFont()), title(VskStyle::getTitleFont()), small(VskStyle::getSmallFont());
    w.redrawEvent();
}

}  // namespace

void VskWindowStack::redraw() {
    // The flat state every widget draws in, set once for the pass: each
    // widget's own settings are then no change, and a change between two
    // draws costs the software renderer as much as a large fill.
    NyxContext* ctx = NyxContext::getCurrent();
    if (ctx) {
        ctx->pushState();
        VskWidget::beginFlatDraw(*ctx);
    }
    for (size_t i = windows_.size(); i-- > 0;) {
        KbxRef<VskWidget> w = windows_[i];
        if (w.valid()) redrawWindow(*w);
    }
    if (chat_window_.valid()) redrawWindow(*chat_window_);
    if (ctx) ctx->popState();
}
