// Tile textures uploaded on the software renderer: a texture request for a
// builder tile ends with the file's levels on the card, with the tile
// texture's wrap, filters and anisotropy; a cut file is a missing texture.

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "GLTestSupport.h"
#include "NyxGL.h"
#include "NyxImageDdsIO.h"
#include "TileScenery.h"
#include "requests/TzxTerrainReader.h"
#include "requests/TzxTexDataRequest.h"
#include "tiles/TzxTexture.h"

using namespace tiletest;

namespace {

// Runs on a scenery built on disk in SetUp, with a second reader put in place of the scenery's own
// so the tests can drive its queues by hand. The base fixture supplies the GL context, so its
// SetUp comes first and its TearDown last.
class TzxTextureUploadTest : public vttest::GLContextTest {
protected:
    void SetUp() override {
        vttest::GLContextTest::SetUp();
        NyxGL::initExtensions();
        TzxBuildParams p = params(8000.0, 2, 2);
        p.tex_size = 16;
        ASSERT_TRUE(s_.open(TzxConeField(lat_c, lon_c, 300.0, 900.0, 3000.0), p));
        // The three fields take the level and two tile numbers: 0, 0, 0 gives /L0/000_000.dds.gz,
        // the file the tests open by name.
        s_.terrain_.tex_path_ = s_.dir_ + "/L%d/%03d_%03d.dds.gz";
        reader_ = new TzxTerrainReader(&s_.terrain_);
        ASSERT_TRUE(reader_->openTinFile(s_.base()));
        s_.terrain_.reader_ = reader_.get();
    }
    void TearDown() override {
        // The flag is static and the tests change it, so it is put back here, which also covers a
        // test that an ASSERT ended early.
        TzxTerrainReader::use_mipmaps_ = true;
        // The terrain holds a plain pointer to the reader. Point it back at the scenery's own
        // before this one closes, because reader_ is declared after s_ and is destroyed first.
        s_.terrain_.reader_ = &s_.reader_;
        reader_->close();
        vttest::GLContextTest::TearDown();
    }

    // Reads from whatever texture is bound to GL_TEXTURE_2D, so bind the one under test first.
    GLint param(GLenum name) {
        GLint v = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, name, &v);
        return v;
    }

    Scenery s_;
    KbxRef<TzxTerrainReader> reader_;
};

