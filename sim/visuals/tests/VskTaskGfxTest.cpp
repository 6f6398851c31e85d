// The task markers on llvmpipe: one column per task point on its zone, the
// start's altitude limit for the start column, a line zone as a green wall
// across its direction, and the labels "Start", "TP n", "Finish" high above
// the points. The task lies on the equator at longitude 0, where the local
// frame is simple: north is earth z, east earth y, up earth x.

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "GLTestSupport.h"
#include "NyxBlendFunc.h"
#include "NyxCamera.h"
#include "NyxColorAttribute.h"
#include "NyxDepthMask.h"
#include "NyxIndexRender.h"
#include "NyxScene.h"
#include "NyxVertexArray.h"
#include "NyxVertexArrayGroup.h"
#include "TzxTerrain.h"
#include "VskDataDir.h"
#include "VskTaskGfx.h"
#include "objects/TzxGeoGfxNode.h"
#include "task/VskTask.h"

namespace {

constexpr double R = 6378000.0;
constexpr double deg_per_m = 180.0 / (M_PI * R);

VskTaskPoint point(double east_m, int oz, double radius, double angle1 = 0.0) {
    VskTaskPoint p;
    p.latitude = 0.0;
    p.longitude = east_m * deg_per_m;
    p.oz = oz;
    p.radius = radius;
    p.angle1 = angle1;
    return p;
}

// Start (limit 1500 m) at the origin, TP 1 2500 m east, the finish line
// 2500 m west.
VskTask threePoints() {
    VskTask task;
    task.tps_.push_back(point(0, VskTaskPoint::CYLINDER, 500));
    task.tps_.front().alt_limit = 1500;
    task.tps_.push_back(point(2500, VskTaskPoint::SECTOR, 500));
    task.tps_.push_back(point(-2500, VskTaskPoint::LINE, 1000, 0.0));
    return task;
}

std::vector<std::string> labels(NyxGroup const& group) {
    std::vector<std::string> out;
    for (auto const& geo : group.getChildren())
        for (auto const& child : static_cast<NyxGroup&>(*geo).getChildren())
            if (auto* up = dynamic_cast<NyxTransform*>(child.get()); up && !dynamic_cast<NyxVertexArrayGroup*>(up))
                for (auto const& l : up->getChildren())
                    if (auto* label = dynamic_cast<VskTaskGfx::Label*>(l.get())) out.push_back(label->text_);
    return out;
}

class VskTaskGfxTest : public vttest::GLContextTest {
protected:
    VskTaskGfxTest() {
        saved_dir_ = Vsk::data_dir;
        Vsk::data_dir = VT_TEST_DATA_DIR;
        TzxTerrain::curr_origin_ = AmxPoint3d(R, 0, 0);
        scene_.root_->addChild(task_gfx_.get());
        camera_->viewport_ = {0, 0, width, height};
    }
    ~VskTaskGfxTest() override {
        Vsk::data_dir = saved_dir_;
        TzxTerrain::curr_origin_ = AmxPoint3d(0, 0, 0);
    }

    // From the south: east across the screen, up the screen.
    void viewFromSouth(double e0, double e1, double u0, double u1) {
        camera_->setOrtho(e0, e1, u0, u1, 1, 200000);
        camera_->setLookAt(AmxPoint3f(0, 0, -50000), AmxPoint3f(0, 0, 0), AmxVector3f(1, 0, 0));
        box_ = {e0, e1, u0, u1};
    }
    // From above: east across, north up the screen.
    void viewFromAbove(double e0, double e1, double n0, double n1) {
        camera_->setOrtho(e0, e1, n0, n1, 1, 200000);
        camera_->setLookAt(AmxPoint3f(50000, 0, 0), AmxPoint3f(0, 0, 0), AmxVector3f(0, 0, 1));
        box_ = {e0, e1, n0, n1};
    }
    void draw() {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene_.redraw(camera_.get());
    }
    std::array<uint8_t, 4> at(double x, double y) const {
        return readPixel(static_cast<int>((x - box_[0]) / (box_[1] - box_[0]) * width),
                         static_cast<int>((y - box_[2]) / (box_[3] - box_[2]) * height));
    }
    static bool red(std::array<uint8_t, 4> const& p) { return p[0] > 40 && p[1] < 5 && p[2] < 5; }
    static bool green(std::array<uint8_t, 4> const& p) { return p[1] > 40 && p[0] < 5 && p[2] < 5; }
    static bool black(std::array<uint8_t, 4> const& p) { return p[0] < 5 && p[1] < 5 && p[2] < 5; }

