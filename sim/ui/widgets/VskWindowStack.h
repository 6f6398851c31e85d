#pragma once
// The on-screen windows of a screen, in the order pointer events reach
// them: the chat window first, then the others in the order they were
// added. Keys go by focus instead: the window that took the keys last (shown,
// or the chat opened for typing) first, so a chat popped up by an incoming
// line takes no Return from a dialog opened over it. Window events come in
// window pixels with y down from the top; the widgets get y up from the
// bottom. Each event stops at the first window that takes it. Top-level
// widgets that are no windows (the menu bar) stay while hidden.

#include <vector>

#include "KbxRef.h"
#include "widgets/VskWindow.h"

class VskWindowStack {
public:
    void setChatWindow(VskWindow* w) { chat_window_ = w; }
    void add(VskWidget* w) { windows_.emplace_back(w); }
    // Only the stack's own reference goes; the entry stays, empty.
    void remove(VskWidget* w);
    void setHeight(int height) { height_ = height; }
    // Hidden windows and empty entries leave; the chat window and widgets
    // that are no windows stay.
    void dropHidden();

    bool mouseClickEvent(int x, int y, int buttons);
    bool mouseReleaseEvent(int x, int y, int buttons);
    bool doubleClickEvent(int x, int y, int buttons);
    bool mouseDragEvent(int x, int y);
    bool mouseMoveEvent(int x, int y);
    bool mouseWheelEvent(int delta, int x, int y, int buttons);
    bool keyPressEvent(int x, int y, int key);
    bool keyReleaseEvent(int x, int y, int key);
    // Back to front, so the window that events reach first is on top. The
    // caller sets up pixel coordinates and blending.
    void redraw();

    KbxRef<VskWindow> chat_window_;
    std::vector<KbxRef<VskWidget>> windows_;
    int height_ = 0;

private:
    template <class F>
    bool offer(F f);
    template <class F>
    bool offerKeys(F f);
};
