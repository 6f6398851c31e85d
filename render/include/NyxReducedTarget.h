#pragma once
// A small offscreen target for blended particles that would cost too many
// fragments at full size: a half, a quarter or an eighth of the viewport,
// its depth copied from the frame so that opaque geometry still hides them,
// then blended over the frame. Colour holds the particles' light, alpha
// what the frame behind lets through, so the result is the same "over" as
// drawing them into the frame one by one, at a coarser resolution.
//
// Between begin and end the caller draws with its own state; GL state is
// left as found.

#include <cstddef>
#include <memory>
#include <string>

#include "NyxFramebufferBinding.h"

class NyxReducedTarget {
public:
    // owner names the drawing in the log lines.
    explicit NyxReducedTarget(std::string owner);
    ~NyxReducedTarget();
    NyxReducedTarget(NyxReducedTarget const&) = delete;
    NyxReducedTarget& operator=(NyxReducedTarget const&) = delete;

    // Frame buffer objects exist and no earlier try failed.
    bool usable() const;

    // Draws that follow go to the target at the division (2, 4 or 8) of
    // the current viewport. src_rgb is the colour source factor of the
    // caller's blending: GL_SRC_ALPHA for straight colours, GL_ONE for
    // premultiplied ones. False, with nothing changed, when the target
    // cannot be used (a multisampled frame, no depth copy): the caller
    // then draws into the frame.
    bool begin(int division, unsigned src_rgb);
    // Blends what was drawn since begin over the frame within rect, the
    // drawing's extent in normalised device coordinates (x0, y0, x1, y1),
    // and puts the frame's binding and state back.
    void end(float const rect[4]);

    // The square over rect (normalised device coordinates x0, y0, x1, y1)
    // rounded out to whole cells of a w x h grid over the view, and one
    // more for a filter; corners in normalised device coordinates, texture
    // coordinates over the grid. The caller's matrices or program place it.
    // The cells it covers.
    static std::size_t drawCells(float const rect[4], int w, int h);
    // One rectangle of such a square inside glBegin(GL_QUADS): texture
    // coordinates s0..s1, t0..t1 over the grid, corners where they lie.
    static void cellQuad(float s0, float t0, float s1, float t1);

private:
    struct Target;
    std::string owner_;
    // One per division, so that drawings of different sizes in one frame
    // do not make the target again each time; current_ from begin to end.
    std::unique_ptr<Target> targets_[3];
    Target* current_ = nullptr;
    bool failed_ = false;
    // What begin changed, for end.
    NyxFramebufferBinding frame_;
    bool scissor_ = false;
    int blend_[4] = {0, 0, 0, 0};
    float clear_[4] = {0, 0, 0, 0};
};
