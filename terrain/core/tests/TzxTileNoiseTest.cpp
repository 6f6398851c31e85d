// The tile noise on the software renderer, with the noise shaders that ship
// in shaders/: a uniformly grey tile texture drawn by the terrain comes out
// varied in brightness around that grey, the variation follows the grid
// spacing the terrain hands the program, tiles beyond its fade draw as
// without it, and the tile leaves no program and no noise texture switched
// on behind it.

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "GLTestSupport.h"
#include "NyxContext.h"
#include "NyxGL.h"
#include "NyxNoiseTexture2D.h"
#include "NyxProgram.h"
#include "TileScenery.h"
#include "TzxTerrainGroup.h"
#include "requests/TzxTerrainReader.h"
#include "tiles/TzxTexture.h"

using namespace tiletest;

namespace {

// 2 x 2 cells of 6 km: half a spacing of 3000 m, as the builder lays them out.
constexpr double scenery_size = 12000.0;
constexpr int scenery_levels = 2;
double const half_spacing = scenery_size / params(scenery_size, scenery_levels).cells() / 2;
constexpr int grey = 128;

class TzxTileNoiseTest : public vttest::GLContextTest {
protected:
    void SetUp() override {
        vttest::GLContextTest::SetUp();
        NyxGL::initExtensions();
        saved_shader_dir_ = Tzx::shader_dir;
        Tzx::shader_dir = VT_SHADER_DIR;
        Tzx::use_textures = true;
        // Hills, so that the TIN tiles draw close up (flat cells have no
        // error and leave the drawing to the quad tiles).
        TzxFractalField const hills(lat_c, lon_c, 11, 900.0, 250.0, 2500.0, 5);
        ASSERT_TRUE(s_.open(hills, params(scenery_size, scenery_levels, 3)));
        s_.loadAll();
        // One grey texture on the root: every tile draws with it.
        TzxTile* root = s_.root();
        root->texture_ = new TzxTexture("");
        root->texture_->resident_ = true;
        NyxImage const image(std::vector<unsigned char>(8 * 8 * 4, grey), 8, 8, NyxImage::RGBA_32);
        ASSERT_NE(TzxTerrainReader::uploadTexture(*root->texture_, image), 0u);

        group_ = new TzxTerrainGroup(&s_.scene_);
        ASSERT_TRUE(group_->initialize());
        ASSERT_TRUE(group_->noise_program_) << "the noise shaders in " << Tzx::shader_dir;
        s_.terrain_.group_ = group_.get();
        s_.terrain_.do_shadows_ = false;
    }
    void TearDown() override {
        s_.terrain_.group_ = nullptr;
        Tzx::use_textures = false;
        Tzx::use_terrain_noise = true;
        Tzx::shader_dir = saved_shader_dir_;
        vttest::GLContextTest::TearDown();
    }

    // One terrain frame looking down on the middle from 1200 m above the
    // hills' base: the grey channel of every pixel.
    std::vector<int> frame() {
        View view = downView(s_, 2100.0, width, height);
        view.beginPlainFrame(0, 0, 1);
        ++s_.scene_.frame_;
        s_.terrain_.redraw(view.camera, view.view);
        glFinish();
        std::vector<std::uint8_t> px(width * height * 4);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        std::vector<int> out(width * height);
        for (int i = 0; i < width * height; ++i) {
            EXPECT_LT(px[4 * i + 2], 250) << "sky where the ground should be, pixel " << i;
            out[i] = px[4 * i + 1];
        }
        return out;
    }

    int tinTilesDrawn() const {
        int n = 0;
        for (TzxTinTile* t : s_.terrain_.tin_grid_) n += t && t->activeInFrame(s_.scene_.frame_);
        return n;
    }

    // The TileRadius the program holds in GL.
    float programRadius() const {
        GLuint const handle = group_->noise_program_->getHandle();
        GLint const location = glGetUniformLocation(handle, "TileRadius");
        EXPECT_GE(location, 0);
        GLfloat value = -1.0f;
        glGetUniformfv(handle, location, &value);
        return value;
    }

    static double meanAbsDifference(std::vector<int> const& a, std::vector<int> const& b) {
        double sum = 0.0;
        for (std::size_t i = 0; i < a.size(); ++i) sum += std::abs(a[i] - b[i]);
        return sum / static_cast<double>(a.size());
    }

