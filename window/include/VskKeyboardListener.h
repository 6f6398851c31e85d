#pragma once
// Objects that see key events before the program's screens (the cockpit
// radio is one). Every listener registers itself in a class-wide list when
// constructed and leaves it when destroyed; the list is guarded by a
// recursive mutex, so listeners may come and go on any thread.

#include <vector>

class VskKeyboardListener {
public:
    VskKeyboardListener();
    virtual ~VskKeyboardListener();
    VskKeyboardListener(VskKeyboardListener const&) = delete;
    VskKeyboardListener& operator=(VskKeyboardListener const&) = delete;

    // True when the listener consumed the event.
    virtual bool keyPressEvent(int /*key*/, int /*x*/, int /*y*/) { return false; }
    virtual bool keyReleaseEvent(int /*key*/, int /*x*/, int /*y*/) { return false; }

    // The listeners in registration order: a copy taken under the mutex.
    static std::vector<VskKeyboardListener*> getList();

    // Offers a key event to the listeners in registration order until one
    // consumes it (y measured upward from the bottom of the window); true
    // when one did. Works on a copy of the list taken under the mutex, so
    // another thread may add listeners meanwhile; a listener removed after
    // the copy (also by a handler of this dispatch) is passed over. A
    // listener must not be destroyed on another thread while its own
    // handler runs.
    static bool dispatchKeyPress(int key, int x, int y);
    static bool dispatchKeyRelease(int key, int x, int y);

private:
    static bool dispatch(bool press, int key, int x, int y);
    // Whether the listener of a copy of the list is still the one in it
    // (a new listener may live where a destroyed one was).
    static bool isRegistered(VskKeyboardListener const* listener, unsigned long serial);

    // Unique per listener ever made.
    unsigned long const serial_;
};
