#pragma once
// The depth pass of a shadow map: the render traversal stripped to what
// writes depths as seen from the light. Node states, display lists, lights,
// sorting and the blend queue play no part; levels of detail take their
// nearest level, billboards turn towards the light camera.
//
//   NyxShadowMapVisitor visitor(light_camera);  // light camera applied
//   visitor.applyShadowState();
//   node->accept(visitor);

#include "AmxTransform3.h"
#include "NyxRenderVisitor.h"
#include "NyxState.h"

class NyxShadowMapVisitor : public NyxRenderVisitor {
public:
    explicit NyxShadowMapVisitor(NyxCamera const* camera);
    // The current matrix starts as matrix instead of the camera's view.
    NyxShadowMapVisitor(NyxCamera const* camera, AmxTransform3f const& matrix);

    // Lighting, blending and texturing off, white colour, through the
    // current render context.
    void applyShadowState();

    void visitGroup(NyxGroup& group) override;
    void visitRenderNode(NyxRenderNode& node) override;
    void visitTextLabel(NyxTextLabel& label) override;
    void visitIndexRender(NyxIndexRender& node) override;
    void visitTransform(NyxTransform& transform) override;
    void visitLinearControl(NyxLinearControl& node) override;
    void visitLODGroup(NyxLODGroup& group) override;
    void visitBillboard(NyxBillboard& billboard) override;
    void visitVertexArrayGroup(NyxVertexArrayGroup& group) override;
    // Walks the children as visitGroup does, so that impostors cast real
    // geometry rather than their pictures.
    void visitImpostor(NyxImpostor& impostor) override;
    void visitLightSource(NyxLightSource& light) override;
    void visitDistSortedGroup(NyxDistSortedGroup& group) override;

    // As the render traversal, but with the radius as it stands and without
    // the per-frame cache: the light camera is not the frame's.
    int isVisible(NyxNode const& node, NyxCamera const& camera) override;

    NyxState shadow_state_;

private:
    void initShadowState();
    // The traverse hook and the visibility test; on success the cull entry
    // is pushed (no state is applied).
    bool enterShadow(NyxNode& node);
    void visitChildren(NyxGroup& group);
};
