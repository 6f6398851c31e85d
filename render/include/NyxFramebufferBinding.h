#pragma once
// The frame buffers and viewport in use, saved before drawing goes to an
// offscreen target and restored afterwards. Inside a Qt GL widget the
// window's frame buffer is not 0, so targets go back to what was bound,
// never to 0.

class NyxFramebufferBinding {
public:
    // Reads the bindings and the viewport from GL.
    void save();
    void restore() const;

    int draw_ = 0;
    int read_ = 0;
    int viewport_[4] = {0, 0, 0, 0};
};
