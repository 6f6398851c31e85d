/*
 * Runs a cloud group in a real GL context and reads back what it made there. The first two tests
 * call initialize() on a small directory of their own and look at the shared states, the uploaded
 * atlas and the log. The third loads the demo data, hangs one cloud in the scene, renders it and
 * judges two pixels. They all steer the group through the global Vsk::data_dir, which must be set
 * before initialize(), and the fixture puts the old value back afterwards.
 */
#include <GL/gl.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FakeSimulation.h"
#include "GLTestSupport.h"
#include "NyxAlphaFunc.h"
#include "NyxBlendFunc.h"
#include "NyxCamera.h"
#include "NyxDepthMask.h"
#include "NyxImage.h"
#include "NyxImageTiffIO.h"
#include "NyxScene.h"
#include "NyxTexture2D.h"
#include "NyxTextureEnv.h"
#include "TestSupport.h"
#include "VskCloud.h"
#include "VskCloudGroup.h"
#include "VskDataDir.h"

namespace {

std::string const demo_data = VT_SOURCE_DIR "/data";

class VskCloudGroupGLTest : public vttest::GLContextTest {
protected:
    // The base class comes first because the scene's context is made current on top of it. The
    // group hangs under the root so that a redraw of the scene reaches it.
    void SetUp() override {
        vttest::GLContextTest::SetUp();
        saved_dir_ = Vsk::data_dir;
        scene_ = std::make_unique<NyxScene>();
        scene_->context_.makeCurrent();
        group_ = new VskCloudGroup(scene_.get());
        scene_->root_->addChild(group_.get());
    }
    // Order matters: the group reference and the scene go while the base class still has its GL
    // context up. The path is restored here so that a failed assertion can't leave it changed for
    // the next test.
    void TearDown() override {
        Vsk::data_dir = saved_dir_;
        group_ = nullptr;
        scene_.reset();
        vttest::GLContextTest::TearDown();
    }

    vttest::FakeSimulation sim_;
    std::string saved_dir_;
    std::unique_ptr<NyxScene> scene_;
    KbxRef<VskCloudGroup> group_;
};

TEST_F(VskCloudGroupGLTest, InitializeSetsUpTheSharedStateAndPremultipliedAtlas) {
    // A 2 x 1 atlas of known pixels; no templates in the directory.
    vttest::TempDir dir;
    // The content is of no interest. The TIFF written below needs the clouds directory to exist.
    std::string const clouds = dir.write("clouds/README", "");
    std::vector<unsigned char> pixels = {200, 100, 50, 128, 255, 255, 255, 0};
    NyxImageTiffIO writer(dir.file("clouds/cumulus.tif").c_str());
    ASSERT_TRUE(writer.save(NyxImage(pixels, 2, 1, NyxImage::RGBA_32)));
    Vsk::data_dir = dir.path();

    AmxPoint3d const origin(1, 2, 3);
    ASSERT_TRUE(group_->initialize(origin));
    EXPECT_EQ(group_->origin_.z, 3.0);
    ASSERT_TRUE(group_->state_.valid());
    EXPECT_TRUE(group_->state_->isEnabled(GL_DEPTH_TEST));
    auto* mask = dynamic_cast<NyxDepthMask*>(group_->state_->getAttribute(NyxDepthMask::Type()));
    ASSERT_NE(mask, nullptr);
    // Depth is tested but not written, so ground in front hides a cloud while its translucent
    // particles don't cut holes into one another.
    EXPECT_FALSE(mask->flag_);

    NyxState const& s = *group_->cloud_state_;
    EXPECT_TRUE(s.isEnabled(GL_BLEND));
    EXPECT_TRUE(s.isEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(s.isDisabled(GL_LIGHTING));
    EXPECT_TRUE(s.isDisabled(GL_FOG));
    auto* blend = dynamic_cast<NyxBlendFunc*>(s.getAttribute(NyxBlendFunc::Type()));
    ASSERT_NE(blend, nullptr);
    // The source factor is one because the atlas colours already carry their alpha. GL_SRC_ALPHA
    // would multiply it in twice and darken the edges.
    EXPECT_EQ(blend->source_, static_cast<std::uint32_t>(GL_ONE));
    EXPECT_EQ(blend->destination_, static_cast<std::uint32_t>(GL_ONE_MINUS_SRC_ALPHA));
    auto* alpha = dynamic_cast<NyxAlphaFunc*>(s.getAttribute(NyxAlphaFunc::Type()));
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->function_, static_cast<std::uint32_t>(GL_GREATER));
    EXPECT_FLOAT_EQ(alpha->reference_, 0.01f);
    ASSERT_EQ(s.getTextureUnits().size(), 1u);
    NyxTextureUnit const& unit = s.getTextureUnits()[0];
    EXPECT_TRUE(unit.isEnabled(GL_TEXTURE_2D));
    ASSERT_TRUE(unit.environment_.valid());
    EXPECT_EQ(unit.environment_->mode_, static_cast<std::uint32_t>(GL_MODULATE));
    auto* atlas = dynamic_cast<NyxTexture2D*>(unit.texture_.get());
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->min_filter_, static_cast<std::uint32_t>(GL_LINEAR));

