// Nodes and groups: parent links, lazy bounding spheres, the effective state
// along the first parent, and the searches by name and kind.

#include <GL/gl.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "NyxScene.h"
#include "SceneTestNodes.h"

namespace {

using scenetest::Leaf;

// Copies the names in list order and keeps duplicates, so a test can compare the result of a
// search with a literal list, and a mismatch prints as names rather than pointers.
std::vector<std::string> names(std::vector<KbxRef<NyxNode>> const& nodes) {
    std::vector<std::string> out;
    for (auto const& n : nodes) out.push_back(n->name_);
    return out;
}

// gtest builds a new fixture for each test, so no test sees another's nodes. Nodes take a raw
// pointer to the scene, which outlives the references held by the tests: locals end before the
// fixture does, and members of a derived fixture are destroyed before this base's scene.
class NyxNodeTest : public ::testing::Test {
protected:
    NyxScene scene_;
};

TEST_F(NyxNodeTest, ConstructedDefaults) {
    KbxRef<Leaf> leaf = new Leaf(&scene_);
    EXPECT_EQ(leaf->getType(), 0x3u);
    EXPECT_EQ(leaf->name_, "(Node)");
    EXPECT_TRUE(leaf->push_state_);
    EXPECT_TRUE(leaf->bsphere_dirty_);
    EXPECT_FALSE(leaf->hidden_);
    EXPECT_EQ(leaf->vis_result_, 0);
    EXPECT_EQ(leaf->vis_frame_, -1);
    EXPECT_EQ(leaf->bs_radius_, 0);
    EXPECT_FALSE(leaf->state_);
    KbxRef<NyxGroup> group = new NyxGroup(&scene_);
    // The group's code contains all the bits of the plain node's 0x3, which is why a type search
    // for 0x3 also returns groups.
    EXPECT_EQ(group->getType(), 0x10003u);
    EXPECT_EQ(group->name_, "(Group)");
    EXPECT_EQ(group->list_stamp_, -1);
    EXPECT_FALSE(group->use_display_list_);
}

TEST_F(NyxNodeTest, ParentArgumentLinksOneWayAndStillPassesInvalidation) {
    KbxRef<NyxGroup> parent = new NyxGroup(&scene_);
    // The constructor argument records the parent in the leaf only. The parent's child list is
    // filled by addChild(), so a walk down from the parent would not meet this leaf.
    KbxRef<Leaf> leaf = new Leaf(&scene_, "leaf", parent.get());
    ASSERT_EQ(leaf->getParents().size(), 1u);
    EXPECT_EQ(leaf->getParents()[0], parent.get());
    EXPECT_TRUE(parent->getChildren().empty());

    // A new node starts dirty. Without this recalculation the last check would hold even if the
    // invalidation never reached the parent.
    parent->recalcBSphere();
    ASSERT_FALSE(parent->bsphere_dirty_);
    leaf->invalidateBSphere();
    EXPECT_TRUE(parent->bsphere_dirty_);
}

TEST_F(NyxNodeTest, InvalidationReachesEveryAncestorOnEveryPath) {
    KbxRef<NyxGroup> root = new NyxGroup(&scene_);
    KbxRef<NyxGroup> a = new NyxGroup(&scene_);
    KbxRef<NyxGroup> b = new NyxGroup(&scene_);
    KbxRef<Leaf> leaf = new Leaf(&scene_);
    root->addChild(a.get());
    root->addChild(b.get());
    a->addChild(leaf.get());
    b->addChild(leaf.get());
    leaf->setSphere(1, 2, 3, 4);
    root->recalcBSphere();
    EXPECT_EQ(leaf->recalcs_, 1);  // met on both paths, recomputed while dirty only
    for (NyxNode* n : std::vector<NyxNode*>{root.get(), a.get(), b.get(), leaf.get()}) EXPECT_FALSE(n->bsphere_dirty_);

    leaf->setSphere(0, 0, 0, 1);
    for (NyxNode* n : std::vector<NyxNode*>{root.get(), a.get(), b.get(), leaf.get()}) EXPECT_TRUE(n->bsphere_dirty_);
    // A clean subtree is not recomputed again.
    a->recalcBSphere();
    // Recalculating a has already cleaned the shared leaf, while b is still dirty. b must
    // therefore build its sphere from the one stored in the leaf, leaving the count as it is.
    int const after_a = leaf->recalcs_;
    b->recalcBSphere();
    EXPECT_EQ(leaf->recalcs_, after_a);
}

TEST_F(NyxNodeTest, GroupSphereMergesChildrenInOrder) {
    struct Sphere {
        float x, y, z, r;
    };
    struct Case {
        char const* what;
        std::vector<Sphere> children;
        Sphere expected;
    };
    // The merged spheres span both children exactly. For the disjoint pair the extent on x runs
    // from -1 to 11, giving centre 5 and radius 6; for the overlapping pair y runs from -2 to 4,
    // giving centre 1 and radius 3. Order matters for radius 0: such a child replaces the result
    // only while that still has radius 0 itself.
    std::vector<Case> const cases = {
        {"empty keeps its centre", {}, {0, 0, 0, 0}},
        {"one child", {{1, 2, 3, 4}}, {1, 2, 3, 4}},
        {"all radius 0: the last", {{1, 0, 0, 0}, {5, 6, 7, 0}}, {5, 6, 7, 0}},
        {"radius 0 after a sphere ignored", {{1, 0, 0, 2}, {9, 9, 9, 0}}, {1, 0, 0, 2}},
        {"inside ignored", {{0, 0, 0, 10}, {1, 1, 1, 2}}, {0, 0, 0, 10}},
        {"enclosing taken", {{1, 0, 0, 1}, {0, 0, 0, 5}}, {0, 0, 0, 5}},
        {"disjoint merged", {{0, 0, 0, 1}, {10, 0, 0, 1}}, {5, 0, 0, 6}},
        {"overlapping merged", {{0, 0, 0, 2}, {0, 3, 0, 1}}, {0, 1, 0, 3}},
    };
    for (auto const& c : cases) {
        // A new group per case, since children and a centre left from the previous case would
        // change the result.
        KbxRef<NyxGroup> g = new NyxGroup(&scene_);
        for (auto const& s : c.children) {
            KbxRef<Leaf> leaf = new Leaf(&scene_);
            leaf->setSphere(s.x, s.y, s.z, s.r);
            g->addChild(leaf.get());
        }
        g->recalcBSphere();
        EXPECT_FLOAT_EQ(g->bs_center_.x, c.expected.x) << c.what;
        EXPECT_FLOAT_EQ(g->bs_center_.y, c.expected.y) << c.what;
        EXPECT_FLOAT_EQ(g->bs_center_.z, c.expected.z) << c.what;
        EXPECT_FLOAT_EQ(g->bs_radius_, c.expected.r) << c.what;
        EXPECT_FALSE(g->bsphere_dirty_) << c.what;
    }
}

TEST_F(NyxNodeTest, EffectiveStateFollowsTheFirstParent) {
    KbxRef<NyxGroup> first = new NyxGroup(&scene_);
    KbxRef<NyxGroup> second = new NyxGroup(&scene_);
    KbxRef<Leaf> leaf = new Leaf(&scene_);
    // The order of these two calls decides which group the leaf inherits from, so swapping them
    // would reverse the expectations below.
    first->addChild(leaf.get());
    second->addChild(leaf.get());
    EXPECT_FALSE(leaf->isEnabled(GL_BLEND));  // no state anywhere

    // The two states differ on purpose: blending is set only in the first, lighting is set
    // oppositely in both, and fog only in the second. A lookup that merged the parents or took the
    // latest one would fail at least one check.
    first->state_ = new NyxState;
    second->state_ = new NyxState;
    first->state_->enable(GL_BLEND);
    first->state_->disable(GL_LIGHTING);
    second->state_->enable(GL_LIGHTING);
    second->state_->enable(GL_FOG);
    EXPECT_TRUE(leaf->isEnabled(GL_BLEND));
    EXPECT_FALSE(leaf->isEnabled(GL_LIGHTING));
    EXPECT_FALSE(leaf->isEnabled(GL_FOG));  // only the oldest link counts

    // The node's own state wins either way; what it does not name is
    // inherited.
    leaf->state_ = new NyxState;
    leaf->state_->disable(GL_BLEND);
    leaf->state_->enable(GL_LIGHTING);
    EXPECT_FALSE(leaf->isEnabled(GL_BLEND));
    EXPECT_TRUE(leaf->isEnabled(GL_LIGHTING));
    leaf->state_ = nullptr;

    // Attributes likewise, keyed by the full type code.
    class Attr : public NyxStateAttribute {
    public:
        explicit Attr(std::uint32_t code) { type_ = code; }
        void apply() override {}
        KbxRef<NyxStateAttribute> cloneType() const override { return new Attr(type_); }
    };
    // Two attributes share one code, so only the pointer tells whether the parent's or the leaf's
    // own was returned. The third code differs but has the same low bits, 0x11; a lookup by those
    // bits alone would confuse them, and asking for 0x11 itself must find nothing.
    KbxRef<Attr> blend = new Attr(0x80011);
    KbxRef<Attr> other_blend = new Attr(0x80011);
    KbxRef<Attr> depth = new Attr(0x800011);
    first->state_->addAttribute(blend.get());
    second->state_->addAttribute(depth.get());
    EXPECT_EQ(leaf->getStateAttribute(0x80011), blend.get());
    EXPECT_EQ(leaf->getStateAttribute(0x800011), nullptr);
    leaf->state_ = new NyxState;
    leaf->state_->addAttribute(other_blend.get());
    EXPECT_EQ(leaf->getStateAttribute(0x80011), other_blend.get());
    EXPECT_EQ(leaf->getStateAttribute(0x11), nullptr);
}

// root(a(x, shared), b(shared, lamp)): names chosen to overlap.
class NyxNodeSearchTest : public NyxNodeTest {
protected:
    // The leaf "aileron" hangs under both wings, so the tree has six nodes but seven places. The
    // walks below count places, and the left wing comes first because it is added first.
    void SetUp() override {
        root_ = scenetest::group(&scene_, "root");
        KbxRef<NyxGroup> a = scenetest::group(&scene_, "wing_left");
        KbxRef<NyxGroup> b = scenetest::group(&scene_, "wing_right");
        shared_ = new Leaf(&scene_, "aileron");
        // A node of another branch of the code tree: the object bit only.
        lamp_ = new Leaf(&scene_, "lamp");
        root_->addChild(a.get());
        root_->addChild(b.get());
        a->addChild(new Leaf(&scene_, "flap_left"));
        a->addChild(shared_.get());
        b->addChild(shared_.get());
        b->addChild(lamp_.get());
    }
    KbxRef<NyxGroup> root_;
    KbxRef<Leaf> shared_;
    KbxRef<Leaf> lamp_;
};

TEST_F(NyxNodeSearchTest, FindNodeIsExactAndDepthFirst) {
    EXPECT_EQ(root_->findNode("root"), root_.get());
    EXPECT_EQ(root_->findNode("aileron"), shared_.get());
    EXPECT_EQ(root_->findNode("flap_left")->name_, "flap_left");
    // A prefix of an existing name is no match, and neither is a name with a trailing blank.
    EXPECT_EQ(root_->findNode("flap"), nullptr);
    EXPECT_EQ(root_->findNode("aileron "), nullptr);
    EXPECT_EQ(root_->findNode(""), nullptr);
}

TEST_F(NyxNodeSearchTest, FindNodeSubstrListsInWalkOrder) {
    struct Case {
        std::string text;
        std::vector<std::string> found;
    };
    std::vector<Case> const cases = {
        {"", {"root", "wing_left", "flap_left", "aileron", "wing_right", "aileron", "lamp"}},
        {"left", {"wing_left", "flap_left"}},
        {"aileron", {"aileron", "aileron"}},  // once per place it sits in
        {"Wing", {}},
    };
    for (auto const& c : cases) {
        std::vector<KbxRef<NyxNode>> found;
        EXPECT_EQ(root_->findNodeSubstr(c.text, found), static_cast<int>(c.found.size())) << c.text;
        EXPECT_EQ(names(found), c.found) << c.text;
    }
}

TEST_F(NyxNodeSearchTest, FindTypeTestsTheWholeCode) {
    // 0x8001 & 0x3 is 0x1, not 0x3, so the search for 0x3 must skip this leaf. A test for any
    // common bit would find 7 places instead of 6.
    lamp_->setType(0x8001);  // as a light source's code
    std::vector<KbxRef<NyxNode>> found;
    EXPECT_EQ(root_->findType(0x3, found), 6);
    EXPECT_EQ(names(found),
              (std::vector<std::string>{"root", "wing_left", "flap_left", "aileron", "wing_right", "aileron"}));
    found.clear();
    EXPECT_EQ(root_->findType(0x10003, found), 3);
    found.clear();
    EXPECT_EQ(root_->findType(0x8001, found), 1);
    EXPECT_EQ(found[0].get(), lamp_.get());
    found = {shared_};  // appended to, never cleared
    // The return value counts only what this call added: 7 places, while the list holds 8 with the
    // entry put there before.
    EXPECT_EQ(root_->findType(0x1, found), 7);
    EXPECT_EQ(found.size(), 8u);
}

TEST_F(NyxNodeSearchTest, DeleteChildRemovesOneOccurrence) {
    // These references let the test inspect the groups after the deletions and keep b alive once
    // the root has dropped it.
    KbxRef<NyxGroup> a = dynamic_cast<NyxGroup*>(root_->findNode("wing_left"));
    KbxRef<NyxGroup> b = dynamic_cast<NyxGroup*>(root_->findNode("wing_right"));
    ASSERT_EQ(shared_->getParents().size(), 2u);
    // Cleans the whole tree first, so the dirty flags checked after the deletion can only come
    // from the deletion.
    root_->recalcBSphere();

    // The search covers what lies below the group, so the root does not find itself.
    EXPECT_FALSE(root_->deleteChild(root_.get()));
    // The first place a depth-first walk meets it: in a, nested.
    EXPECT_TRUE(root_->deleteChild(shared_.get()));
    EXPECT_EQ(a->getChildren().size(), 1u);
    EXPECT_EQ(b->getChildren().size(), 2u);
    ASSERT_EQ(shared_->getParents().size(), 1u);
    EXPECT_EQ(shared_->getParents()[0], b.get());
    EXPECT_TRUE(a->bsphere_dirty_);
    EXPECT_TRUE(root_->bsphere_dirty_);

    // The same call now reaches the remaining link under b; a third one finds nothing and returns
    // false.
    EXPECT_TRUE(root_->deleteChild(shared_.get()));
    EXPECT_TRUE(shared_->getParents().empty());
    EXPECT_FALSE(root_->deleteChild(shared_.get()));

    // A group that dies leaves its children without it.
    KbxRef<Leaf> lamp = lamp_;
    // The root lets go of b here, but the local reference still holds it. Clearing that one
    // destroys the group, which must remove itself from the lamp's parents or leave a dangling
    // link there.
    root_->deleteChild(b.get());
    b = nullptr;
    EXPECT_TRUE(lamp->getParents().empty());
}

TEST_F(NyxNodeSearchTest, ChildDiesWithItsLastHolder) {
    bool gone = false;
    class Watched : public Leaf {
    public:
        Watched(NyxScene* s, bool* gone) : Leaf(s), gone_(gone) {}
        ~Watched() override { *gone_ = true; }
        bool* gone_;
    };
    KbxRef<NyxGroup> g = new NyxGroup(&scene_);
    // The node is not kept in a local reference, as that would hold it beyond the group and the
    // flag would never be set in time.
    g->addChild(new Watched(&scene_, &gone));
    // The same node is added twice, so deleting one occurrence leaves the other entry holding it.
    // It dies only when the group itself goes.
    g->addChild(g->getChildren()[0].get());
    g->deleteChild(g->getChildren()[0].get());
    EXPECT_FALSE(gone);
    g = nullptr;
    EXPECT_TRUE(gone);
}

}  // namespace
