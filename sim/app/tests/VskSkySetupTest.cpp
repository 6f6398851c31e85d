// The sky's furniture as a flight sets it up, on llvmpipe: the lens flare's
// eight sprites lie on the line from the screen centre through the sun, a
// flare texture without a file draws nothing, the environment map reads its
// faces only when first applied and leaves a missing face empty, and the
// sun sprite is left out when its texture cannot be read.

#include <GL/gl.h>

#include <cmath>
#include <string>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "GLTestSupport.h"
#include "NyxCamera.h"
#include "NyxCubeMap.h"
#include "NyxImage.h"
#include "NyxImageTiffIO.h"
#include "NyxLensFlare.h"
#include "NyxScene.h"
#include "NyxTextureUnit.h"
#include "TestSupport.h"
#include "setup/VskSkySetup.h"
#include "VskSun.h"

namespace {

// A plain image of one grey level written as TIFF.
void writeImage(std::string const& path, NyxImage::Format format, int side) {
    int const channels = format == NyxImage::MONO_8 ? 1 : format == NyxImage::RGB_24 ? 3 : 4;
    NyxImage image(std::vector<unsigned char>(size_t(side) * side * channels, 255), side, side, format);
    NyxImageTiffIO writer(path.c_str());
    ASSERT_TRUE(image.save(writer)) << path;
}

class VskSkySetupTest : public vttest::GLContextTest {
protected:
    VskSkySetupTest() { EXPECT_EQ(mkdir(textures().c_str(), 0755), 0); }

    std::string textures() const { return dir_.file("textures"); }

    // Grey level at device position (x, y).
    int grey(float x, float y) {
        return readPixel(int((x + 1) * 0.5f * width), int((y + 1) * 0.5f * height))[0];
    }

