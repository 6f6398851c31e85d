#pragma once
// Draws a node tree in one pass: keeps GL's model-view matrix in step with
// the transforms, culls each node by its bounding sphere against the
// camera, applies and restores the nodes' render states through the
// current render context, and queues blended render nodes, drawn after the
// walk by processRenderBins with the state and matrix they were met with.
//
//   NyxRenderVisitor visitor(camera);   // camera applied by the caller
//   root->accept(visitor);
//   visitor.processRenderBins();
//
// A visitor serves one pass. Other passes (shadow maps) derive from it and
// override the visits they draw differently.

#include <vector>

#include "AmxTransform3.h"
#include "KbxRef.h"
#include "NyxCamera.h"
#include "NyxColorArray.h"
#include "NyxNodeVisitor.h"
#include "NyxNormalArray.h"
#include "NyxRenderNode.h"
#include "NyxState.h"
#include "NyxTexCoordArray.h"
#include "NyxVertexArray.h"

class NyxContext;
class NyxNode;

class NyxRenderVisitor : public NyxNodeVisitor {
public:
    // One queued draw: everything needed to draw the node later as it would
    // have been drawn at once. The node's own state is applied when drawn.
    struct RenderBinItem {
        KbxRef<NyxRenderNode> node;
        AmxTransform3f matrix;
        NyxContext* context = nullptr;
        NyxState state;
        KbxRef<NyxVertexArray> vertex_array;
        KbxRef<NyxNormalArray> normal_array;
        KbxRef<NyxColorArray> color_array;
        std::vector<KbxRef<NyxTexCoordArray>> texcoord_arrays;

        void render(NyxCamera const& camera);
    };

    // The camera must be held by a counted reference: the visitor keeps one.
    explicit NyxRenderVisitor(NyxCamera const* camera);

    void visitNode(NyxNode& node) override;
    void visitGroup(NyxGroup& group) override;
    void visitRenderNode(NyxRenderNode& node) override;
    void visitTextLabel(NyxTextLabel& label) override;
    void visitIndexRender(NyxIndexRender& node) override;
    void visitTransform(NyxTransform& transform) override;
    void visitLinearControl(NyxLinearControl& node) override;
    void visitQuaternionAnim(NyxQuaternionAnim& node) override;
    void visitTranslateAnim(NyxTranslateAnim& node) override;
    void visitLODGroup(NyxLODGroup& group) override;
    void visitBillboard(NyxBillboard& billboard) override;
    void visitVertexArrayGroup(NyxVertexArrayGroup& group) override;
    // The picture of the children, renewed when it no longer fits the view;
    // the children themselves when the node asks for them or the eye is
    // inside it.
    void visitImpostor(NyxImpostor& impostor) override;
    void visitLightSource(NyxLightSource& light) override;
    void visitDistSortedGroup(NyxDistSortedGroup& group) override;

    // The node's sphere under modelview against the camera's view volume.
    static int sphereVisibility(NyxNode& node, AmxTransform3f const& modelview, NyxCamera const& camera);
    // The eye-space size of one pixel at the origin of modelview, times the
    // camera's LOD scale: what selects a level of detail.
    static float lodPixelSize(AmxTransform3f const& modelview, NyxCamera const& camera);
    // What a billboard at modelview multiplies it by to face the eye.
    static AmxTransform3f billboardRotation(AmxTransform3f const& modelview, bool screen_aligned);

    // NyxCamera::OUTSIDE, INSIDE or INTERSECTING. Inside an entirely
    // visible group every node is INSIDE untested.
    virtual int isVisible(NyxNode const& node, NyxCamera const& camera);

    // The node's state through the current context; pushed first when the
    // node scopes it to its subtree.
    void applyState(NyxNode& node);
    void restoreState(NyxNode& node);
    // Draws the queued nodes in the order they were met and empties the queue.
    void processRenderBins();

    // One entry per open group: its visibility class, or INSIDE where the
    // group makes its children visible.
    std::vector<int> cull_stack_;
    std::vector<AmxTransform3f> matrix_stack_;
    // Node coordinates to eye coordinates for the node being visited.
    AmxTransform3f matrix_;
    KbxRef<NyxCamera const> camera_;
    // Reuse, and keep, a node's visibility within one scene frame. A pass
    // with a camera of its own clears it: it then neither reads the cache
    // nor leaves its answers there for the frame's other passes.
    bool use_vis_cache_ = true;
    std::vector<RenderBinItem> blend_bin_;

protected:
    // Display lists being called, and perhaps compiled, around the walk.
    int list_depth_ = 0;

    // The traverse hook and the visibility test; on success the state is
    // applied and the cull entry pushed. False: skip the node.
    bool enter(NyxNode& node, int& visibility);
    void enterVisible(NyxNode& node, int entry);
    void leave(NyxNode& node);
    // Right-multiplies the current matrix and loads it; popMatrix undoes it.
    void pushMatrix(AmxTransform3f const& m);
    void popMatrix();
};
