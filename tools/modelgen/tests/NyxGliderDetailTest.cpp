// The glider's levels of detail, loaded back from its file: the far level
// outlines the near one with a fraction of its triangles and nodes and none
// of its named parts, and on llvmpipe a glider inside the range is drawn as
// before while one just beyond it looks nearly the same.

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GLTestSupport.h"
#include "MeshCount.h"
#include "NyxDemoModels.h"
#include "NyxIndexRender.h"
#include "NyxLODGroup.h"
#include "NyxLightSource.h"
#include "NyxModelIO.h"
#include "NyxScene.h"
#include "NyxTransform.h"
#include "NyxVertexArrayGroup.h"
#include "TestSupport.h"

namespace {

using modelgen_test::Count;
using modelgen_test::count;

KbxRef<NyxGroup> savedGlider(NyxScene& scene, vttest::TempDir const& tmp) {
    std::string const path = tmp.file("glider.nyx");
    std::unique_ptr<NyxModelIO> io = NyxModelIO::create(path.c_str());
    if (!io || !io->save(NyxDemoModels::gliderExterior(&scene).get(), path.c_str(), nullptr)) return nullptr;
    return NyxModelIO::create(path.c_str())->load(&scene, path.c_str(), nullptr, nullptr);
}

NyxLODGroup* detail(NyxGroup& glider) {
    std::vector<KbxRef<NyxNode>> found;
    glider.findType(NyxLODGroup::Type(), found);
    return found.size() == 1 ? static_cast<NyxLODGroup*>(found.front().get()) : nullptr;
}

TEST(NyxGliderDetailTest, TheFarLevelOutlinesTheNearOneWithAFractionOfItsWork) {
    vttest::TempDir tmp;
    NyxScene scene;
    KbxRef<NyxGroup> glider = savedGlider(scene, tmp);
    ASSERT_TRUE(glider);
    NyxLODGroup* lod = detail(*glider);
    ASSERT_TRUE(lod);
    ASSERT_EQ(lod->getLevels().size(), 2u);
    NyxNode* near = lod->getLevels()[0].node.get();
    NyxNode* far = lod->getLevels()[1].node.get();
    EXPECT_EQ(near->name_, "glider near");
    EXPECT_EQ(far->name_, "glider far");
    // The range came back from the file.
    EXPECT_EQ(lod->getLevels()[1].range, NyxDemoModels::glider_far_pixel);
    EXPECT_EQ(lod->selectChild(0.01), near);
    EXPECT_EQ(lod->selectChild(NyxDemoModels::glider_far_pixel * 0.99), near);
    EXPECT_EQ(lod->selectChild(NyxDemoModels::glider_far_pixel), far);
    EXPECT_EQ(lod->selectChild(20), far);

    Count const n = count(*near), f = count(*far);
    EXPECT_LE(f.triangles * 5, n.triangles) << f.triangles << " of " << n.triangles;
    EXPECT_EQ(f.parts, 1);
    EXPECT_GE(n.parts, 10);
    EXPECT_LE(f.nodes * 5, n.nodes) << f.nodes << " of " << n.nodes;
    // Nose to rudder, tip to tip and up to the fin: what is seen from
    // afar. Below, the near level has its wheel out.
    EXPECT_NEAR(f.extent.lo.x, n.extent.lo.x, 0.05);
    EXPECT_NEAR(f.extent.hi.x, n.extent.hi.x, 0.05);
    EXPECT_NEAR(f.extent.lo.y, n.extent.lo.y, 0.05);
    EXPECT_NEAR(f.extent.hi.y, n.extent.hi.y, 0.05);
    EXPECT_NEAR(f.extent.lo.z, n.extent.lo.z, 0.05);

    // What the visuals look up lies in the near level alone.
    for (char const* name : {"control", "registration_", "comp_", "roll_", "susp_", "canopy"}) {
        std::vector<KbxRef<NyxNode>> found;
        far->findNodeSubstr(name, found);
        EXPECT_TRUE(found.empty()) << name;
        near->findNodeSubstr(name, found);
        EXPECT_FALSE(found.empty()) << name;
    }
}

// The glider on llvmpipe, seen from behind, above and to the left as the
// simulator's view sees it at 50 degrees, lit by a sun.
class NyxGliderDetailGLTest : public vttest::GLContextTest {
protected:
    void SetUp() override {
        vttest::GLContextTest::SetUp();
        scene_ = std::make_unique<NyxScene>();
        scene_->context_.makeCurrent();
        KbxRef<NyxState> depth = new NyxState;
        depth->enable(GL_DEPTH_TEST);
        scene_->root_->state_ = depth;
        KbxRef<NyxLightSource> sun = new NyxLightSource(scene_.get());
        sun->position_[0] = 0.3f, sun->position_[1] = 0.4f, sun->position_[2] = -1;
        scene_->root_->addChild(sun.get());
        glider_ = savedGlider(*scene_, tmp_);
        ASSERT_TRUE(glider_);
        lod_ = detail(*glider_);
        ASSERT_TRUE(lod_);
        scene_->root_->addChild(glider_.get());
        camera_ = new NyxCamera;
        camera_->viewport_ = {0, 0, width, height};
        camera_->setPerspective(fov, 1, 1, 2000);
    }
    void TearDown() override {
        lod_ = nullptr;
        glider_ = nullptr;
        camera_ = nullptr;
        scene_.reset();
        vttest::GLContextTest::TearDown();
    }