    vttest::TempDir dir_;
    NyxScene scene_;
    vttest::StderrCapture quiet_;
};

TEST_F(VskSkySetupTest, FlareSpritesLieOnTheLineThroughTheSun) {
    for (int k = 1; k <= 3; ++k) writeImage(textures() + "/flare" + std::to_string(k) + ".tif", NyxImage::MONO_8, 8);
    KbxRef<NyxLensFlare> flare = Vsk::makeLensFlare(&scene_, dir_.path());
    ASSERT_EQ(flare->sprites_.size(), 8u);
    // The table's textures: 1, 3, 2, 2, 3, 2, 2, 3, three distinct ones.
    int const which[8] = {0, 2, 1, 1, 2, 1, 1, 2};
    NyxTexture* textures[3] = {flare->sprites_[0].texture.get(), flare->sprites_[2].texture.get(),
                               flare->sprites_[1].texture.get()};
    EXPECT_TRUE(textures[0] != textures[1] && textures[1] != textures[2] && textures[0] != textures[2]);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(flare->sprites_[i].texture.get(), textures[which[i]]) << i;

    // The sun projects to (0.6, 0.3): every sprite centre along that line,
    // at its position, lit; points off the line stay dark.
    KbxRef<NyxCamera> camera = new NyxCamera;
    camera->viewport_ = {0, 0, width, height};
    camera->setPerspective(90, 1, 1, 10000);
    flare->light_position_ = AmxPoint3f(0.6f * 4900, 0.3f * 4900, -4900);
    NyxColor4f const c = Vsk::flareColor(NyxColor4f(1, 1, 1, 1), 1.0f);
    for (int i = 0; i < 4; ++i) flare->color_[i] = c[i];
    scene_.root_->addChild(flare.get());
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene_.redraw(camera.get());
    EXPECT_EQ(glErrors(), 0u);
    for (auto const& s : flare->sprites_) {
        SCOPED_TRACE(s.position);
        EXPECT_GT(grey(0.6f * s.position, 0.3f * s.position), 60);
    }
    // Across the line, beyond the largest sprite's half size (0.2).
    for (float t : {-0.5f, 0.0f, 0.5f}) {
        SCOPED_TRACE(t);
        EXPECT_EQ(grey(0.6f * t - 0.3f * 0.9f, 0.3f * t + 0.6f * 0.9f), 0);
        EXPECT_EQ(grey(0.6f * t + 0.3f * 0.9f, 0.3f * t - 0.6f * 0.9f), 0);
    }
}

TEST_F(VskSkySetupTest, AFlareWithoutItsFileDrawsNothing) {
    // No files at all: the node is still made, with its eight sprites,
    // and draws nothing.
    KbxRef<NyxLensFlare> flare = Vsk::makeLensFlare(&scene_, dir_.path());
    ASSERT_EQ(flare->sprites_.size(), 8u);
    KbxRef<NyxCamera> camera = new NyxCamera;
    camera->viewport_ = {0, 0, width, height};
    camera->setPerspective(90, 1, 1, 10000);
    flare->light_position_ = AmxPoint3f(0, 0, -4900);
    scene_.root_->addChild(flare.get());
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    scene_.redraw(camera.get());
    EXPECT_EQ(glErrors(), 0u);
    for (float t : {-0.5f, 0.0f, 0.33f, 0.95f}) EXPECT_EQ(grey(0, t), 0) << t;
    EXPECT_EQ(grey(0, 0), 0);
}

TEST_F(VskSkySetupTest, FlareColourIsTheSpritesTimesTheScaleAlphaToo) {
    struct Case {
        float scale;
        NyxColor4f out;
    } const cases[] = {{1.0f, {0.9f, 0.6f, 0.5f, 1.0f}}, {0.5f, {0.45f, 0.3f, 0.25f, 0.5f}}, {0.0f, {0, 0, 0, 0}}};
    for (Case const& c : cases) {
        NyxColor4f const out = Vsk::flareColor(NyxColor4f(0.9f, 0.6f, 0.5f, 1.0f), c.scale);
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(out[i], c.out[i]) << c.scale << " channel " << i;
    }
}

TEST_F(VskSkySetupTest, EnvironmentFacesLoadWhenFirstAppliedAMissingOneStaysEmpty) {
    // Every face but -X (negx).
    for (char const* face : {"posx", "posy", "negy", "posz", "negz"})
        writeImage(textures() + "/env_" + face + ".tif", NyxImage::RGB_24, 8);
    KbxRef<NyxCubeMap> map = Vsk::makeEnvironmentMap(&scene_.texture_manager_, dir_.path());
    char const* const order[6] = {"env_posx.tif", "env_negx.tif", "env_posy.tif",
                                  "env_negy.tif", "env_posz.tif", "env_negz.tif"};
    for (int i = 0; i < 6; ++i) {
        ASSERT_NE(map->getFaceReader(i), nullptr) << i;
        EXPECT_EQ(map->getFaceReader(i)->fileName(), textures() + "/" + order[i]);
    }
    EXPECT_EQ(map->min_filter_, unsigned(GL_LINEAR));
    EXPECT_EQ(map->mag_filter_, unsigned(GL_LINEAR));
    // Nothing read yet.
    EXPECT_EQ(map->gl_name_, 0u);

    NyxTextureUnit unit;
    map->apply(unit);
    ASSERT_NE(map->gl_name_, 0u);
    glBindTexture(GL_TEXTURE_CUBE_MAP, map->gl_name_);
    for (int i = 0; i < 6; ++i) {
        GLint w = -1;
        glGetTexLevelParameteriv(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i), 0, GL_TEXTURE_WIDTH, &w);
        EXPECT_EQ(w, i == 1 ? 0 : 8) << order[i];
    }
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(VskSkySetupTest, TheSunIsLeftOutWhenItsTextureCannotBeRead) {
    double const east[3] = {0, 1, 0};
    EXPECT_FALSE(Vsk::makeSun(&scene_, dir_.path(), east));
    EXPECT_NE(quiet_.text().find("Failed to load sun texture: " + textures() + "/sun.tif\n"), std::string::npos);

    writeImage(textures() + "/sun.tif", NyxImage::RGBA_32, 8);
    KbxRef<VskSun> sun = Vsk::makeSun(&scene_, dir_.path(), east);
    ASSERT_TRUE(sun);
    EXPECT_FLOAT_EQ(sun->distance_, 18900);
    EXPECT_FLOAT_EQ(sun->size_, 8000);
    // Facing east from the start, untinted.
    sun->recalcBSphere();
    EXPECT_FLOAT_EQ(sun->bs_center_.y, 18900);
    EXPECT_FLOAT_EQ(sun->bs_center_.x, 0);
}

}  // namespace
