// Transforms, LOD groups and distance-sorted groups: their spheres, level
// choice, back-to-front order, and what a file keeps of them.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "NyxCamera.h"
#include "NyxDistSortedGroup.h"
#include "NyxLODGroup.h"
#include "NyxNativeIO.h"
#include "NyxNodeVisitor.h"
#include "NyxScene.h"
#include "NyxTransform.h"
#include "SceneTestNodes.h"
#include "TestSupport.h"

namespace {

using scenetest::Leaf;

// Measures, picks, sorts and saves small graphs of groups whose leaves or centres are placed by
// hand, so that the expected values can be worked out from the numbers in the test. Nothing is
// drawn: the tests call recalcBSphere, selectChild, sortChildren and accept directly and look at
// what the nodes then hold. Tests about files send the graph through roundTrip, which loads the
// copy into the same scene. gtest makes a new fixture for each test, so scene, directory and file
// counter start fresh.
class NyxGroupKindsTest : public ::testing::Test {
protected:
    KbxRef<Leaf> leaf(char const* name, float x, float y, float z, float r) {
        KbxRef<Leaf> l = new Leaf(&scene_, name);
        l->setSphere(x, y, z, r);
        return l;
    }
    // Saves the graph under a new name (t0.nyx, then t1.nyx) and loads it again. A failed save is
    // only noted, because ASSERT cannot be used where a value is returned, so callers must check
    // the result for null before they use it.
    KbxRef<NyxGroup> roundTrip(NyxGroup const* root) {
        std::string const path = tmp_.file("t" + std::to_string(files_++) + ".nyx");
        NyxNativeIO out;
        EXPECT_TRUE(out.save(root, path.c_str(), nullptr));
        NyxNativeIO in;
        return in.load(&scene_, path.c_str(), nullptr, nullptr);
    }
    NyxScene scene_;
    vttest::TempDir tmp_;
    int files_ = 0;
};

TEST_F(NyxGroupKindsTest, TransformMapsTheChildrensSphere) {
    struct Case {
        char const* what;
        AmxTransform3f m;
        AmxPoint3f centre;
        float radius;
    };
    AmxTransform3f move, scale, stretch, turn;
    move.setTranslate(10, 0, -2);
    scale.setScale(-3);
    // Writing the elements directly does not touch flags_, so the kind is set by hand. The centre
    // (1, 2, 3) goes to (2, 10, 1.5) and the radius to 2 * 5 = 10, enough to enclose the stretched
    // sphere along all three axes.
    stretch.m_[0] = 2, stretch.m_[5] = 5, stretch.m_[10] = 0.5f, stretch.flags_ = AmxTransform3f::GENERAL;
    turn.rotateZ(static_cast<float>(M_PI / 2));
    std::vector<Case> const cases = {
        {"identity", AmxTransform3f(), {1, 2, 3}, 2},
        {"translation moves, keeps the radius", move, {11, 2, 1}, 2},
        {"uniform scale by |s|", scale, {-3, -6, -9}, 6},
        {"non-uniform: the largest axis", stretch, {2, 10, 1.5f}, 10},
        {"rotation", turn, {-2, 1, 3}, 2},
    };
    for (auto const& c : cases) {
        KbxRef<NyxTransform> t = new NyxTransform(&scene_, c.m);
        t->addChild(leaf("a", 1, 2, 3, 2).get());
        t->recalcBSphere();
        EXPECT_NEAR(t->bs_center_.x, c.centre.x, 1e-5) << c.what;
        EXPECT_NEAR(t->bs_center_.y, c.centre.y, 1e-5) << c.what;
        EXPECT_NEAR(t->bs_center_.z, c.centre.z, 1e-5) << c.what;
        EXPECT_NEAR(t->bs_radius_, c.radius, 1e-5) << c.what;
    }
}

TEST_F(NyxGroupKindsTest, TransformNamesAndInvalidation) {
    KbxRef<NyxTransform> plain = new NyxTransform(&scene_);
    EXPECT_EQ(plain->name_, "(Transform)");
    EXPECT_EQ(plain->getType(), 0x30003u);
    EXPECT_TRUE(plain->isOfType(NyxGroup::Type()));
    KbxRef<NyxTransform> built = new NyxTransform(&scene_, AmxTransform3f());
    EXPECT_EQ(built->name_, "(Group)");

    KbxRef<NyxGroup> parent = new NyxGroup(&scene_);
    parent->addChild(plain.get());
    // Recalculated before the matrix changes, so that the dirty mark found below comes from
    // setTransMatrix reaching up to the parent and not from addChild.
    parent->recalcBSphere();
    AmxTransform3f m;
    m.setTranslate(1, 1, 1);
    plain->setTransMatrix(m);
    EXPECT_TRUE(parent->bsphere_dirty_);
    EXPECT_EQ(plain->getTransMatrix().flags_, AmxTransform3f::TRANSLATION);
}

TEST_F(NyxGroupKindsTest, LODPicksTheLevelOfTheDistance) {
    KbxRef<NyxLODGroup> lod = new NyxLODGroup(&scene_);
    EXPECT_EQ(lod->selectChild(10), nullptr);
    KbxRef<Leaf> near = leaf("near", 0, 0, 0, 1), mid = leaf("mid", 0, 0, 0, 1), far = leaf("far", 0, 0, 0, 1);
    lod->addChild(near.get());
    EXPECT_EQ(lod->selectChild(1e9), near.get());
    lod->addChild(mid.get());
    lod->addChild(far.get());
    for (auto const& level : lod->getLevels()) EXPECT_EQ(level.range, 0);
    // Set out of order, sorted on each change.
    lod->setTolerance(2, 100);  // far is still last among three zeros
    // The index counts levels in their sorted order at the time of the call. The ranges go 0, 0,
    // 100, then 0, 0, 1000, then 0, 100, 1000, so far stays at index 2 and mid at 1 throughout.
    lod->setTolerance(2, 1000);
    lod->setTolerance(1, 100);
    ASSERT_EQ(lod->getLevels()[0].node.get(), near.get());
    ASSERT_EQ(lod->getLevels()[2].node.get(), far.get());

    struct Case {
        double distance;
        NyxNode* expected;
    };
    // A level holds from its own range up to the next: with ranges 0, 100 and 1000, distance 100
    // already gives mid and 999 still does.
    for (Case c : {Case{50, near.get()}, {100, mid.get()}, {999, mid.get()}, {5000, far.get()}})
        EXPECT_EQ(lod->selectChild(c.distance), c.expected) << c.distance;
    lod->forced_level_ = 2;
    EXPECT_EQ(lod->selectChild(0), far.get());
    lod->forced_level_ = 7;  // names no level: ignored
    EXPECT_EQ(lod->selectChild(0), near.get());

    // Level 0's own range is never compared.
    KbxRef<NyxLODGroup> two = new NyxLODGroup(&scene_);
    two->addChild(near.get());
    two->addChild(far.get());
    two->setTolerance(1, 1000);
    two->setTolerance(0, 500);
    // The ranges are now 500 and 1000, and distance 10 lies below both; the first level is still
    // the answer, not null.
    EXPECT_EQ(two->selectChild(10), near.get());
}

TEST_F(NyxGroupKindsTest, LODLevelsFollowTheChildren) {
    KbxRef<NyxLODGroup> lod = new NyxLODGroup(&scene_);
    KbxRef<NyxGroup> nested = new NyxGroup(&scene_);
    KbxRef<Leaf> deep = leaf("deep", 0, 0, 0, 1), top = leaf("top", 0, 0, 0, 1);
    nested->addChild(deep.get());
    lod->addChild(nested.get());
    lod->addChild(top.get());
    EXPECT_EQ(lod->findNode("deep"), deep.get());

    // deep is no direct child of lod: the call goes down into nested, removes it there and leaves
    // both levels in place.
    EXPECT_TRUE(lod->deleteChild(deep.get()));
    EXPECT_EQ(lod->getLevels().size(), 2u);
    EXPECT_TRUE(lod->deleteChild(top.get()));
    ASSERT_EQ(lod->getLevels().size(), 1u);
    EXPECT_EQ(lod->getLevels()[0].node.get(), nested.get());
    EXPECT_TRUE(top->getParents().empty());
}

TEST_F(NyxGroupKindsTest, DistSortedGroupPutsTheFarthestFirst) {
    KbxRef<NyxDistSortedGroup> sorted = new NyxDistSortedGroup(&scene_);
    EXPECT_EQ(sorted->name_, "(Sorted Group)");
    EXPECT_EQ(sorted->getType(), NyxGroup::Type());
    // Groups placed by hand, so that the file below can hold them.
    auto placed = [&](char const* name, float z) {
        KbxRef<NyxGroup> g = scenetest::group(&scene_, name);
        g->bs_center_ = AmxPoint3f(0, 0, z);
        // With the mark left set, a recalculation could replace the placed centre by that of an
        // empty group.
        g->bsphere_dirty_ = false;
        return g;
    };
    KbxRef<NyxGroup> near = placed("near", -1), far = placed("far", -10);
    sorted->addChild(near.get());
    sorted->addChild(far.get());

    NyxCamera camera;
    AmxTransform3f view;  // eye at the origin looking down -z
    sorted->sortChildren(camera, view);
    ASSERT_EQ(sorted->getChildren()[0].get(), far.get());
    auto const& item = sorted->getCache().at(&camera);
    EXPECT_DOUBLE_EQ(item.sorted[0].dist2, 100);
    EXPECT_FALSE(item.children_changed);

    // Seen from beyond the far child the order turns round.
    view.setTranslate(0, 0, 20);
    // Moving the world by +20 puts the eye at z = -20. near is then 19 units away and far 10, so
    // near comes first.
    sorted->sortChildren(camera, view);
    EXPECT_EQ(sorted->getChildren()[0].get(), near.get());
    EXPECT_FLOAT_EQ(sorted->getCache().at(&camera).eye[2], -20);

    // Stored as a plain group in the sorted order.
    KbxRef<NyxGroup> root = new NyxGroup(&scene_);
    root->addChild(sorted.get());
    KbxRef<NyxGroup> back = roundTrip(root.get());
    ASSERT_TRUE(back);
    ASSERT_EQ(back->getChildren().size(), 1u);
    auto* group = back->getChildren()[0].get();
    // typeid asks for the exact class, where a dynamic_cast would also accept a derived one.
    EXPECT_EQ(typeid(*group), typeid(NyxGroup));
    auto const& children = static_cast<NyxGroup*>(group)->getChildren();
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0]->name_, "near");

    sorted->addChild(leaf("more", 0, 0, 0, 1).get());
    EXPECT_TRUE(sorted->getCache().at(&camera).children_changed);
}

