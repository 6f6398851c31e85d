// The pass before drawing: each sphere tested once a frame, whole subtrees
// of a visible group taken without tests, answers kept per path, hidden
// and unhandled nodes left alone. No GL: the camera only tests spheres.

#include <vector>

#include <gtest/gtest.h>

#include "NyxCamera.h"
#include "NyxGroup.h"
#include "NyxLODGroup.h"
#include "NyxRenderNode.h"
#include "NyxScene.h"
#include "NyxTransform.h"
#include "VskPreRenderVisitor.h"

namespace {

// A render node of a given size at its origin.
class Ball : public NyxRenderNode {
public:
    Ball(NyxScene* scene, float radius) : NyxRenderNode(scene), radius_(radius) {}
    void recalcBSphere() override {
        bs_center_ = AmxPoint3f(0, 0, 0);
        bs_radius_ = radius_;
        bsphere_dirty_ = false;
    }
    void redraw(NyxCamera const&, AmxTransform3f const&) override {}
    float radius_;
};

class VskPreRenderVisitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        camera_ = new NyxCamera;
        camera_->viewport_ = {0, 0, 256, 256};
        camera_->setPerspective(60, 1, 1, 1000);
        // At the origin looking down -z.
        camera_->setLookAt(AmxPoint3f(0, 0, 0), AmxPoint3f(0, 0, -1), AmxVector3f(0, 1, 0));
        scene_.beginFrame();
    }

    // A transform to (x, y, z) holding a group of n balls of radius r.
    KbxRef<NyxGroup> cluster(float x, float y, float z, int n, float r) {
        AmxTransform3f m;
        m.setTranslate(x, y, z);
        KbxRef<NyxTransform> t = new NyxTransform(&scene_, m);
        KbxRef<NyxGroup> g = new NyxGroup(&scene_);
        for (int i = 0; i < n; ++i) {
            KbxRef<NyxGroup> holder = new NyxGroup(&scene_);
            holder->addChild(new Ball(&scene_, r));
            g->addChild(holder.get());
        }
        t->addChild(g.get());
        scene_.root_->addChild(t.get());
        return g;
    }

    long pass() {
        VskPreRenderVisitor pre(camera_.get(), 10);
        scene_.root_->accept(pre);
        return pre.spheres_tested_;
    }

    NyxScene scene_;
    KbxRef<NyxCamera> camera_;
};

TEST_F(VskPreRenderVisitorTest, AVisibleGroupTakesItsSubtreeUntested) {
    KbxRef<NyxGroup> inside = cluster(0, 0, -100, 5, 1);
    KbxRef<NyxGroup> behind = cluster(0, 0, 100, 3, 1);
    // The root and each cluster's transform: the one ahead wholly inside,
    // its group and five holders taken as visible; the one behind not
    // entered.
    EXPECT_EQ(pass(), 3);
    for (auto const& holder : inside->getChildren()) {
        EXPECT_EQ(holder->vis_frame_, scene_.frame_);
        EXPECT_EQ(holder->vis_result_, NyxCamera::INSIDE);
    }
    EXPECT_EQ(behind->vis_result_, NyxCamera::OUTSIDE);
    for (auto const& holder : behind->getChildren()) EXPECT_EQ(holder->vis_frame_, -1);

    // A second pass of the frame tests nothing; the next frame again.
    EXPECT_EQ(pass(), 0);
    scene_.beginFrame();
    EXPECT_EQ(pass(), 3);
}

TEST_F(VskPreRenderVisitorTest, AGroupAcrossTheEdgeTestsEachChild) {
    // Wide enough to straddle the side of the view: its members are tested,
    // the one out to the side found outside.
    KbxRef<NyxGroup> edge = new NyxGroup(&scene_);
    std::vector<KbxRef<NyxTransform>> members;
    for (float x : {0.0f, 200.0f}) {
        AmxTransform3f m;
        m.setTranslate(x, 0, -100);
        KbxRef<NyxTransform> t = new NyxTransform(&scene_, m);
        t->addChild(new Ball(&scene_, 1));
        edge->addChild(t.get());
        members.push_back(t);
    }
    scene_.root_->addChild(edge.get());
    EXPECT_EQ(pass(), 1 + 1 + 2);
    EXPECT_EQ(edge->vis_result_, NyxCamera::INTERSECTING);
    EXPECT_EQ(members[0]->vis_result_, NyxCamera::INSIDE);
    EXPECT_EQ(members[1]->vis_result_, NyxCamera::OUTSIDE);
}

