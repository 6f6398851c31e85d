// Animation nodes: the matrices their values give, checked against Eigen's
// slerp and hand-worked points, the degenerate key sets, and the records.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include "NyxLinearControl.h"
#include "NyxNativeIO.h"
#include "NyxQuaternionAnim.h"
#include "NyxScene.h"
#include "NyxTranslateAnim.h"
#include "TestSupport.h"

namespace {

AmxPoint3f apply(NyxTransform const& t, AmxPoint3f const& p) { return t.getTransMatrix().transform(p); }

// The assertion returns from this helper only: it stops at the first bad element, and the calling
// test goes on with its next case.
void expectFinite(NyxTransform const& t, char const* what) {
    for (float v : t.getTransMatrix().m_) ASSERT_TRUE(std::isfinite(v)) << what;
}

// The test framework builds a new fixture for each test, so no test sees nodes or state from
// another's scene.
class NyxAnimationTest : public ::testing::Test {
protected:
    NyxScene scene_;
};

TEST_F(NyxAnimationTest, LinearControlMovesAndTurnsAboutThePivot) {
    KbxRef<NyxLinearControl> turn = new NyxLinearControl(&scene_, NyxLinearControl::ROTATION);
    EXPECT_EQ(turn->name_, "(LinearControl)");
    turn->pivot_[0] = 1;
    turn->axis_[2] = 1;
    turn->min_ = 0;
    turn->max_ = M_PI / 2;
    turn->setNormValue(1);
    // The point lies one unit along x from the pivot (1, 0, 0). A quarter turn about z puts that
    // unit along y, which gives (1, 1, 0).
    AmxPoint3f const p = apply(*turn, AmxPoint3f(2, 0, 0));
    EXPECT_NEAR(p.x, 1, 1e-6);
    EXPECT_NEAR(p.y, 1, 1e-6);
    EXPECT_NEAR(p.z, 0, 1e-6);
    turn->inverted_ = true;
    // Inverted, the normalised value 1 stands for the minimum, here 0, instead of the maximum.
    turn->setNormValue(1);
    EXPECT_EQ(turn->getCurrentValue(), 0);

    KbxRef<NyxLinearControl> slide = new NyxLinearControl(&scene_, NyxLinearControl::TRANSLATION);
    slide->pivot_[1] = 7;  // cancels out
    slide->axis_[0] = 1;
    slide->setAbsValue(-2.5);
    AmxPoint3f const q = apply(*slide, AmxPoint3f(1, 1, 1));
    EXPECT_NEAR(q.x, -1.5, 1e-6);
    EXPECT_NEAR(q.y, 1, 1e-6);

    // Motion 5 is neither of the two motions used above. The point's x has to stay 1, where a
    // slide by 3 along the axis would give 4.
    KbxRef<NyxLinearControl> other = new NyxLinearControl(&scene_, 5);
    other->axis_[0] = 1;
    other->setAbsValue(3);
    EXPECT_EQ(apply(*other, AmxPoint3f(1, 2, 3)).x, 1);
}

TEST_F(NyxAnimationTest, SameValueRebuildsOnceClampedValueEachTime) {
    KbxRef<NyxLinearControl> lin = new NyxLinearControl(&scene_, NyxLinearControl::TRANSLATION);
    lin->axis_[0] = 1;
    lin->setAbsValue(1);
    // The default matrix serves as a marker: had the next call rebuilt the matrix, m_[12] would be
    // 1 again.
    lin->setTransMatrix(AmxTransform3f());
    lin->setAbsValue(1);  // no rebuild: the hand-set matrix stays
    EXPECT_EQ(lin->getTransMatrix().m_[12], 0);

    KbxRef<NyxQuaternionAnim> q = new NyxQuaternionAnim(&scene_);
    q->addQuaternion(0, AmxQuaternion(0, 0, 0, 1));
    q->addQuaternion(1, AmxQuaternion::fromAxisAngle(1, AmxVector3d(0, 0, 1)));
    q->setAbsValue(5);
    EXPECT_EQ(q->getCurrentValue(), 1);
    q->setTransMatrix(AmxTransform3f());
    q->setAbsValue(5);  // stored value is the clamped 1: rebuilt again
    // A rebuild puts cos 1, about 0.54, here, while the matrix set by hand has 1.
    EXPECT_NE(q->getTransMatrix().m_[0], 1);
}

TEST_F(NyxAnimationTest, QuaternionKeysInterpolateAsEigensSlerp) {
    struct Key {
        double value;
        Eigen::Quaterniond q;
    };
    std::vector<Key> const keys = {
        {-1, Eigen::Quaterniond(Eigen::AngleAxisd(0.3, Eigen::Vector3d(1, 2, 3).normalized()))},
        {0.5, Eigen::Quaterniond(Eigen::AngleAxisd(2.0, Eigen::Vector3d(0, 1, 0)))},
        // the same turn as 2.5 rad, given with the opposite sign: the short way
        {2, Eigen::Quaterniond(Eigen::AngleAxisd(-2 * M_PI + 2.5, Eigen::Vector3d(0, 1, 0)))},
    };
    KbxRef<NyxQuaternionAnim> anim = new NyxQuaternionAnim(&scene_);
    anim->offset_[0] = 4, anim->offset_[2] = -1;
    // AmxQuaternion takes w last, whereas Eigen's constructor from four numbers takes it first.
    // The named accessors keep the two orders from being mixed up.
    for (Key const& k : keys) anim->addQuaternion(k.value, AmxQuaternion(k.q.x(), k.q.y(), k.q.z(), k.q.w()));
    EXPECT_EQ(anim->getMinValue(), -1);
    EXPECT_EQ(anim->getMaxValue(), 2);

    for (double v : {-3.0, -1.0, -0.2, 0.49, 0.5, 1.1, 1.9999, 2.0, 9.0}) {
        anim->setAbsValue(v);
        // The reference has to clamp as the node does: -3 is checked as -1, and 9 as 2.
        double const c = std::clamp(v, -1.0, 2.0);
        // A value on the middle key counts as the start of the second segment: 0.5 gives t = 0
        // there, 1.1 gives 0.6 / 1.5 = 0.4, and the last key gives t = 1.
        size_t i = c < 0.5 ? 0 : 1;
        double const t = (c - keys[i].value) / (keys[i + 1].value - keys[i].value);
        // Eigen's slerp also takes the short way when the two quaternions have opposite signs, so
        // it can judge the third key.
        Eigen::Matrix3d const r = keys[i].q.slerp(t, keys[i + 1].q).normalized().toRotationMatrix();
        AmxTransform3f const& m = anim->getTransMatrix();
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col) EXPECT_NEAR(m(row, col), r(row, col), 1e-5) << v;
        EXPECT_FLOAT_EQ(m(0, 3), 4) << v;
        EXPECT_FLOAT_EQ(m(2, 3), -1) << v;
    }
}