    // Colours times alpha / 255, alpha kept.
    ASSERT_NE(atlas->gl_name_, 0u);
    glBindTexture(GL_TEXTURE_2D, atlas->gl_name_);
    unsigned char got[8] = {};
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, got);
    // First pixel: 200 * 128 / 255 = 100.4, stored as 100, likewise 50 and 25. The second is white
    // with alpha 0, so its colour must vanish too, or it would be added to the frame in full.
    EXPECT_EQ(std::vector<int>(got, got + 8), std::vector<int>({100, 50, 25, 128, 0, 0, 0, 0}));

    // The templates are missing: listed, empty, logged.
    ASSERT_EQ(group_->templates_.size(), 5u);
    // Unreadable templates still take their place in the list, so an index keeps matching
    // template_files.
    for (auto const& t : group_->templates_) EXPECT_TRUE(t->boxes_.empty());
    EXPECT_NE(sim_.logText().find("error: failed to open input file " + dir.path() + "/clouds/cu2000.clo"),
              std::string::npos);
    EXPECT_EQ(glErrors(), 0u);
}

// Fixes the order inside initialize(): states, then atlas, then templates. A failure at the atlas
// therefore leaves a blend state whose texture unit is present but holds no texture, and no
// templates at all.
TEST_F(VskCloudGroupGLTest, AMissingAtlasFailsAfterTheStatesAreMade) {
    vttest::TempDir dir;
    Vsk::data_dir = dir.path();
    EXPECT_FALSE(group_->initialize(AmxPoint3d(0, 0, 0)));
    EXPECT_NE(sim_.logText().find("couldn't open cumulus texture!"), std::string::npos) << sim_.logText();
    EXPECT_TRUE(group_->state_.valid());
    ASSERT_TRUE(group_->cloud_state_.valid());
    EXPECT_TRUE(group_->cloud_state_->isEnabled(GL_BLEND));
    EXPECT_FALSE(group_->cloud_state_->getTextureUnits()[0].texture_.valid());
    EXPECT_TRUE(group_->templates_.empty());
}

// The demo clouds over a thermal, seen from below and to the south through
// the render traversal: they cover the view's middle and leave the sky
// around them.
TEST_F(VskCloudGroupGLTest, DemoCloudsDrawOverTheirThermal) {
    Vsk::data_dir = demo_data;
    double const lat = 45.0, lon = 6.0;
    AmxPoint3d origin;
    {
        AmxTransform3f const ground = VskCloudGroup::placement(lat, lon, 0.0, AmxPoint3d(0, 0, 0));
        // Elements 12 to 14 are the translation. With the origin at the earth's centre they give
        // the absolute position of the ground point, which then serves as the scene origin and
        // keeps later coordinates small.
        origin = AmxPoint3d(ground.m_[12], ground.m_[13], ground.m_[14]);
    }
    ASSERT_TRUE(group_->initialize(origin));
    group_->draw_options_.impostor_dist = 1e5;  // the particles themselves
    group_->setLightDirection(AmxVector3f(0.3f, 0.3f, -1.0f));
    srandom(7);
    KbxRef<NyxTransform> transform = new NyxTransform(scene_.get());
    VskCloud* cloud = group_->createCloud(600.0, lat, lon, 1500.0, transform.get());
    ASSERT_NE(cloud, nullptr);
    ASSERT_GT(cloud->particles_.size(), 100u);

    // North-east-down at the foot of the thermal, in scene coordinates.
    AmxTransform3f const local = VskCloudGroup::placement(lat, lon, 0.0, origin);
    // 4500 m south of the thermal and 900 m up, looking at a point 2300 m up, which is 800 m above
    // the cloud's placement height of 1500 m.
    AmxPoint3f const eye = local.transform(AmxPoint3f(-4500.0f, 0.0f, -900.0f));
    AmxPoint3f const target = local.transform(AmxPoint3f(0.0f, 0.0f, -2300.0f));
    // The vector overload rotates without translating, as a direction needs.
    AmxVector3f const up = local.transform(AmxVector3f(0.0f, 0.0f, -1.0f));
    KbxRef<NyxCamera> camera = new NyxCamera;
    camera->viewport_ = {0, 0, width, height};
    camera->setPerspective(60, 1, 10, 50000);
    camera->setLookAt(eye, target, up);

    glClearColor(0.3f, 0.5f, 0.8f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene_->redraw(camera.get());
    glFinish();
    EXPECT_EQ(glErrors(), 0u);

    auto brightness = [](std::array<uint8_t, 4> const& p) { return p[0] + p[1] + p[2]; };
    int const sky = brightness(readPixel(2, height - 3));
    // 76 + 127 + 204 = 407, give or take two steps per channel for rounding.
    EXPECT_NEAR(sky, static_cast<int>(0.3f * 255) + static_cast<int>(0.5f * 255) + static_cast<int>(0.8f * 255), 6);
    // Clouds are grey to white: the middle is brighter and greyer than sky.
    auto const mid = readPixel(width / 2, height / 2);
    EXPECT_GT(brightness(mid), sky + 60);
    // In the sky colour blue exceeds red by 128, so a gap under 60 can't be plain background.
    EXPECT_LT(std::abs(int(mid[0]) - int(mid[2])), 60);
}

}  // namespace