// Counts the tests of one node.
class WatchingPass : public VskPreRenderVisitor {
public:
    WatchingPass(NyxCamera const* camera, NyxNode const* watched) : VskPreRenderVisitor(camera, 10), watched_(watched) {}
    int isVisible(NyxNode const& node, NyxCamera const& camera) override {
        long const before = spheres_tested_;
        int const result = VskPreRenderVisitor::isVisible(node, camera);
        if (&node == watched_ && spheres_tested_ > before) ++tests_;
        return result;
    }
    NyxNode const* watched_;
    int tests_ = 0;
};

TEST_F(VskPreRenderVisitorTest, ANodeOnTwoPathsIsTestedOncePerMatrix) {
    KbxRef<NyxGroup> shared = new NyxGroup(&scene_);
    shared->addChild(new Ball(&scene_, 1));
    auto place = [&](NyxGroup& parent, float x, float y, float z, NyxNode* child) {
        AmxTransform3f m;
        m.setTranslate(x, y, z);
        KbxRef<NyxTransform> t = new NyxTransform(&scene_, m);
        t->addChild(child);
        parent.addChild(t.get());
        return t;
    };
    // First met out to the side, under a transform that is itself in view
    // (a ball beside it brings it in): there it is outside.
    KbxRef<NyxTransform> side = place(*scene_.root_, 400, 0, -100, shared.get());
    place(*side, -400, 0, 0, new Ball(&scene_, 1));
    // Then twice under one transform ahead, through two groups, each made
    // wide by a ball far out so that neither is wholly inside.
    KbxRef<NyxGroup> a = new NyxGroup(&scene_), b = new NyxGroup(&scene_);
    for (NyxGroup* g : {a.get(), b.get()}) {
        g->addChild(shared.get());
        place(*g, g == a.get() ? -500.0f : 500.0f, 0, 0, new Ball(&scene_, 1));
    }
    AmxTransform3f ahead;
    ahead.setTranslate(0, 0, -100);
    KbxRef<NyxTransform> t = new NyxTransform(&scene_, ahead);
    t->addChild(a.get());
    t->addChild(b.get());
    scene_.root_->addChild(t.get());

    WatchingPass pass(camera_.get(), shared.get());
    scene_.root_->accept(pass);
    // Once beside (outside), once ahead; the second visit ahead is cached.
    EXPECT_EQ(pass.tests_, 2);
    int result = -1;
    AmxTransform3f const m = camera_->view_matrix_ * ahead;
    ASSERT_TRUE(shared->getCachedVisibility(scene_.frame_, NyxNode::matrixKey(m), result));
    EXPECT_EQ(result, NyxCamera::INSIDE);
}

TEST_F(VskPreRenderVisitorTest, HiddenAndUnhandledNodesAreLeftAlone) {
    KbxRef<NyxGroup> hidden = cluster(0, 0, -100, 2, 1);
    hidden->hidden_ = true;
    // A level-of-detail group is the drawing pass's: not entered here.
    KbxRef<NyxLODGroup> lod = new NyxLODGroup(&scene_);
    KbxRef<NyxGroup> under = new NyxGroup(&scene_);
    under->addChild(new Ball(&scene_, 1));
    lod->addChild(under.get());
    scene_.root_->addChild(lod.get());
    pass();
    EXPECT_EQ(hidden->vis_frame_, -1);
    for (auto const& holder : hidden->getChildren()) EXPECT_EQ(holder->vis_frame_, -1);
    EXPECT_EQ(lod->vis_frame_, -1);
    EXPECT_EQ(under->vis_frame_, -1);
}

}  // namespace