TEST_F(NyxAnimationTest, OppositeSignKeysKeepTheOrientation) {
    AmxQuaternion const q0 = AmxQuaternion::fromAxisAngle(1.2, AmxVector3d(0.6, 0, 0.8));
    KbxRef<NyxQuaternionAnim> anim = new NyxQuaternionAnim(&scene_);
    anim->addQuaternion(0, q0);
    // A quaternion and its negative describe the same turn. A blend that ignored the sign would
    // cancel to zero at 0.5, so the values in between matter more than the ends.
    anim->addQuaternion(1, AmxQuaternion(-q0.x, -q0.y, -q0.z, -q0.w));
    AmxTransform3d const expected = q0.getRotMatrix();
    for (double v : {0.0, 0.25, 0.5, 0.75, 1.0}) {
        anim->setAbsValue(v);
        // Elements 0 to 10 take in the whole 3 x 3 rotation part; the translation, from 12 on, is
        // not compared.
        for (int i = 0; i < 11; ++i) EXPECT_NEAR(anim->getTransMatrix().m_[i], expected.m_[i], 1e-6) << v;
    }
}

TEST_F(NyxAnimationTest, DegenerateKeySetsGiveFiniteMatrices) {
    AmxQuaternion const turn = AmxQuaternion::fromAxisAngle(0.7, AmxVector3d(1, 0, 0));
    // The expected key is the one the normalised value 1 should give. A case marked -2 matches
    // neither branch at the end of the loop, so only its finiteness is checked.
    struct Case {
        char const* what;
        std::vector<double> values;
        int expected_key;  // -1: the identity
    };
    std::vector<Case> const cases = {
        {"no keys", {}, -1},
        {"one key", {3}, 0},
        {"two equal keys", {1, 1}, 1},
        {"equal keys before a later one", {0, 0, 2}, -2},
    };
    double const nan = std::numeric_limits<double>::quiet_NaN();
    for (auto const& c : cases) {
        KbxRef<NyxQuaternionAnim> q = new NyxQuaternionAnim(&scene_);
        KbxRef<NyxTranslateAnim> p = new NyxTranslateAnim(&scene_);
        for (size_t i = 0; i < c.values.size(); ++i) {
            // The last key alone carries the turn, and translation key i has x = i, so the
            // resulting matrices tell which key was used. For two equal keys that is key 1: cos
            // 0.7 in the rotation and 1 in the translation.
            q->addQuaternion(c.values[i], i + 1 == c.values.size() ? turn : AmxQuaternion(0, 0, 0, 1));
            p->addKeyFrame(c.values[i], AmxVector3d(double(i), 0, 0));
        }
        // Equal keys span nothing, so a position worked out as (v - 1) / 0 would be infinite or
        // NaN. The huge values and NaN test the same arithmetic from the input side.
        for (double v : {0.0, 1.0, -1e300, 1e300, nan}) {
            q->setNormValue(v);
            p->setNormValue(v);
            expectFinite(*q, c.what);
            expectFinite(*p, c.what);
            q->setAbsValue(v);
            p->setAbsValue(v);
            expectFinite(*q, c.what);
            expectFinite(*p, c.what);
        }
        // The loop ends on NaN, so this also shows that a node accepts an ordinary value
        // afterwards.
        q->setNormValue(1);
        p->setNormValue(1);
        if (c.expected_key == -1) {
            EXPECT_EQ(q->getTransMatrix().m_[5], 1) << c.what;
            EXPECT_EQ(p->getTransMatrix().m_[12], 0) << c.what;
        } else if (c.expected_key >= 0) {
            EXPECT_NEAR(q->getTransMatrix().m_[5], std::cos(0.7), 1e-6) << c.what;
            EXPECT_EQ(p->getTransMatrix().m_[12], float(c.expected_key)) << c.what;
        }
    }
    // A zero quaternion from a damaged file gives no rotation rather than NaN.
    KbxRef<NyxQuaternionAnim> zero = new NyxQuaternionAnim(&scene_);
    zero->addQuaternion(0, AmxQuaternion(0, 0, 0, 0));
    zero->setNormValue(0);
    expectFinite(*zero, "zero key");
}

