#pragma once
// The pass before a frame is drawn: renews the impostors of the visible
// clouds that need it, at most max_updates per pass (the others wait for a
// later frame and are drawn from their old picture meanwhile; a negative
// limit renews them all). Nothing
// else is drawn. The pictures are rendered into the current frame buffer,
// so the pass runs before the frame is cleared.
//
//   camera->apply();
//   VskPreRenderVisitor pre(camera, 4);
//   scene.root_->accept(pre);
//   ... clear, scene.redraw(camera)

#include "NyxRenderVisitor.h"

class VskPreRenderVisitor : public NyxRenderVisitor {
public:
    VskPreRenderVisitor(NyxCamera const* camera, int max_updates);

    void visitRenderNode(NyxRenderNode& node) override;
    // Walked as plain groups: their own pictures are the drawing pass's.
    void visitImpostor(NyxImpostor& impostor) override;
    void visitLightSource(NyxLightSource&) override {}

    int max_updates_;
    int updates_ = 0;  // impostors rendered in this pass
};
