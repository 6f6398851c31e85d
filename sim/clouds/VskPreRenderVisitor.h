#pragma once
// The pass before a frame is drawn. It walks groups and transforms, decides
// once for each node whether it lies in the camera's view and keeps the
// answer in the node for the frame, so the drawing pass does not test again.
// On the way it does what must precede drawing: visible terrains refine
// their level of detail (and update their shadows when asked), and visible
// clouds renew their impostors, at most impostor_limit_ per pass (the
// others wait for a later frame and are drawn from their old picture
// meanwhile; a negative limit renews them all). It applies no render state
// and draws nothing but the impostor pictures, which are rendered into the
// current frame buffer, so the pass runs before the frame is cleared.
//
//   scene.beginFrame();
//   camera->apply();
//   VskPreRenderVisitor pre(camera, 10);
//   scene.root_->accept(pre);
//   ... clear, scene.drawFrame(camera)
//
// Level-of-detail groups, billboards, vertex-array groups, animation nodes,
// labels and lights are not entered: the drawing pass tests those itself.

#include <vector>

#include "AmxTransform3.h"
#include "KbxRef.h"
#include "NyxCamera.h"
#include "NyxNodeVisitor.h"

class NyxNode;

class VskPreRenderVisitor : public NyxNodeVisitor {
public:
    // The camera must be held by a counted reference: the visitor keeps one.
    VskPreRenderVisitor(NyxCamera const* camera, int impostor_limit);

    void visitNode(NyxNode& node) override;
    void visitGroup(NyxGroup& group) override;
    void visitDistSortedGroup(NyxDistSortedGroup& group) override;
    void visitTransform(NyxTransform& transform) override;
    void visitRenderNode(NyxRenderNode& node) override;
    // Walked as a plain group: clouds may sit under one, and its own
    // picture is the drawing pass's.
    void visitImpostor(NyxImpostor& impostor) override;

    // NyxCamera::OUTSIDE, INSIDE or INTERSECTING, kept in the node for the
    // scene's frame. Inside a wholly visible group every node is INSIDE
    // untested.
    virtual int isVisible(NyxNode const& node, NyxCamera const& camera);

    // One entry per open group or transform, innermost last.
    std::vector<int> visibility_stack_;
    std::vector<AmxTransform3f> matrix_stack_;
    // Node coordinates to eye coordinates for the node being visited.
    AmxTransform3f matrix_;
    KbxRef<NyxCamera const> camera_;
    bool update_shadows_ = false;
    int impostor_updates_ = 0;
    int impostor_limit_;
    // Spheres this pass really tested (not taken from the cache or from a
    // wholly visible group).
    long spheres_tested_ = 0;
    // Open groups with several parents (see NyxNode's visibility cache).
    int shared_ = 0;

private:
    // The traverse hook and the visibility; false skips the node.
    bool enter(NyxNode& node, int& visibility);
    void visitChildren(NyxGroup& group, int visibility);
};