TEST_F(NyxAnimationTest, TranslationKeysInterpolateLinearly) {
    KbxRef<NyxTranslateAnim> anim = new NyxTranslateAnim(&scene_);
    anim->offset_[1] = 1;
    anim->addKeyFrame(0, AmxVector3d(0, 0, 0));
    anim->addKeyFrame(2, AmxVector3d(2, 4, 0));
    anim->addKeyFrame(3, AmxVector3d(2, 4, 10));
    struct Case {
        double value;
        AmxPoint3f at;
    };
    // At 1 the keys give (1, 2, 0), halfway along the first segment, and the offset lifts y to 3.
    // At 2.5 they give (2, 4, 5), halfway along the second, so y becomes 5. The value -4 is held
    // at the first key.
    for (Case c : {Case{0, {0, 1, 0}}, {1, {1, 3, 0}}, {2.5, {2, 5, 5}}, {3, {2, 5, 10}}, {-4, {0, 1, 0}}}) {
        anim->setAbsValue(c.value);
        AmxPoint3f const p = apply(*anim, AmxPoint3f(0, 0, 0));
        EXPECT_FLOAT_EQ(p.x, c.at.x) << c.value;
        EXPECT_FLOAT_EQ(p.y, c.at.y) << c.value;
        EXPECT_FLOAT_EQ(p.z, c.at.z) << c.value;
    }
    anim->inverted_ = true;
    // Inverted, 0 stands for the last key's value, 3.
    anim->setNormValue(0);
    EXPECT_EQ(anim->getCurrentValue(), 3);
}