    Scenery s_;
    NyxContext context_;
    KbxRef<TzxTerrainGroup> group_;
    std::string saved_shader_dir_;
};

TEST_F(TzxTileNoiseTest, NoiseVariesTheTileTextureAroundItsBrightness) {
    Tzx::use_terrain_noise = false;
    std::vector<int> const plain = frame();
    ASSERT_GT(tinTilesDrawn(), 0);
    auto const [lo, hi] = std::minmax_element(plain.begin(), plain.end());
    EXPECT_GE(*lo, grey - 1);
    EXPECT_LE(*hi, grey + 1);

    Tzx::use_terrain_noise = true;
    std::vector<int> const noisy = frame();
    ASSERT_GT(tinTilesDrawn(), 0);
    double mean = 0.0, var = 0.0;
    int darker = 0, brighter = 0;
    for (int v : noisy) {
        mean += v;
        darker += v < grey - 8;
        brighter += v > grey + 8;
    }
    mean /= static_cast<double>(noisy.size());
    for (int v : noisy) var += (v - mean) * (v - mean);
    double const sd = std::sqrt(var / static_cast<double>(noisy.size()));
    // About the texture's own brightness, a few percent either way.
    EXPECT_NEAR(mean, grey, 0.1 * grey);
    EXPECT_GT(sd, 4.0);
    EXPECT_LT(sd, 0.25 * grey);
    EXPECT_GT(darker, static_cast<int>(noisy.size()) / 20);
    EXPECT_GT(brighter, static_cast<int>(noisy.size()) / 20);
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(TzxTileNoiseTest, TileRadiusIsHalfTheGridSpacingAndScalesTheNoise) {
    std::vector<int> const own = frame();
    ASSERT_GT(tinTilesDrawn(), 0);
    EXPECT_NEAR(programRadius(), half_spacing, 0.5);
    EXPECT_NEAR(s_.terrain_.half_spacing_, half_spacing, 0.5);

    // The same frame with other spacings: the noise is laid out anew.
    double const spacing = s_.terrain_.half_spacing_;
    for (double f : {0.5, 1.5, 4.0}) {
        s_.terrain_.half_spacing_ = spacing * f;
        std::vector<int> const other = frame();
        EXPECT_NEAR(programRadius(), spacing * f, 0.5);
        EXPECT_GT(meanAbsDifference(own, other), 1.0) << f;
    }
    s_.terrain_.half_spacing_ = half_spacing;
    EXPECT_LT(meanAbsDifference(own, frame()), 0.05);
}

TEST_F(TzxTileNoiseTest, TilesBeyondTheFadeDrawAsWithoutNoise) {
    Tzx::use_terrain_noise = false;
    std::vector<int> const plain = frame();
    Tzx::use_terrain_noise = true;
    // The noise fades out within eight spacings of the eye: with a spacing
    // of a few metres every tile lies beyond, whichever way it then draws.
    s_.terrain_.half_spacing_ = 2.0;
    std::vector<int> const faded = frame();
    ASSERT_GT(tinTilesDrawn(), 0);
    int differ = 0;
    for (std::size_t i = 0; i < plain.size(); ++i) differ += std::abs(plain[i] - faded[i]) > 1;
    EXPECT_EQ(differ, 0);
    // Near again, the noise shows on the same tiles.
    s_.terrain_.half_spacing_ = half_spacing;
    EXPECT_GT(meanAbsDifference(plain, frame()), 1.0);
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(TzxTileNoiseTest, TilesLeaveNeitherProgramNorNoiseTextureOn) {
    frame();
    ASSERT_GT(tinTilesDrawn(), 0);
    GLint program = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(program, 0);
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE0);
    glActiveTexture(GL_TEXTURE1);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    glActiveTexture(GL_TEXTURE0);
    // The context's record agrees, so that the next state applied by it is
    // not taken for one already there.
    NyxState const& record = context_.getRecord();
    EXPECT_EQ(record.getActiveTextureUnit(), 0);
    NyxStateAttribute const* recorded = record.getAttribute(NyxProgram::Type());
    EXPECT_NE(recorded, group_->noise_program_.get());

    // A program that does not link: the tiles draw by fixed function, the
    // noise texture off as well.
    group_->noise_program_->shaders_.front()->source_ = "this is not GLSL";
    group_->noise_program_->shaders_.front()->dirty_ = true;
    group_->noise_program_->needs_link_ = true;
    Tzx::use_terrain_noise = true;
    std::vector<int> const plain = frame();
    auto const [lo, hi] = std::minmax_element(plain.begin(), plain.end());
    EXPECT_GE(*lo, grey - 1);
    EXPECT_LE(*hi, grey + 1);
    glActiveTexture(GL_TEXTURE1);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    glActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(glErrors(), 0u);
}

}  // namespace
