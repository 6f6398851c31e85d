#pragma once
// The aircraft labels of a view, drawn together: while the frame's draw
// walks the group, each label hands over the plate it would draw, and once
// the children are walked the group draws them all, in the order met, in
// one draw per atlas page. The software renderer spent as much on each
// label's draw of its own as on all the plates' pixels. Other walks
// (picking, shadows) and a display list being compiled see each label
// draw on its own.

#include <cstdint>
#include <vector>

#include "NyxGroup.h"

// One plate as drawn: up to three rectangles of an atlas page, each placed
// from the plate's centre and faded by a factor of its own.
struct VskPlateDraw {
    struct Piece {
        int tx, ty, w, h;  // texels of the page
        int dx, dy;        // lower left from the centre, pixels
        float fade;
    };
    std::uint32_t texture = 0;
    float x = 0, y = 0;  // the centre, a whole pixel
    float viewport_w = 0, viewport_h = 0;  // the pixel projection it is drawn in
    int pieces = 0;
    Piece piece[3] = {};

    // The pieces' quads, between glBegin(GL_QUADS) and glEnd.
    void emit() const;
};

// Unit 0 as plates are drawn (modulated, coordinates as given, texturing
// on), premultiplied blending, no lighting, depth test or culling; the
// state, the active unit, its binding and texture matrix as found again
// when the scope ends.
class VskPlateDrawScope {
public:
    VskPlateDrawScope();
    ~VskPlateDrawScope();
    VskPlateDrawScope(VskPlateDrawScope const&) = delete;
    VskPlateDrawScope& operator=(VskPlateDrawScope const&) = delete;

private:
    int unit_, bound_, env_;
};

class VskLabelGroup : public NyxGroup {
public:
    explicit VskLabelGroup(NyxScene* scene);

    void accept(NyxNodeVisitor& visitor) override;

    // The group collecting plates in this walk, or null: labels draw on
    // their own then.
    static VskLabelGroup* collecting() { return collecting_; }
    void add(VskPlateDraw const& plate) { plates_.push_back(plate); }

    // Off: every label draws on its own, as outside the group.
    bool together_ = true;
    // Draws of the last walk that drew plates, for tests and benchmarks.
    int lastDraws() const { return last_draws_; }

private:
    void drawPlates();

    std::vector<VskPlateDraw> plates_;
    int last_draws_ = 0;
    static inline VskLabelGroup* collecting_ = nullptr;
};