TEST_F(NyxGroupKindsTest, EachKindReachesItsOwnVisit) {
    struct Recorder : NyxNodeVisitor {
        std::string seen;
        void visitGroup(NyxGroup&) override { seen += "G"; }
        void visitTransform(NyxTransform&) override { seen += "T"; }
        void visitLODGroup(NyxLODGroup&) override { seen += "L"; }
        void visitDistSortedGroup(NyxDistSortedGroup&) override { seen += "D"; }
    } recorder;
    // Each kind adds one letter through its own accept; one that fell back to visitGroup would
    // show as a second G. The references in the list keep the nodes alive through the loop.
    for (KbxRef<NyxNode> n : {KbxRef<NyxNode>(new NyxGroup(&scene_)), KbxRef<NyxNode>(new NyxTransform(&scene_)),
                              KbxRef<NyxNode>(new NyxLODGroup(&scene_)),
                              KbxRef<NyxNode>(new NyxDistSortedGroup(&scene_))})
        n->accept(recorder);
    EXPECT_EQ(recorder.seen, "GTLD");
}

TEST_F(NyxGroupKindsTest, FilesKeepMatricesAndLevelRanges) {
    KbxRef<NyxGroup> root = new NyxGroup(&scene_);
    AmxTransform3f m;
    m.rotate(0.5f, 0, 0.6f, 0.8f);
    m.m_[12] = 3;
    KbxRef<NyxTransform> t = new NyxTransform(&scene_, m);
    t->name_ = "t";
    KbxRef<NyxLODGroup> lod = new NyxLODGroup(&scene_);
    lod->name_ = "lod";
    KbxRef<NyxGroup> a = scenetest::group(&scene_, "a"), b = scenetest::group(&scene_, "b");
    lod->addChild(a.get());
    lod->addChild(b.get());
    // The higher range goes first. Giving a its 40 while b still had 0 would sort b in front, and
    // index 1 would then mean a.
    lod->setTolerance(1, 250);
    lod->setTolerance(0, 40);
    // a shared level child: written once, found again by its id
    t->addChild(b.get());
    root->addChild(t.get());
    root->addChild(lod.get());

    KbxRef<NyxGroup> back = roundTrip(root.get());
    ASSERT_TRUE(back);
    auto* t2 = dynamic_cast<NyxTransform*>(back->findNode("t"));
    ASSERT_NE(t2, nullptr);
    // Compared without tolerance: the file has to give back each float exactly.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(t2->getTransMatrix().m_[i], m.m_[i]) << i;
    EXPECT_EQ(t2->getTransMatrix().flags_, m.flags_);
    auto* lod2 = dynamic_cast<NyxLODGroup*>(back->findNode("lod"));
    ASSERT_NE(lod2, nullptr);
    ASSERT_EQ(lod2->getLevels().size(), 2u);
    EXPECT_EQ(lod2->getLevels()[0].node->name_, "a");
    EXPECT_EQ(lod2->getLevels()[0].range, 40);
    EXPECT_EQ(lod2->getLevels()[1].node->name_, "b");
    EXPECT_EQ(lod2->getLevels()[1].range, 250);
    // One node with two parents, t and lod. Had b been written twice, each copy would have one.
    EXPECT_EQ(lod2->getLevels()[1].node->getParents().size(), 2u);
}

}  // namespace