TEST_F(NyxAnimationTest, FilesKeepParametersAndRebuildTheMatrices) {
    vttest::TempDir tmp;
    KbxRef<NyxGroup> root = new NyxGroup(&scene_);
    KbxRef<NyxLinearControl> lin = new NyxLinearControl(&scene_, NyxLinearControl::TRANSLATION);
    lin->name_ = "lin";
    lin->axis_[1] = 1, lin->pivot_[2] = 3, lin->min_ = 2, lin->max_ = 5;
    KbxRef<NyxQuaternionAnim> q = new NyxQuaternionAnim(&scene_);
    q->name_ = "q";
    q->offset_[1] = 2;
    q->inverted_ = true;
    q->addQuaternion(0, AmxQuaternion(0, 0, 0, 1));
    q->addQuaternion(1, AmxQuaternion::fromAxisAngle(1, AmxVector3d(0, 0, 1)));
    KbxRef<NyxTranslateAnim> t = new NyxTranslateAnim(&scene_);
    t->name_ = "t";
    t->addKeyFrame(-1, AmxVector3d(1, 2, 3));
    t->addKeyFrame(1, AmxVector3d(0, 0, 0));
    root->addChild(lin.get());
    root->addChild(q.get());
    q->addChild(t.get());

    // The same tree is written in two format versions. No version is set on the reading side.
    for (int minor : {6, 1}) {
        std::string const path = tmp.file("anim" + std::to_string(minor) + ".nyx");
        NyxNativeIO out;
        out.stream().v_min_ = static_cast<std::uint8_t>(minor);
        ASSERT_TRUE(out.save(root.get(), path.c_str(), nullptr));
        NyxNativeIO in;
        KbxRef<NyxGroup> back = in.load(&scene_, path.c_str(), nullptr, nullptr);
        ASSERT_TRUE(back) << minor;
        auto* lin2 = dynamic_cast<NyxLinearControl*>(back->findNode("lin"));
        auto* q2 = dynamic_cast<NyxQuaternionAnim*>(back->findNode("q"));
        auto* t2 = dynamic_cast<NyxTranslateAnim*>(back->findNode("t"));
        // The casts give null for a missing name as well as for a node of the wrong class, and the
        // lines below dereference all three.
        ASSERT_TRUE(lin2 && q2 && t2) << minor;
        EXPECT_EQ(lin2->motion_, NyxLinearControl::TRANSLATION);
        EXPECT_EQ(lin2->pivot_[2], 3);
        // No value was set before saving, so the control is expected at its minimum, 2, rather
        // than at 0.
        EXPECT_EQ(lin2->getCurrentValue(), 2);
        EXPECT_EQ(q2->getKeys().size(), 2u);
        EXPECT_EQ(q2->offset_[1], 2);
        // Version 2.1 has no inverted flag: the reader starts at the minimum.
        EXPECT_EQ(q2->inverted_, minor > 1) << minor;
        EXPECT_EQ(q2->getCurrentValue(), minor > 1 ? 1 : 0) << minor;
        EXPECT_EQ(t2->getKeyValues(), (std::vector<double>{-1, 1}));
        // The first key, at -1, holds (1, 2, 3). A y translation of 2 therefore shows that loading
        // rebuilt the matrix from the keys at the minimum value.
        EXPECT_FLOAT_EQ(t2->getTransMatrix().m_[13], 2);
    }
}

}  // namespace
