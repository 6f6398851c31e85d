// The gauge models load back with the nodes the instruments look up, of
// the kinds they need, each with a mesh to scale and a linear control; and
// the dial pictures come out of the offscreen drawing.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "GLTestSupport.h"
#include "NyxFont.h"
#include "NyxGL.h"
#include "NyxGaugeFaces.h"
#include "NyxGaugeModels.h"
#include "NyxIndexRender.h"
#include "NyxLinearControl.h"
#include "NyxNativeIO.h"
#include "NyxScene.h"
#include "NyxTexture2D.h"
#include "NyxVertexArrayGroup.h"
#include "TestSupport.h"

namespace {

// The picture files a model's states name.
std::set<std::string> pictures(NyxNode* root) {
    std::set<std::string> names;
    std::vector<KbxRef<NyxNode>> parts;
    root->findType(NyxIndexRender::Type(), parts);
    for (auto const& part : parts) {
        if (!part->state_) continue;
        auto* texture = dynamic_cast<NyxTexture2D*>(part->state_->getTextureUnit(0)->texture_.get());
        if (texture && texture->getImageReader())
            names.insert(NyxTexture2D::bareFileName(texture->getImageReader()->fileName()));
    }
    return names;
}

TEST(NyxGaugeModelsTest, FilesLoadBackWithTheNodesTheInstrumentsMove) {
    struct Case {
        char const* file;
        std::vector<std::string> transforms;  // turned or moved by the gauge
        std::set<std::string> pictures;
    } const cases[] = {
        {"airspeed.nyx", {"needle"}, {"airspeed_face.png"}},
        {"altimeter.nyx", {"hundred needle", "thousand needle", "ten thousand needle"}, {"altimeter_face.png"}},
        {"attitude.nyx", {"pitch transform", "roll transform"}, {"attitude_face.png"}},
        {"compass.nyx", {"compass_ring"}, {"compass_face.png", "compass_card.png"}},
        {"fuel.nyx", {"needle_ctl"}, {"fuel_face.png"}},
        {"gmeter.nyx", {"curr_needle", "min_needle", "max_needle"}, {"gmeter_face.png"}},
        {"variometer.nyx", {"needle"}, {"variometer_face.png"}},
        {"turnslip.nyx", {"needle control", "ball control"}, {"turnslip_face.png"}},
        {"tachometer.nyx", {"needle_xfm"}, {"tachometer_face.png"}},
        {"oiltemp.nyx", {"needle_ctl"}, {"oiltemp_face.png"}},
        {"yawstring.nyx",
         {"yaw string 1", "yaw string 2", "yaw string 3", "yaw string 4", "yaw string 5", "yaw string 6"},
         {}},
    };
    vttest::TempDir tmp;
    NyxScene scene;
    ASSERT_EQ(NyxGaugeModels::files().size(), std::size(cases));
    for (auto const& file : NyxGaugeModels::files()) {
        std::string const path = tmp.file(file.name);
        NyxNativeIO out;
        ASSERT_TRUE(out.save(file.make(&scene).get(), path.c_str(), nullptr)) << file.name;
    }
    std::set<std::string> all_pictures;
    for (auto const& p : NyxGaugeFaces::pictures()) all_pictures.insert(p.name);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.file);
        NyxNativeIO in;
        KbxRef<NyxGroup> root = in.load(&scene, tmp.file(c.file).c_str(), nullptr, nullptr);
        ASSERT_TRUE(root);
        for (std::string const& name : c.transforms) {
            // Linear controls: transforms the gauge sets, pivots the
            // instrument scales. At rest the needles stand upright.
            auto* control = dynamic_cast<NyxLinearControl*>(root->findNode(name));
            ASSERT_NE(control, nullptr) << name;
            EXPECT_FALSE(control->getChildren().empty()) << name;
        }
        std::vector<KbxRef<NyxNode>> meshes;
        EXPECT_GE(root->findType(NyxVertexArrayGroup::Type(), meshes), 2);
        EXPECT_EQ(pictures(root.get()), c.pictures);
        for (std::string const& p : c.pictures) EXPECT_TRUE(all_pictures.count(p)) << p;
        // The unit face (the yaw string: a unit thread), and nothing far
        // beyond it.
        root->recalcBSphere();
        EXPECT_GT(root->bs_radius_, 0.5);
        EXPECT_LT(root->bs_radius_, 1.0);
    }
}

