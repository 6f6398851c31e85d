#pragma once
// Finds the render nodes under a pick region: walks the tree like the
// drawing (transforms, levels of detail, billboards, vertex arrays, the
// same culling against the camera's whole frustum) and draws each visible
// render node alone in GL selection mode, recording a hit with its depth
// and the groups above it whenever the node drew into the region. The
// caller sets up the pick projection (NyxScene::pick does).

#include <vector>

#include "AmxTransform3.h"
#include "KbxRef.h"
#include "NyxCamera.h"
#include "NyxNode.h"
#include "NyxNodeVisitor.h"

class NyxPickVisitor : public NyxNodeVisitor {
public:
    struct HitRecord {
        // The nearer of the hit's window depths, scaled to [0, 2).
        float depth = 0;
        KbxRef<NyxNode> node;
        // The groups from the root down, without the node and without
        // level-of-detail groups.
        std::vector<KbxRef<NyxNode>> path;

        bool operator<(HitRecord const& other) const { return depth < other.depth; }
    };

    // The camera must be held by a counted reference: the visitor keeps one.
    explicit NyxPickVisitor(NyxCamera const* camera);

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
    void visitDistSortedGroup(NyxDistSortedGroup& group) override;
    // Picked as a plain group: its children are what the picture shows.
    void visitImpostor(NyxImpostor& impostor) override;

    int isVisible(NyxNode const& node, NyxCamera const& camera);

    // In the order the walk found them.
    std::vector<HitRecord> hits_;

private:
    // isVisible with the visitor's camera; on success the entry is pushed.
    bool enter(NyxNode& node);
    void pushMatrix(AmxTransform3f const& m);
    void popMatrix();

    std::vector<KbxRef<NyxNode>> path_;
    std::vector<int> vis_stack_;
    std::vector<AmxTransform3f> matrix_stack_;
    AmxTransform3f matrix_;
    KbxRef<NyxCamera const> camera_;
};
