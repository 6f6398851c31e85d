#pragma once
// The pass before a frame is drawn. It walks groups and transforms, decides
// once for each node whether it lies in the camera's view and keeps the
// answer in the node for the frame, so the drawing pass does not test again.
// On the way it does what must precede drawing: visible terrains refine
// their level of detail (and update their shadows when asked), and visible
// clouds renew their impostors. The pictures due are gathered on the way
// and rendered when the walk ends: clouds without a picture first, then
// those that waited longest, then the nearest, at most impostor_limit_
// pictures and impostor_texels_ pixels a pass (negative: no limit; the
// first picture is always taken, so a pass never renews nothing). The
// others wait for a later frame and are drawn from their old picture
// meanwhile. It applies no render state and draws nothing but the impostor
// pictures, which may go to the current frame buffer, so the pass runs
// before the frame is cleared.
//
//   scene.beginFrame();
//   camera->apply();
//   VskPreRenderVisitor pre(camera, 10);
//   pre.impostor_texels_ = VskPreRenderVisitor::frame_texels;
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
class VskCloud;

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
    // A frame's worth of picture pixels: four of the default 128 x 128.
    static constexpr long frame_texels = 4L * 128 * 128;
    // Renewed by this pass: pictures and their pixels.
    int impostor_updates_ = 0;
    long impostor_texels_renewed_ = 0;
    int impostor_limit_;
    long impostor_texels_ = -1;
    // Pictures still due after the pass, left for a later one.
    int impostors_waiting_ = 0;
    // Spheres this pass really tested (not taken from the cache or from a
    // wholly visible group).
    long spheres_tested_ = 0;
    // Open groups with several parents (see NyxNode's visibility cache).
    int shared_ = 0;

    // Renders the pictures gathered so far within the limits; the walk
    // calls it when it ends.
    void renewImpostors();

private:
    struct Due {
        VskCloud* cloud;
        AmxTransform3f matrix;
        int size;       // side of the picture, pixels
        bool missing;   // nothing to draw yet
        int waited;     // passes it was left for later
        float distance; // eye to the cloud's sphere
    };

    // The traverse hook and the visibility; false skips the node.
    bool enter(NyxNode& node, int& visibility);
    void visitChildren(NyxGroup& group, int visibility);

    std::vector<Due> due_;
    int depth_ = 0;  // open groups and transforms
};
