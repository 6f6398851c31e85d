// Picking through GL selection on llvmpipe: hits nearest first with the
// groups above them, nodes that cannot be seen never hit.

#include <GL/gl.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "DrawTestNodes.h"
#include "GLTestSupport.h"
#include "NyxLODGroup.h"
#include "NyxScene.h"

namespace {

using drawtest::Square;

// Refuses every traversal.
class Veto : public NyxTransform {
public:
    explicit Veto(NyxScene* scene) : NyxTransform(scene) {}
    bool traverse(NyxCamera const&, AmxTransform3f const&) override { return false; }
};

class NyxPickTest : public vttest::GLContextTest {
protected:
    // A small square one unit up at distance 3 (window row 202 from the
    // bottom) in front of a large one at distance 5 under a level of
    // detail; both under a named group.
    NyxPickTest() {
        near_ = new Square(&scene_, NyxColor4f(1, 0, 0, 1), 0.5f);
        far_ = new Square(&scene_, NyxColor4f(0, 0, 1, 1), 2);
        group_ = new NyxGroup(&scene_);
        KbxRef<NyxLODGroup> lod = new NyxLODGroup(&scene_);
        lod->addChild(far_.get());
        near_place_ = drawtest::at(&scene_, 0, 1, -3, near_.get());
        far_place_ = drawtest::at(&scene_, 0, 0, -5, lod.get());
        group_->addChild(far_place_.get());
        group_->addChild(near_place_.get());
        scene_.root_->addChild(group_.get());
    }

    NyxScene scene_;
    KbxRef<NyxCamera> camera_ = drawtest::camera(width);
    KbxRef<Square> near_, far_;
    KbxRef<NyxGroup> group_;
    KbxRef<NyxTransform> near_place_, far_place_;
};

TEST_F(NyxPickTest, OverlappingNodesComeNearestFirstWithTheirGroups) {
    // The lower square is met first; the nearer comes back first.
    std::vector<NyxPickVisitor::HitRecord> hits;
    ASSERT_EQ(scene_.pick(camera_.get(), width / 2, height - 202, hits), 2);
    EXPECT_EQ(hits[0].node.get(), near_.get());
    EXPECT_EQ(hits[1].node.get(), far_.get());
    EXPECT_LT(hits[0].depth, hits[1].depth);
    EXPECT_GT(hits[0].depth, 0);
    // Root, group, transform; the level of detail is left out.
    ASSERT_EQ(hits[0].path.size(), 3u);
    EXPECT_EQ(hits[0].path[0].get(), scene_.root_.get());
    EXPECT_EQ(hits[0].path[1].get(), group_.get());
    EXPECT_EQ(hits[0].path[2].get(), near_place_.get());
    ASSERT_EQ(hits[1].path.size(), 3u);
    EXPECT_EQ(hits[1].path[1].get(), group_.get());
    EXPECT_EQ(hits[1].path[2].get(), far_place_.get());

    std::vector<KbxRef<NyxNode>> nodes{group_.get()};
    ASSERT_EQ(scene_.pick(camera_.get(), width / 2, height - 202, nodes), 2);
    EXPECT_EQ(nodes[0].get(), near_.get());
    EXPECT_EQ(nodes[1].get(), far_.get());

    // Rows count from the top: the mirrored row holds only the far square.
    ASSERT_EQ(scene_.pick(camera_.get(), width / 2, 202, nodes), 1);
    EXPECT_EQ(nodes[0].get(), far_.get());
    // Beside both.
    EXPECT_EQ(scene_.pick(camera_.get(), 5, 5, nodes), 0);
    EXPECT_TRUE(nodes.empty());
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(NyxPickTest, NodesThatAreNotDrawnAreNeverHit) {
    KbxRef<Veto> veto = new Veto(&scene_);
    std::vector<KbxRef<NyxNode>> nodes;
    // The node itself, or the transform above it.
    for (NyxNode* hidden : {static_cast<NyxNode*>(near_.get()), static_cast<NyxNode*>(near_place_.get())}) {
        hidden->hidden_ = true;
        ASSERT_EQ(scene_.pick(camera_.get(), width / 2, height - 202, nodes), 1) << hidden->name_;
        EXPECT_EQ(nodes[0].get(), far_.get());
        hidden->hidden_ = false;
    }
    // Below a transform that refuses to be traversed.
    group_->deleteChild(near_place_.get());
    veto->addChild(near_place_.get());
    group_->addChild(veto.get());
    ASSERT_EQ(scene_.pick(camera_.get(), width / 2, height - 202, nodes), 1);
    EXPECT_EQ(nodes[0].get(), far_.get());
}

TEST_F(NyxPickTest, LeavesTheProjectionAsFoundAndTheViewLoaded) {
    camera_->apply();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glScalef(2, 3, 4);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    std::vector<KbxRef<NyxNode>> nodes;
    scene_.pick(camera_.get(), width / 2, height / 2, nodes);
    float m[16];
    glGetFloatv(GL_PROJECTION_MATRIX, m);
    EXPECT_EQ(m[0], 2);
    EXPECT_EQ(m[5], 3);
    EXPECT_EQ(m[10], 4);
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(m[i], camera_->view_matrix_.m_[i]) << i;
    GLint mode = 0;
    glGetIntegerv(GL_RENDER_MODE, &mode);
    EXPECT_EQ(mode, GL_RENDER);
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(NyxPickTest, TheRowIsFlippedAgainstTheViewportHeight) {
    // One window unit per pixel, and a target half a pixel across at the
    // centre of pixel (x0, y0) counted from the bottom: smaller than the
    // 5 x 5 pick region, so the rows and columns that hit it show where
    // the region was centred. A region centred on row c (from the bottom)
    // reaches it for c = y0 - 2 ... y0 + 3, that is for the clicked rows
    // height - y0 - 3 ... height - y0 + 2 counted from the top; a flip one
    // row off moves that range by one.
    NyxScene scene;
    KbxRef<NyxCamera> ortho = new NyxCamera;
    ortho->viewport_ = {0, 0, width, height};
    ortho->setOrtho(0, width, 0, height, -10, 10);
    ortho->setLookAt(0, 0, 0, 0, 0, -1, 0, 1, 0);
    int const x0 = width / 3, y0 = height / 4;
    KbxRef<Square> dot = new Square(&scene, NyxColor4f(1, 1, 1, 1), 0.25f);
    scene.root_->addChild(drawtest::at(&scene, x0 + 0.5f, y0 + 0.5f, 0, dot.get()).get());

    std::vector<KbxRef<NyxNode>> nodes;
    std::vector<int> rows, columns;
    for (int y = height - y0 - 8; y <= height - y0 + 8; ++y)
        if (scene.pick(ortho.get(), x0, y, nodes) > 0) rows.push_back(y);
    for (int x = x0 - 8; x <= x0 + 8; ++x)
        if (scene.pick(ortho.get(), x, height - y0, nodes) > 0) columns.push_back(x);
    std::vector<int> want_rows, want_columns;
    for (int k = -3; k <= 2; ++k) want_rows.push_back(height - y0 + k);
    for (int k = -2; k <= 3; ++k) want_columns.push_back(x0 + k);
    EXPECT_EQ(rows, want_rows);
    EXPECT_EQ(columns, want_columns);
    EXPECT_EQ(glErrors(), 0u);
}

}  // namespace