    std::string saved_dir_;
    NyxScene scene_;
    KbxRef<VskTaskGfx> task_gfx_ = new VskTaskGfx(&scene_);
    KbxRef<NyxCamera> camera_ = new NyxCamera;
    std::array<double, 4> box_{0, 1, 0, 1};
};

TEST_F(VskTaskGfxTest, TranslucentRedWithoutDepthWritesOrLighting) {
    NyxState const& s = *task_gfx_->state_;
    EXPECT_TRUE(s.isDisabled(GL_LIGHTING));
    EXPECT_TRUE(s.isDisabled(GL_CULL_FACE));
    EXPECT_TRUE(s.isEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(s.isEnabled(GL_BLEND));
    ASSERT_FALSE(s.getTextureUnits().empty());
    EXPECT_TRUE(s.getTextureUnits()[0].isDisabled(GL_TEXTURE_2D));
    auto const* mask = dynamic_cast<NyxDepthMask const*>(s.getAttribute(NyxDepthMask::Type()));
    ASSERT_NE(mask, nullptr);
    EXPECT_FALSE(mask->flag_);
    auto const* colour = dynamic_cast<NyxColorAttribute const*>(s.getAttribute(NyxColorAttribute::Type()));
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->color_, NyxColor4f(0.8f, 0.0f, 0.0f, 0.3f));
}

TEST_F(VskTaskGfxTest, LabelsNameStartTurnpointsAndFinish) {
    struct Case {
        int points;
        std::vector<std::string> texts;
    } const cases[] = {
        {0, {}},
        {1, {"Start"}},
        {2, {"Start", "Finish"}},
        {3, {"Start", "TP 1", "Finish"}},
        {5, {"Start", "TP 1", "TP 2", "TP 3", "Finish"}},
    };
    for (Case const& c : cases) {
        VskTask task;
        for (int i = 0; i < c.points; ++i) task.tps_.push_back(point(1000.0 * i, VskTaskPoint::CYLINDER, 500));
        task_gfx_->setTask(&task);
        EXPECT_EQ(task_gfx_->getChildren().size(), static_cast<size_t>(c.points));
        EXPECT_EQ(labels(*task_gfx_), c.texts) << c.points;
    }
    task_gfx_->setTask(nullptr);
    EXPECT_TRUE(task_gfx_->getChildren().empty());
}

TEST_F(VskTaskGfxTest, ColumnsShowTheStartsLimitAtTheStartOnly) {
    VskTask task = threePoints();
    task.tps_.push_back(task.tps_.front());  // a finish at the start
    task.tps_.back().alt_limit = 800;         // its own limit does not count
    double const expected[] = {1500, 3000, 3000, 1500};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(VskTaskGfx::columnHeight(task, i), expected[i]) << i;
    // A limit of 5000 m or more: every column 3000 m.
    for (double limit : {5000.0, 99999.0}) {
        task.tps_.front().alt_limit = limit;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(VskTaskGfx::columnHeight(task, i), 3000.0) << limit << " " << i;
    }
}

TEST_F(VskTaskGfxTest, ZoneGeometryInNorthEastDownAxes) {
    // A line zone of 1000 m at angle 0: a wall from (0, 1000) to (0, -1000),
    // east to west, 3000 m tall, green.
    KbxRef<NyxVertexArrayGroup> wall = VskTaskGfx::createTPGfx(&scene_, point(0, VskTaskPoint::LINE, 1000), 3000);
    auto const& w = static_cast<NyxVertexArray3f&>(*wall->vertex_array_).points();
    ASSERT_EQ(w.size(), 4u);
    float const expected[4][3] = {{0, 1000, 0}, {0, -1000, 0}, {0, 1000, -3000}, {0, -1000, -3000}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(w[i][k], expected[i][k], 1e-3) << i << " " << k;
    auto const* green = dynamic_cast<NyxColorAttribute const*>(wall->state_->getAttribute(NyxColorAttribute::Type()));
    ASSERT_NE(green, nullptr);
    EXPECT_EQ(green->color_, NyxColor4f(0, 1, 0, 0.3f));
    auto const& strip = static_cast<NyxIndexRender&>(*wall->getChildren().at(0)).getIndexArrays();
    ASSERT_EQ(strip.size(), 1u);
    EXPECT_EQ(strip[0]->mode_, unsigned(GL_TRIANGLE_STRIP));
    EXPECT_EQ(strip[0]->getSize(), 4);

    // A cylinder: the lid's centre, two rings of 90 every 4 degrees, a
    // closed wall strip and a lid fan; no state of its own (the group's red).
    KbxRef<NyxVertexArrayGroup> column =
        VskTaskGfx::createTPGfx(&scene_, point(0, VskTaskPoint::SECTOR, 500), 1500);
    auto const& c = static_cast<NyxVertexArray3f&>(*column->vertex_array_).points();
    ASSERT_EQ(c.size(), 181u);
    EXPECT_FLOAT_EQ(c[0].z, -1500);
    EXPECT_NEAR(c[1].x, 500 * std::cos(4 * M_PI / 180), 1e-3);  // 4 degrees east of north
    EXPECT_NEAR(c[1].y, 500 * std::sin(4 * M_PI / 180), 1e-3);
    EXPECT_NEAR(c[90].x, 500, 1e-3);
    EXPECT_FLOAT_EQ(c[91].z, -1500);
    EXPECT_EQ(column->state_, nullptr);
    auto const& arrays = static_cast<NyxIndexRender&>(*column->getChildren().at(0)).getIndexArrays();
    ASSERT_EQ(arrays.size(), 2u);
    EXPECT_EQ(arrays[0]->getSize(), 182);
    EXPECT_EQ(arrays[0]->getIndex(0), 91);
    EXPECT_EQ(arrays[0]->getIndex(181), 1);
    EXPECT_EQ(arrays[1]->mode_, unsigned(GL_TRIANGLE_FAN));
    EXPECT_EQ(arrays[1]->getSize(), 92);
    EXPECT_EQ(arrays[1]->getIndex(91), 91);
}

TEST_F(VskTaskGfxTest, SeenFromTheSouthColumnsWallAndLabels) {
    VskTask const task = threePoints();
    task_gfx_->setTask(&task);
    viewFromSouth(-4000, 4000, -500, 4500);
    draw();
    EXPECT_EQ(glErrors(), 0u);
    // The start column 1500 m tall.
    EXPECT_TRUE(red(at(0, 750)));
    EXPECT_TRUE(red(at(300, 1400)));
    EXPECT_TRUE(black(at(300, 1700)));
    // TP 1: 3000 m.
    EXPECT_TRUE(red(at(2500, 2800)));
    EXPECT_TRUE(black(at(2500, 3150)));
    EXPECT_TRUE(black(at(3200, 1000)));
    // The finish line faces us across its whole width of 2000 m.
    EXPECT_TRUE(green(at(-2500, 1500)));
    EXPECT_TRUE(green(at(-3400, 2900)));
    EXPECT_TRUE(black(at(-1300, 1500)));
    EXPECT_TRUE(black(at(-2500, 3150)));
    // Labels over the points, 3300 m over the start and 3500 m over the
    // others: grey boxes with white text, not red or black.
    for (auto [east, up] : {std::pair{0.0, 3300.0}, {2500.0, 3500.0}, {-2500.0, 3500.0}}) {
        auto const p = at(east, up);
        EXPECT_TRUE(p[0] > 30 && p[0] == p[1] && p[1] == p[2]) << east << ": " << int(p[0]) << " " << int(p[1]);
    }
}

TEST_F(VskTaskGfxTest, SeenFromTheWestAndAboveTheLineRunsEastWest) {
    VskTask const task = threePoints();
    task_gfx_->setTask(&task);
    std::vector<KbxRef<NyxNode>> found;
    task_gfx_->findNodeSubstr("", found);
    for (auto const& n : found)
        if (dynamic_cast<VskTaskGfx::Label*>(n.get())) n->hidden_ = true;
    // From the west the wall is seen edge on: TP 1's column shows beside
    // the line's point without any green, which a wall running north-south
    // (2000 m wide, 3000 m tall) would lay over it.
    camera_->setOrtho(-2000, 2000, -500, 4500, 1, 200000);
    camera_->setLookAt(AmxPoint3f(0, -50000, 0), AmxPoint3f(0, 0, 0), AmxVector3f(1, 0, 0));
    box_ = {-2000, 2000, -500, 4500};
    draw();
    for (double north : {-300.0, 300.0}) {
        auto const p = at(north, 2000);
        EXPECT_GT(p[0], 40) << north;
        EXPECT_EQ(p[1], 0) << north;
    }
    viewFromAbove(-4000, 4000, -2000, 2000);
    draw();
    // The start's disc of 500 m.
    EXPECT_TRUE(red(at(0, 400)));
    EXPECT_TRUE(red(at(-400, 0)));
    EXPECT_TRUE(black(at(0, 650)));
}

TEST_F(VskTaskGfxTest, FarColumnsDrawFewerSidesWithTheSameOutline) {
    VskTask task;
    task.tps_.push_back(point(0, VskTaskPoint::CYLINDER, 500));
    task.tps_.front().alt_limit = 1500;
    task_gfx_->setTask(&task);
    std::vector<KbxRef<NyxNode>> found;
    task_gfx_->findNodeSubstr("", found);
    VskTaskGfx::Column* column = nullptr;
    for (auto const& n : found) {
        if (dynamic_cast<VskTaskGfx::Label*>(n.get())) n->hidden_ = true;
        if (auto* c = dynamic_cast<VskTaskGfx::Column*>(n.get())) column = c;
    }
    ASSERT_NE(column, nullptr);
    // The point's north-east-down axes in the scene: north +z, east +y,
    // down -x.
    float const axes[16] = {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1};
    camera_->setPerspective(60, 1, 10, 100000);
    auto picture = [&] {
        draw();
        std::vector<std::array<uint8_t, 4>> out;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) out.push_back(readPixel(x, y));
        return out;
    };
    struct Case {
        float south;  // eye 700 m up, this far south, looking north
        int step;
    } const cases[] = {{1500, 1}, {8000, 5}, {40000, 10}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.south);
        camera_->setLookAt(AmxPoint3f(700, 0, -c.south), AmxPoint3f(700, 0, 0), AmxVector3f(1, 0, 0));
        EXPECT_EQ(column->step(*camera_, camera_->view_matrix_ * AmxTransform3f(axes)), c.step);
        auto const coarse = picture();
        // Without its coarser levels the column draws all 90 sides.
        auto const levels = column->levels_;
        column->levels_.clear();
        auto const full = picture();
        column->levels_ = levels;
        int lit = 0, differ = 0;
        for (size_t i = 0; i < full.size(); ++i) {
            lit += red(full[i]);
            differ += full[i] != coarse[i];
        }
        EXPECT_GT(lit, 0);
        // A few pixels on the outline at most.
        EXPECT_LE(differ, std::max(2, lit / 20)) << lit;
    }
}