// The turn needle swings right in a right turn; the ball, pushed by a side
// force to the right (1), lies left of the middle; both start centred.
TEST(NyxGaugeModelsTest, TurnNeedleAndBallMoveTheWayThePilotReadsThem) {
    NyxScene scene;
    KbxRef<NyxGroup> model = NyxGaugeModels::turnSlip(&scene);
    auto* turn = dynamic_cast<NyxLinearControl*>(model->findNode("needle control"));
    auto* ball = dynamic_cast<NyxLinearControl*>(model->findNode("ball control"));
    ASSERT_TRUE(turn && ball);
    AmxPoint3f const tip(0, 0, -0.3f), ball_centre(0, 0, 0.3f);  // z down, y to the right
    EXPECT_NEAR(turn->getTransMatrix().transform(tip).y, 0, 1e-6);
    EXPECT_NEAR(ball->getTransMatrix().transform(ball_centre).y, 0, 1e-6);
    struct Case {
        NyxLinearControl* control;
        AmxPoint3f point;
        double value;
        int side;  // sign of y
    } const cases[] = {
        {turn, tip, 1.0, +1}, {turn, tip, 0.0, -1}, {turn, tip, 0.5, 0},
        {ball, ball_centre, 1.0, -1}, {ball, ball_centre, 0.0, +1}, {ball, ball_centre, 0.5, 0},
    };
    for (Case const& c : cases) {
        c.control->setNormValue(c.value);
        float const y = c.control->getTransMatrix().transform(c.point).y;
        SCOPED_TRACE(c.control->name_ + " at " + std::to_string(c.value));
        if (c.side == 0)
            EXPECT_NEAR(y, 0, 1e-6);
        else
            EXPECT_GT(y * c.side, 0.05f);
    }
}

// The thread's tail, (-1, 0, 0) at rest, through every segment's turn:
// each segment hangs from the one before.
AmxPoint3f yawTail(NyxGroup* model) {
    AmxTransform3f m;
    for (int k = NyxGaugeModels::yaw_segments; k >= 1; --k) {
        auto* segment = dynamic_cast<NyxLinearControl*>(model->findNode("yaw string " + std::to_string(k)));
        if (!segment) return AmxPoint3f(9, 9, 9);
        m = segment->getTransMatrix() * m;
    }
    return m.transform(AmxPoint3f(-1, 0, 0));
}

// A positive turn swings the tail to the right (+y), as the yaw string
// asks for a slip with the air from the left; bends add up along the
// thread, which keeps its length.
TEST(NyxGaugeModelsTest, YawStringBendsAlongItsThread) {
    NyxScene scene;
    KbxRef<NyxGroup> model = NyxGaugeModels::yawString(&scene);
    struct Case {
        char const* what;
        std::vector<double> turns;  // per segment, radians
        int side;                   // sign of the tail's y
    } const cases[] = {
        {"straight", {0, 0, 0, 0, 0, 0}, 0},
        {"first turned right", {0.3, 0, 0, 0, 0, 0}, +1},
        {"first turned left", {-0.3, 0, 0, 0, 0, 0}, -1},
        {"curled as when too slow", {0.1, 0.1, 0.1, 0.1, 0.1, 0.1}, +1},
        {"last one only", {0, 0, 0, 0, 0, -0.5}, -1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        for (int k = 0; k < NyxGaugeModels::yaw_segments; ++k)
            dynamic_cast<NyxLinearControl*>(model->findNode("yaw string " + std::to_string(k + 1)))
                ->setAbsValue(c.turns[k]);
        AmxPoint3f const tail = yawTail(model.get());
        EXPECT_NEAR(tail.z, 0, 1e-6);
        EXPECT_LT(tail.x, -0.5f);
        if (c.side == 0)
            EXPECT_NEAR(tail.y, 0, 1e-6);
        else
            EXPECT_GT(tail.y * c.side, 0.02f);
    }
    // The same turn on the first segment swings the tail further than on
    // the last: the whole thread follows it.
    auto swing = [&](int k) {
        for (int i = 1; i <= NyxGaugeModels::yaw_segments; ++i)
            dynamic_cast<NyxLinearControl*>(model->findNode("yaw string " + std::to_string(i)))
                ->setAbsValue(i == k ? 0.2 : 0.0);
        return yawTail(model.get()).y;
    };
    EXPECT_GT(swing(1), 3 * swing(NyxGaugeModels::yaw_segments));
}

class NyxGaugeFacesTest : public vttest::GLContextTest {};

TEST_F(NyxGaugeFacesTest, DialsAreDrawnOnATransparentGround) {
    NyxGL::initExtensions();
    KbxRef<NyxFont> font = new NyxFont(std::string(VT_TEST_DATA_DIR) + "/instruments/sserif.ttf", 24, NyxFont::POLYGON);
    ASSERT_TRUE(font->isLoaded());
    for (auto const& picture : NyxGaugeFaces::pictures()) {
        SCOPED_TRACE(picture.name);
        NyxImage image;
        ASSERT_TRUE(NyxGaugeFaces::render(picture, *font, image));
        ASSERT_EQ(image.width(), picture.width);
        ASSERT_EQ(image.height(), picture.height);
        unsigned char const* px = image.getData();
        auto at = [&](int x, int y) { return px + (static_cast<size_t>(y) * picture.width + x) * 4; };
        // Light marks or text on the dial, and the dial itself opaque.
        int light = 0;
        for (int i = 0; i < picture.width * picture.height; ++i)
            if (px[i * 4] > 200 && px[i * 4 + 3] == 255) ++light;
        EXPECT_GT(light, 100);
        if (picture.name == "compass_card.png" || picture.name == "compass_face.png") continue;
        // Round dials: corners transparent.
        EXPECT_EQ(at(1, 1)[3], 0);
        EXPECT_EQ(at(picture.width - 2, picture.height - 2)[3], 0);
    }
    EXPECT_EQ(glErrors(), 0u);
}

}  // namespace
