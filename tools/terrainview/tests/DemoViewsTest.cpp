// The demo views over the demo landscape's own ground, drawn at the size
// `make demo` draws them: no background shows through the ground anywhere,
// also from 3000 m at the horizon, where tiles far apart in detail meet
// and a view ray can slip between two tiles' shared corners.

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DemoViews.h"
#include "GLRenderTarget.h"
#include "GLTestSupport.h"
#include "KbxLogger.h"
#include "NyxGL.h"
#include "TestSupport.h"
#include "TzxDemoField.h"
#include "TzxTerrainBuilder.h"
#include "forest/TzxForestGen.h"

namespace {

constexpr int view_width = 1024, view_height = 768;

// The ground alone: the models' files are not there.
struct DemoGround : TzxDemoField {
    using TzxDemoField::TzxDemoField;
    std::vector<TzxPlacedModel> tileModels() const override { return {}; }
};

class DemoViewsTest : public vttest::GLContextTest {
protected:
    void SetUp() override {
        vttest::GLContextTest::SetUp();
        NyxGL::initExtensions();
        // The frame the demo views are drawn in, off the small test window.
        target_ = std::make_unique<vttest::RenderTarget>(view_width, view_height, GL_RGBA8, GL_DEPTH_COMPONENT24);
        ASSERT_TRUE(target_->complete());
        forest_ = Tzx::use_forest;
        Tzx::use_forest = false;
    }
    void TearDown() override {
        Tzx::use_forest = forest_;
        TzxTerrain::curr_origin_ = AmxPoint3d(0.0, 0.0, 0.0);
        target_.reset();
        vttest::GLContextTest::TearDown();
    }

    std::unique_ptr<vttest::RenderTarget> target_;
    bool forest_ = true;
};

TEST_F(DemoViewsTest, NoBackgroundInsideTheGroundInAnyView) {
    // The demo scenery's ground as `make demo` builds it, without the
    // textures: the holes are in the geometry.
    vttest::TempDir tmp;
    double const lat = 44.2, lon = 5.9;
    DemoGround const demo(lat, lon, 1);
    TzxBuildParams p = TzxBuildParams::around(lat, lon, 60000.0, 6);
    p.tin_levels = 4;
    p.tex_size = 0;
    std::string error;
    std::string const dir = tmp.file("demo");
    ASSERT_TRUE(buildTerrain(demo, p, dir, error)) << error;

    Kbx::log.setLogLevel(Kbx::LOG_FATAL);
    {
        NyxScene scene;
        scene.texture_manager_.setGLThread();
        KbxRef<TzxTerrainGroup> group(new TzxTerrainGroup(&scene));
        group->initialize();
        ASSERT_GE(group->addScenery(dir), 1);
        scene.root_->addChild(group.get());
        KbxRef<NyxCamera> camera(new NyxCamera);
        camera->viewport_ = {0, 0, view_width, view_height};
        camera->setPerspective(55.0, double(view_width) / view_height, 2.0, 120000.0);
        NyxTransform sky_frame(&scene, AmxTransform3f());
        for (vtview::Shot const& s : vtview::shots) {
            vtview::View view;
            ASSERT_TRUE(vtview::placeShot(*group, s, *camera, sky_frame, view)) << s.name;
            ASSERT_TRUE(vtview::streamIn(scene, *group, *camera)) << s.name;
            EXPECT_EQ(vtview::groundHoles(scene, *camera, view_width, view_height), 0) << s.name;
        }
        scene.root_->deleteChild(group.get());
    }
    Kbx::log.setLogLevel(Kbx::LOG_INFO);
    EXPECT_EQ(glErrors(), 0u);
}

}  // namespace