    // The distance at which a pixel is that wide.
    static double distanceOfPixel(double size) {
        return size * height / (2 * std::tan(fov / 2 * std::numbers::pi / 180));
    }

    // The frame with the glider at that distance from the eye (its origin
    // at the centre of the view), level forced or as the range picks it.
    std::vector<unsigned char> frame(double distance, int level = -1) {
        double const d[3] = {-0.55, -0.6, -0.58};
        double const l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        auto const at = [&](int i) { return static_cast<float>(d[i] / l * distance); };
        camera_->setLookAt(at(0), at(1), at(2), 0, 0, 0, 0, 0, -1);
        lod_->forced_level_ = level;
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene_->redraw(camera_.get());
        std::vector<unsigned char> px(width * height * 4);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    }
    static int covered(std::vector<unsigned char> const& px) {
        int n = 0;
        for (size_t i = 0; i < px.size(); i += 4) n += px[i] + px[i + 1] + px[i + 2] > 0;
        return n;
    }
    static long brightness(std::vector<unsigned char> const& px) {
        long sum = 0;
        for (size_t i = 0; i < px.size(); i += 4) sum += px[i] + px[i + 1] + px[i + 2];
        return sum;
    }
    // Pixels whose colours differ by more than a third of the scale: a
    // shade apart, or one covered and the other not.
    static int differing(std::vector<unsigned char> const& a, std::vector<unsigned char> const& b) {
        int n = 0;
        for (size_t i = 0; i < a.size(); i += 4)
            n += std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) > 255;
        return n;
    }

    static constexpr double fov = 50;
    vttest::TempDir tmp_;
    std::unique_ptr<NyxScene> scene_;
    KbxRef<NyxGroup> glider_;
    NyxLODGroup* lod_ = nullptr;
    KbxRef<NyxCamera> camera_;
};

TEST_F(NyxGliderDetailGLTest, ANearGliderIsDrawnInFullAndAFarOneNearlyTheSame) {
    double const switch_at = distanceOfPixel(NyxDemoModels::glider_far_pixel);

    // Just inside the range and close by: every pixel as the near level's.
    for (double d : {30.0, 0.97 * switch_at}) {
        std::vector<unsigned char> const drawn = frame(d), full = frame(d, 0), outline = frame(d, 1);
        EXPECT_GT(covered(full), 0) << d;
        EXPECT_EQ(drawn, full) << d;
        // The levels differ where they can be told apart.
        if (d < 0.5 * switch_at) {
            EXPECT_GT(differing(full, outline), covered(full) / 20) << d;
        }
    }

    // Just beyond it the far level: about as many pixels as bright, and
    // where they differ mostly an edge pixel that a move of the glider by a
    // fraction of a pixel flips as well.
    double const d = 1.03 * switch_at;
    std::vector<unsigned char> const drawn = frame(d), full = frame(d, 0), outline = frame(d, 1);
    EXPECT_EQ(drawn, outline);
    int const seen = covered(full);
    ASSERT_GT(seen, 20);
    EXPECT_NEAR(covered(outline), seen, seen * 0.15);
    EXPECT_NEAR(brightness(outline), brightness(full), brightness(full) * 0.15);
    EXPECT_LE(differing(full, outline), seen / 6) << seen;
    EXPECT_EQ(glErrors(), 0u);
}

}  // namespace
