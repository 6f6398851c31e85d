#pragma once
// Base of the simulator's full-window screens: the flight and the moving
// map. The application keeps one screen current and hands it every window
// event: positions in window pixels with y down from the top edge, key and
// pointer events as (x, y, code), the wheel as (delta, x, y, modifiers),
// where the window itself passes the code first. The base handlers do
// nothing; resizeEvent keeps the size.

class VskApplication;

class VskScreen {
public:
    explicit VskScreen(VskApplication* app) : app_(app) {}
    virtual ~VskScreen();
    VskScreen(VskScreen const&) = delete;
    VskScreen& operator=(VskScreen const&) = delete;

    // The screen becomes current; the application has just sent the window
    // size through resizeEvent.
    virtual void show() = 0;
    virtual void keyPressEvent(int x, int y, int key);
    virtual void keyReleaseEvent(int x, int y, int key);
    virtual void mouseClickEvent(int x, int y, int buttons);
    virtual void doubleClickEvent(int x, int y, int buttons);
    virtual void mouseReleaseEvent(int x, int y, int buttons);
    // modifiers: the button word the window sends with the wheel.
    virtual void mouseWheelEvent(int delta, int x, int y, int modifiers);
    virtual void mouseMoveEvent(int x, int y);
    // A move with a button held.
    virtual void mouseDragEvent(int x, int y);
    virtual void redrawEvent() = 0;
    // One frame of the screen's work, from the application's idle timer.
    virtual void idleEvent();
    virtual void resizeEvent(int width, int height);

    // The owning application; not owned here.
    VskApplication* app_;
    // Window size in pixels as last given to resizeEvent; 0 before.
    int width_ = 0;
    int height_ = 0;
};