TEST_F(TzxTextureUploadTest, RequestedTileTextureHoldsTheFileLevels) {
    if (!NyxGL::hasTextureCompressionS3TC()) GTEST_SKIP() << "no S3TC";
    TzxTile* tile = s_.root();
    std::string const file = s_.dir_ + "/L0/000_000.dds.gz";
    // Loaded separately from the reader, as the reference for sizes and bytes.
    NyxImage want;
    NyxImageDdsIO io(file.c_str());
    ASSERT_TRUE(want.load(io));
    ASSERT_EQ(want.format(), NyxImage::RGBA_DXT1);
    ASSERT_GT(want.numMipmaps(), 1);

    // Forced on the main thread, and read in a reader pass then taken back.
    for (bool forced : {true, false}) {
        SCOPED_TRACE(forced ? "forced" : "reader pass");
        // Drops the texture of the previous round, so that both rounds start from a new request.
        tile->clearTextures();
        TzxTexture* tex = tile->getCreateTexture();
        ASSERT_EQ(tex->state_, TzxTexture::REQUESTED);
        if (forced) {
            ASSERT_TRUE(reader_->forceTextureRequest(tile));
            // The first call used up the request, so a second finds nothing to do and returns
            // false.
            EXPECT_FALSE(reader_->forceTextureRequest(tile));
        } else {
            // The order matters: waiting requests are handed to the reader, processed on this
            // thread, collected as finished data, and only then uploaded by finishTexRequest.
            reader_->syncInputQueues(1, TzxTerrain::cam_pos_);
            reader_->processQueues();
            KbxRef<TzxDataRequest> r = reader_->getFinishedData();
            ASSERT_TRUE(r);
            TzxTerrainReader::finishTexRequest(static_cast<TzxTexDataRequest&>(*r));
        }
        ASSERT_EQ(tex->state_, TzxTexture::LOADED);
        ASSERT_TRUE(tex->texture_);
        ASSERT_NE(tex->texture_->gl_name_, 0u);
        EXPECT_EQ(tex->texture_->bytes_, want.memSize());

        glBindTexture(GL_TEXTURE_2D, tex->texture_->gl_name_);
        EXPECT_EQ(param(GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
        EXPECT_EQ(param(GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
        EXPECT_EQ(param(GL_TEXTURE_MAG_FILTER), GL_LINEAR);
        EXPECT_EQ(param(GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
        if (NyxGL::hasTextureFilterAnisotropic()) {
            GLfloat a = 0.0f;
            glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &a);
            EXPECT_EQ(a, NyxGL::getAnisotropicFilter());
        }
        // Each level halves both sides, never going below 1, as GL does.
        int w = want.width(), h = want.height();
        for (int level = 0; level < want.numMipmaps(); ++level, w = std::max(1, w / 2), h = std::max(1, h / 2)) {
            GLint size = 0;
            glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &size);
            // DXT1 stores 4x4 pixel blocks of 8 bytes, with partial blocks rounded up: a 16x16
            // level takes 4 * 4 * 8 = 128 bytes, a 2x2 level still takes 8.
            int const expect = ((w + 3) / 4) * ((h + 3) / 4) * 8;
            // Stops the test on a mismatch, since size also sets how many bytes are read from the
            // reference below.
            ASSERT_EQ(size, expect) << "level " << level;
            std::vector<unsigned char> got(std::size_t(size), 0);
            glGetCompressedTexImage(GL_TEXTURE_2D, level, got.data());
            EXPECT_EQ(got, std::vector<unsigned char>(want.getData(level), want.getData(level) + size))
                << "level " << level;
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    // Without mip maps only level 0 goes up and counts.
    TzxTerrainReader::use_mipmaps_ = false;
    TzxTexture flat("");
    GLuint const name = TzxTerrainReader::uploadTexture(flat, want);
    ASSERT_NE(name, 0u);
    EXPECT_EQ(flat.texture_->bytes_, want.levelSize(0));
    glBindTexture(GL_TEXTURE_2D, name);
    // Starts at -1 so that a 0 must have come from GL, which reports width 0 for a level that was
    // never specified.
    GLint w1 = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &w1);
    EXPECT_EQ(w1, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
}

TEST_F(TzxTextureUploadTest, PlainImageLevelsAndGeneratedMipmaps) {
    std::vector<unsigned char> bytes(8 * 4 * 3);
    // Values wrap at 256 (i = 37 gives 259, stored as 3), yet all 96 bytes differ, so a swapped
    // row or channel shows up.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7);
    NyxImage const img(bytes, 8, 4, NyxImage::RGB_24);
    for (bool mipmaps : {false, true}) {
        SCOPED_TRACE(mipmaps ? "mip maps" : "no mip maps");
        TzxTerrainReader::use_mipmaps_ = mipmaps;
        TzxTexture tex("");
        GLuint const name = TzxTerrainReader::uploadTexture(tex, img);
        ASSERT_NE(name, 0u);
        EXPECT_EQ(tex.state_, TzxTexture::LOADED);
        glBindTexture(GL_TEXTURE_2D, name);
        EXPECT_EQ(param(GL_TEXTURE_MIN_FILTER), mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
        bool const generated = mipmaps && NyxGL::hasGenerateMipmaps();
        EXPECT_EQ(param(GL_GENERATE_MIPMAP), generated ? GL_TRUE : GL_FALSE);
        // Generated levels are counted as an estimated third, cut to a whole number: 96 bytes add
        // int(31.68) = 31, making 127.
        EXPECT_EQ(tex.texture_->bytes_, img.memSize() + (generated ? int(img.memSize() * 0.33) : 0));
        std::vector<unsigned char> got(std::size_t(img.memSize()), 0);
        // Packs rows without padding to match the image's layout. Rows of 8 * 3 = 24 bytes would
        // also fit the default alignment of 4, but other widths might not.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, got.data());
        EXPECT_EQ(got, std::vector<unsigned char>(img.getData(), img.getData() + img.memSize()));
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    // Nothing to send: missing, no texture made.
    TzxTexture empty("");
    EXPECT_EQ(TzxTerrainReader::uploadTexture(empty, NyxImage()), 0u);
    EXPECT_EQ(empty.state_, TzxTexture::MISSING);
    EXPECT_FALSE(empty.texture_);
}

TEST_F(TzxTextureUploadTest, CutFileIsAMissingTexture) {
    TzxTile* tile = s_.root();
    std::string const file = s_.dir_ + "/L0/000_000.dds.gz";
    // Cut before the request is made, so the reader meets a compressed stream that ends early.
    std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2);
    TzxTexture* tex = tile->getCreateTexture();
    ASSERT_EQ(tex->state_, TzxTexture::REQUESTED);
    // True means the request was handled, not that the texture loaded; the failure shows only in
    // the state.
    ASSERT_TRUE(reader_->forceTextureRequest(tile));
    EXPECT_EQ(tex->state_, TzxTexture::MISSING);
    EXPECT_FALSE(tex->texture_);
}

}  // namespace
