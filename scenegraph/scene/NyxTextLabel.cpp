/*
 * Measures, places and draws one string through its font. The sphere and the drawing both start
 * from the font's box for the text, with sizes cut to whole units.
 */
#include "NyxTextLabel.h"

#include <GL/gl.h>

#include <cmath>

#include "NyxNodeVisitor.h"

NyxTextLabel::NyxTextLabel(NyxScene* scene, std::string const& text, NyxFont* font)
    : NyxRenderNode(scene), font_(font), text_(text) {
    name_ = "(Text Label)";
}

void NyxTextLabel::accept(NyxNodeVisitor& visitor) { visitor.visitTextLabel(*this); }

bool NyxTextLabel::isWithinDistance(AmxTransform3f const& modelview) const {
    float const* m = modelview.m_;
    // The translation column is the label's origin in eye space: (3, 0, 4) gives 5. A distance
    // equal to the limit still counts as near enough.
    double const d = std::sqrt(double(m[12]) * m[12] + double(m[13]) * m[13] + double(m[14]) * m[14]);
    return d <= max_distance_;
}

void NyxTextLabel::recalcBSphere() {
    // Without a face there is no extent: an empty sphere at the origin.
    float box[6] = {0, 0, 0, 0, 0, 0};
    if (font_) font_->getBBox(text_, box);
    // A box 40.7 wide and 12.2 high counts as 40 by 12, which puts the centre at (20, 6).
    float const hw = std::trunc(box[3] - box[0]) * 0.5f;
    float const hh = std::trunc(box[4] - box[1]) * 0.5f;
    bs_radius_ = hh > hw ? hh : hw;
    bs_center_ = AmxPoint3f(hw, hh, 0);
    invalidateBSphere();
    // Cleared last, so that this node ends up to date whatever the invalidation marks.
    bsphere_dirty_ = false;
}

void NyxTextLabel::redraw(NyxCamera const&, AmxTransform3f const&) {
    if (!font_) return;
    glPushMatrix();
    float box[6];
    font_->getBBox(text_, box);
    float const w = std::trunc(box[3] - box[0]), h = std::trunc(box[4] - box[1]);
    // With w = 40, alignment 1 shifts by -40, 4 by -20 and others by 0.
    float const x = h_align_ == 1 ? -w : h_align_ == 4 ? -w / 2 : 0;
    float const y = v_align_ == 2 ? -h : v_align_ == 4 ? -h / 2 : 0;
    int const mode = font_->getRenderMode();
    if (mode == NyxFont::BITMAP || mode == NyxFont::PIXMAP)
        glRasterPos2f(0, 0);
    else
        glTranslatef(x, y, 0);
    font_->render(text_);
    glPopMatrix();
}
