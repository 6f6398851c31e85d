/*
 * Checks how a TzxGeoGfxNode turns a geographic position and an attitude into the matrix that
 * carries its children. The setters only raise dirty flags; updateTransform() or traverse() then
 * rebuilds the matrix from earth_to_local_ and local_to_body_, so a test has to call one of them
 * before it reads the result. The translation is measured from the static
 * TzxTerrain::curr_origin_, which the tests share. The bounding sphere of the children is carried
 * through the same matrix.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "NyxCamera.h"
#include "NyxNodeVisitor.h"
#include "NyxScene.h"
#include "TzxTerrain.h"
#include "TzxTools.h"
#include "objects/TzxGeoGfxNode.h"

namespace {

class TzxGeoGfxNodeTest : public ::testing::Test {
protected:
    // curr_origin_ is static and outlives the fixture. Left moved, it would shift the translations
    // that later tests expect relative to the earth's centre.
    void TearDown() override { TzxTerrain::curr_origin_ = AmxPoint3d(0, 0, 0); }
    // The nodes are given a pointer to this scene. As a fixture member it outlives the references
    // held in the test bodies.
    NyxScene scene_;
};

// A leaf with a fixed sphere, to follow it through the node's matrix.
class Ball : public NyxNode {
public:
    explicit Ball(NyxScene* s) : NyxNode(s) {}
    void recalcBSphere() override {
        bs_center_ = AmxPoint3f(10, 0, 0);
        bs_radius_ = 2;
        bsphere_dirty_ = false;
    }
};

TEST_F(TzxGeoGfxNodeTest, StartsAtTheOriginOfTheSphereWithEverythingToBuild) {
    KbxRef<TzxGeoGfxNode> n = new TzxGeoGfxNode(&scene_, Tzx::COOSYS_SURFACE);
    EXPECT_TRUE(n->earth_to_local_dirty_ && n->local_to_body_dirty_ && n->transform_dirty_);
    // Still the identity here: the surface rotation is not computed until updateTransform() runs.
    EXPECT_EQ(n->earth_to_local_.flags_, 0);
    n->updateTransform();
    EXPECT_FLOAT_EQ(n->getTransMatrix().m_[12], 6378000.0f);
    EXPECT_EQ(n->getTransMatrix().flags_, 5);
    // Level at latitude 0, longitude 0: the rotation is E transposed.
    AmxTransform3f e;
    TzxTools::calcEarthToLocal(0, 0, e);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(n->getTransMatrix().m_[c * 4 + r], e.m_[r * 4 + c], 1e-7) << r << c;
}

TEST_F(TzxGeoGfxNodeTest, PlacedRelativeToTheMovingOrigin) {
    KbxRef<TzxGeoGfxNode> n = new TzxGeoGfxNode(&scene_, Tzx::COOSYS_SURFACE);
    n->setPosition(44.2, 5.9, 1500.0);
    AmxPoint3d const p = TzxTools::geoToXYZ(44.2, 5.9, 1500.0);
    // The origin lies 500 m up on the node's own vertical, so 1500 - 500 leaves 1000 m of
    // translation along it.
    TzxTerrain::curr_origin_ = TzxTools::geoToXYZ(44.2, 5.9, 500.0);
    NyxCamera const camera;
    EXPECT_TRUE(n->traverse(camera, AmxTransform3f()));
    // The flag stays set because curr_origin_ can move without any setter being called. The second
    // traverse below relies on this.
    EXPECT_TRUE(n->transform_dirty_) << "rebuilt at every traversal";
    // 1000 m straight up from the origin.
    AmxVector3d const up = TzxTools::geoToXYZ(44.2, 5.9, 1.0) - TzxTools::geoToXYZ(44.2, 5.9, 0.0);
    EXPECT_NEAR(n->getTransMatrix().m_[12], 1000.0 * up.x, 1e-3);
    EXPECT_NEAR(n->getTransMatrix().m_[13], 1000.0 * up.y, 1e-3);
    EXPECT_NEAR(n->getTransMatrix().m_[14], 1000.0 * up.z, 1e-3);
    // Body axes with zero attitude are north, east, down: the local down
    // axis of the children ends up along the earth's inward normal.
    EXPECT_NEAR(n->getTransMatrix().m_[8], -up.x, 1e-6);
    EXPECT_NEAR(n->getTransMatrix().m_[9], -up.y, 1e-6);
    EXPECT_NEAR(n->getTransMatrix().m_[10], -up.z, 1e-6);

    TzxTerrain::curr_origin_ = p;
    n->traverse(camera, AmxTransform3f());
    EXPECT_NEAR(n->getTransMatrix().m_[12], 0.0, 1e-3);
    EXPECT_NEAR(n->getTransMatrix().m_[14], 0.0, 1e-3);
}

TEST_F(TzxGeoGfxNodeTest, EarthAxesKeepTheIdentityButArePlaced) {
    KbxRef<TzxGeoGfxNode> n = new TzxGeoGfxNode(&scene_, Tzx::COOSYS_EARTH);
    n->setPosition(30.0, 60.0, 0.0);
    n->updateTransform();
    EXPECT_EQ(n->earth_to_local_.flags_, 0);
    for (int i : {0, 5, 10}) EXPECT_FLOAT_EQ(n->getTransMatrix().m_[i], 1.0f);
    AmxPoint3d const p = TzxTools::geoToXYZ(30.0, 60.0, 0.0);
    // Coordinates of several million metres are held as floats, whose steps reach 0.5 m above
    // 4194304, hence the wide tolerance.
    EXPECT_NEAR(n->getTransMatrix().m_[12], p.x, 0.5);
    EXPECT_NEAR(n->getTransMatrix().m_[13], p.y, 0.5);
}

TEST_F(TzxGeoGfxNodeTest, AttitudeAndMovesAreRebuiltOnlyWhenFlagged) {
    KbxRef<TzxGeoGfxNode> n = new TzxGeoGfxNode(&scene_, Tzx::COOSYS_SURFACE);
    n->updateTransform();
    EXPECT_FALSE(n->earth_to_local_dirty_ || n->local_to_body_dirty_);
    n->setAttitude(90.0, 0.0, 0.0);
    EXPECT_TRUE(n->local_to_body_dirty_);
    EXPECT_FALSE(n->earth_to_local_dirty_);
    n->updateTransform();
    // Heading 90: body x maps to local east, row 1 column 0 of the rotation.
    EXPECT_NEAR(n->local_to_body_.m_[1], 1.0f, 1e-7);
    EXPECT_NEAR(n->local_to_body_.m_[0], 0.0f, 1e-7);
    EXPECT_EQ(n->local_to_body_.flags_, AmxTransform3f::ROTATION);
    // The update above cleared all flags, so whatever is set now comes from setPosition() alone.
    n->setPosition(10.0, 20.0, 30.0);
    EXPECT_TRUE(n->earth_to_local_dirty_ && n->transform_dirty_);
    EXPECT_FALSE(n->local_to_body_dirty_);
}

// The children's axes as the matrix carries them, in the local frame at
// the node: a child's nose (+x), right wing (+y) and belly (+z).
TEST_F(TzxGeoGfxNodeTest, ChildrenTurnWithTheAttitude) {
    // Expected axes follow from the angles: heading 280 gives a nose of (cos 280, sin 280, 0) =
    // (0.1736, -0.9848, 0). Down is positive, so pitch 30 lifts the nose to -0.5, and roll 30
    // lowers the right wing to +0.5.
    struct Case {
        double heading, pitch, roll;
        AmxVector3f nose, right, belly;  // north, east, down
    } const cases[] = {
        {0, 0, 0, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {90, 0, 0, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
        {280, 0, 0, {0.1736f, -0.9848f, 0}, {0.9848f, 0.1736f, 0}, {0, 0, 1}},
        {0, 30, 0, {0.866f, 0, -0.5f}, {0, 1, 0}, {0.5f, 0, 0.866f}},
        {90, 0, 30, {0, 1, 0}, {-0.866f, 0, 0.5f}, {0.5f, 0, 0.866f}},
    };
    for (Case const& c : cases) {
        // Packs the three angles into one number for the failure message: heading 90 with roll 30
        // shows as 3000090.
        SCOPED_TRACE(c.heading + c.pitch * 1000 + c.roll * 100000);
        KbxRef<TzxGeoGfxNode> n = new TzxGeoGfxNode(&scene_, Tzx::COOSYS_SURFACE);
        n->setPosition(47.0, 8.0, 500.0);
        n->setAttitude(c.heading, c.pitch, c.roll);
        n->updateTransform();
        AmxTransform3f const& m = n->getTransMatrix();
        AmxVector3f const axes[3] = {c.nose, c.right, c.belly};
        for (int a = 0; a < 3; ++a) {
            // Column a of M in earth axes, into the local frame (rows of E).
            for (int r = 0; r < 3; ++r) {
                float v = 0.0f;
                // Matrices are stored by columns, so this is row r of E times column a of M. The
                // transposed E inside M cancels, which leaves the attitude alone, whatever the
                // position.
                for (int k = 0; k < 3; ++k) v += n->earth_to_local_.m_[k * 4 + r] * m.m_[a * 4 + k];
                float const want = r == 0 ? axes[a].x : r == 1 ? axes[a].y : axes[a].z;
                // The table is rounded to three or four decimals, so the tolerance cannot be much
                // tighter.
                EXPECT_NEAR(v, want, 1e-3) << "axis " << a << " component " << r;
            }
        }
    }
}

TEST_F(TzxGeoGfxNodeTest, SphereFollowsTheMatrix) {
    KbxRef<TzxGeoGfxNode> n = new TzxGeoGfxNode(&scene_, Tzx::COOSYS_EARTH);
    n->addChild(new Ball(&scene_));
    n->setPosition(0.0, 90.0, 0.0);
    // No updateTransform() comes first: recalcBSphere() has to use the new position by itself.
    // Latitude 0, longitude 90 lies on the +y axis, and earth axes add no rotation, so the ball's
    // centre (10, 0, 0) becomes (10, 6378000, 0).
    n->recalcBSphere();
    EXPECT_FALSE(n->bsphere_dirty_);
    EXPECT_NEAR(n->bs_center_.x, 10.0f, 0.5);
    EXPECT_NEAR(n->bs_center_.y, 6378000.0f, 0.5);
    EXPECT_FLOAT_EQ(n->bs_radius_, 2.0f);
    // Moving the node must also invalidate the sphere, or culling would go on using the old place.
    n->setPosition(0.0, 0.0, 0.0);
    EXPECT_TRUE(n->bsphere_dirty_);
}

TEST_F(TzxGeoGfxNodeTest, VisitedAsATransform) {
    struct Seen : NyxNodeVisitor {
        int transforms = 0;
        // Only this overload counts, so a node dispatched as some other kind would leave the count
        // at 0.
        void visitTransform(NyxTransform&) override { ++transforms; }
    } seen;
    KbxRef<TzxGeoGfxNode> n = new TzxGeoGfxNode(&scene_, Tzx::COOSYS_SURFACE);
    n->accept(seen);
    EXPECT_EQ(seen.transforms, 1);
}

}  // namespace
