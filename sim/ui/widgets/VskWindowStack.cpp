#include "widgets/VskWindowStack.h"

#include <algorithm>
#include <optional>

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

// Screen box a widget and its children draw in, with room for what a
// widget draws past its size: a window's rounded border, a few pixels of
// outline or text for others.
struct Box {
    float l, b, r, t;
    bool meets(Box const& o) const { return l < o.r && o.l < r && b < o.t && o.b < t; }
    void add(Box const& o) { *this = {std::min(l, o.l), std::min(b, o.b), std::max(r, o.r), std::max(t, o.t)}; }
};

Box drawnBox(VskWidget const& w) {
    auto const* window = dynamic_cast<VskWindow const*>(&w);
    float const margin = std::max(12.0f, window ? window->corner_radius_ + 2 : 0.0f);
    float const x = w.getGlobalX(), y = w.getGlobalY();
    Box box{x - 0.5f * w.width_ - margin, y - 0.5f * w.height_ - margin, x + 0.5f * w.width_ + margin,
            y + 0.5f * w.height_ + margin};
    for (auto const& child : w.children_)
        if (child.valid()) box.add(drawnBox(*child));
    return box;
}

// Text of windows that say it may go over their flat parts goes out in
// one draw after them, and keeps going with the next windows until one
// would be drawn where the text lies: each switch of texturing between
// text and flat shapes costs the software renderer as much as a large
// fill. Widgets that may cover their own text draw outside any run.
class TextRuns {
public:
    void draw(VskWidget& w) {
        if (!w.textOnTop()) {
            end();
            w.redrawEvent();
            return;
        }
        Box const box = drawnBox(w);
        for (Box const& b : boxes_)
            if (b.meets(box)) {
                end();
                break;
            }
        if (!text_) {
            text_.emplace(VskStyle::getDefaultFont());
            title_.emplace(VskStyle::getTitleFont());
            small_.emplace(VskStyle::getSmallFont());
        }
        boxes_.push_back(box);
        w.redrawEvent();
    }
    void end() {
        small_.reset();
        title_.reset();
        text_.reset();
        boxes_.clear();
    }
    ~TextRuns() { end(); }

private:
    std::optional<NyxTextRun> text_, title_, small_;
    std::vector<Box> boxes_;
};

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
    {
        TextRuns runs;
        for (size_t i = windows_.size(); i-- > 0;) {
            KbxRef<VskWidget> w = windows_[i];
            if (w.valid()) runs.draw(*w);
        }
        if (chat_window_.valid()) runs.draw(*chat_window_);
    }
    if (ctx) ctx->popState();
}