TEST_F(VskTaskGfxTest, ALabelCentresOnItsProjectedAnchor) {
    // An 800 x 600 viewport, the anchor straight ahead: pixel (400, 300).
    NyxScene scene;
    KbxRef<VskTaskGfx::Label> label = new VskTaskGfx::Label(&scene, "Start", nullptr, NyxColor4f(1, 1, 1, 1));
    KbxRef<NyxCamera> camera = new NyxCamera;
    camera->viewport_ = {0, 0, 800, 600};
    camera->setPerspective(60, 800.0 / 600.0, 1, 1000);
    AmxTransform3f modelview;
    modelview.setTranslate(0, 0, -100);
    // Our window is 256 x 256: the viewport is shifted so that its pixel
    // (400, 300) is the window's (128, 128).
    camera->viewport_ = {-272, -172, 800, 600};
    camera->apply();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    label->redraw(*camera, modelview);
    // Without a font the box is the 5-pixel border around an empty text:
    // 15 x 15 pixels around the anchor.
    EXPECT_EQ(readPixel(128, 128)[0], 255);
    EXPECT_EQ(readPixel(134, 128)[0], 255);
    EXPECT_EQ(readPixel(138, 128)[0], 0);
    EXPECT_EQ(readPixel(118, 128)[0], 0);
}

}  // namespace
