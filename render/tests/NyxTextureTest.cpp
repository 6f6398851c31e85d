// Textures on a real GL context: 2-D textures from files, cube maps and
// noise uploaded at their first apply and read back equal, the upload's
// sizes, levels and byte counts, the manager's budget with least-recently-
// used eviction, files read again after an eviction or a failed read, and
// uploads kept out of display-list compiles.

#include <GL/gl.h>
#include <GL/glext.h>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "GLTestSupport.h"
#include "ImageTestTools.h"
#include "LogCapture.h"
#include "NyxContext.h"
#include "NyxCubeMap.h"
#include "NyxGL.h"
#include "NyxNoiseTexture2D.h"
#include "NyxPBuffer.h"
#include "NyxTexture2D.h"
#include "NyxTextureManager.h"
#include "NyxTextureUnit.h"
#include "TestSupport.h"

namespace {

// Builds small images, hands them to textures as files, readers or direct calls, and compares what
// GL then holds with the source pixels and with the manager's byte count. The usual path is image,
// file on disk, forFile, apply, readBack; other tests call setImage, which uploads at once and
// pins the texture against eviction. The fixture shares one manager and one texture unit between a
// test's textures, so budgets and totals cover whatever that test gave to the manager. readBack
// and the GL queries look at the currently bound texture, so they must follow the apply or
// setImage they check before anything else is bound.
NyxImage solid(int w, int h, NyxImage::Format format, NyxColor4i const& color, int levels = 1) {
    NyxImage img;
    img.setFormat(format);
    img.setSize(w, h, levels);
    img.allocData();
    for (int level = 0; level < levels; ++level) {
        NyxImage one;
        one.setFormat(format);
        one.setSize(img.levelWidth(level), img.levelHeight(level));
        one.allocData();
        for (int y = 0; y < one.height(); ++y)
            for (int x = 0; x < one.width(); ++x) one.setPixel(x, y, color);
        img.setMipmap(one, level);
    }
    return img;
}

// Gives false both when no writer can be made for the path and when the save itself fails, so
// callers can assert on the result.
bool saveImage(std::string const& path, NyxImage const& img) {
    KbxRef<NyxImageIO> io = NyxImageIO::create(path.c_str(), nullptr);
    return io && io->save(img);
}

// Level 0 (or another level) of the texture bound on target, in format.
NyxImage readBack(GLenum target, NyxImage::Format format, int level = 0) {
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(target, level, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(target, level, GL_TEXTURE_HEIGHT, &h);
    NyxImage img;
    // GL reports size 0 for a level that was not defined. The empty image returned here then fails
    // the caller's size or pixel check, and no zero-sized read is made.
    if (w == 0 || h == 0) return img;
    img.setFormat(format);
    img.setSize(w, h);
    img.allocData();
    unsigned long internal = 0, pixel_format = 0, pixel_type = 0;
    NyxTexture::getGLFormat(format, internal, pixel_format, pixel_type);
    // GL pads packed rows to 4 bytes by default. A 37-pixel RGB_24 row is 111 bytes and would be
    // written as 112, shifting each later row and running past the end of a tightly packed buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(target, level, GLenum(pixel_format), GLenum(pixel_type), img.getData(0));
    return img;
}

// A reader whose file read fails until told otherwise; counts its reads.
class CountingReader : public NyxImageIO {
public:
    explicit CountingReader(NyxImage image) : image_(std::move(image)) { file_name_ = "counting.tga"; }
    bool load(NyxImage& image) override {
        // Counted before the readable check, so a failed read counts as well; the retry test
        // depends on that.
        ++reads_;
        if (!readable_) return false;
        // Works on a copy, so the same reader can deliver its picture again on a later read.
        image.copy(image_);
        return true;
    }
    // Saving, opening and reading a header fail here, which leaves load as the one way for a
    // texture to get pixels from this reader.
    bool save(NyxImage const&) override { return false; }
    bool readHeader(NyxImage&) override { return false; }
    bool open(OpenMode) override { return false; }
    bool close() override { return true; }

    int reads_ = 0;
    bool readable_ = false;

private:
    NyxImage image_;
};

// Members are destroyed in reverse order: first the unit, which still refers to the texture last
// applied, then the manager, then the directory. Keep this order, so that the unit's reference
// goes while the manager still exists.
class NyxTextureTest : public vttest::GLContextTest {
protected:
    void SetUp() override {
        // The base class comes first because looking up GL extensions needs a current context.
        GLContextTest::SetUp();
        NyxGL::initExtensions();
    }

    // A file texture of the manager over a new file of the image.
    KbxRef<NyxTexture2D> fileTexture(std::string const& name, NyxImage const& img,
                                     NyxImage::Format format = NyxImage::RGBA_32) {
        std::string const path = tmp_.file(name);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and do
        // not compile in a function that returns one.
        EXPECT_TRUE(saveImage(path, img));
        return NyxTexture2D::forFile(path, format, &manager_);
    }

    vttest::TempDir tmp_;
    NyxTextureManager manager_;
    NyxTextureUnit unit_;
};

TEST_F(NyxTextureTest, FileTexturesUploadAtFirstApplyAndReadBackEqual) {
    struct Case {
        NyxImage::Format format;
        int w, h;
    };
    // Sizes that are not powers of two stay as they are on a GL with NPOT.
    Case const cases[] = {{NyxImage::RGBA_32, 64, 32}, {NyxImage::RGB_24, 37, 19}, {NyxImage::MONO_8, 16, 16}};
    // Running total over the cases, whose textures share the fixture's manager. The 64 x 32 RGBA
    // picture adds 8192 bytes, so the second case starts from 8192 and not from 0.
    int used = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(NyxImage::formatToString(c.format));
        NyxImage const picture = imgtest::picture(c.w, c.h, c.format, 7);
        KbxRef<NyxTexture2D> texture =
            fileTexture(std::string("t") + NyxImage::formatToString(c.format) + ".tga", picture, c.format);
        // forFile makes and registers the texture but uploads nothing: there is no GL name yet and
        // the manager's total has not moved.
        EXPECT_EQ(texture->gl_name_, 0u);
        EXPECT_EQ(manager_.getUsedBytes(), used);

        texture->apply(unit_);
        ASSERT_NE(texture->gl_name_, 0u);
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(GLuint(bound), texture->gl_name_);
        // The unit must record the same texture that GL reports as bound; the two are checked
        // separately because they could drift apart.
        EXPECT_EQ(unit_.texture_.get(), texture.get());
        EXPECT_TRUE(imgtest::samePixels(readBack(GL_TEXTURE_2D, c.format), picture));
        EXPECT_EQ(texture->width_, c.w);
        EXPECT_EQ(texture->height_, c.h);
        // Counted at the upload's size; GL-made mipmaps are not.
        EXPECT_EQ(texture->bytes_, picture.memSize());
        used += texture->bytes_;
        EXPECT_EQ(manager_.getUsedBytes(), used);
    }
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(NyxTextureTest, SharedByPathAndTouchedOnApply) {
    NyxImage const img = solid(4, 4, NyxImage::RGBA_32, {1, 2, 3, 4});
    KbxRef<NyxTexture2D> a = fileTexture("a.tga", img);
    KbxRef<NyxTexture2D> b = fileTexture("b.tga", img);
    // A second request for a path with the same manager gives back the existing object, so the
    // manager still counts two names after it.
    EXPECT_EQ(NyxTexture2D::forFile(tmp_.file("a.tga"), NyxImage::RGBA_32, &manager_).get(), a.get());
    EXPECT_EQ(manager_.numNamed(), 2u);
    // Without a manager there is no shared table to look in, and the same path gives a separate
    // texture.
    EXPECT_NE(NyxTexture2D::forFile(tmp_.file("a.tga"), NyxImage::RGBA_32, nullptr).get(), a.get());

    // b is newer; applying a makes it the most recent, so b goes first.
    a->apply(unit_);
    b->apply(unit_);
    a->apply(unit_);
    // Each 4 x 4 RGBA texture takes 64 bytes, so 128 are in use against a limit of 100. With
    // factor 1.0 the target is also 100, and freeing one texture, down to 64, is enough.
    manager_.setMaxMemUsage(100, 1.0f);
    EXPECT_EQ(manager_.cleanup(), 64);
    EXPECT_EQ(b->gl_name_, 0u);
    EXPECT_NE(a->gl_name_, 0u);
}

// Without NPOT support each side goes to its nearest power of two, and a tie goes up: 96 is 32
// away from both 64 and 128 and becomes 128. The limit works on each side separately, so 1500 x
// 700 under a limit of 1024 becomes 1024 x 700 and the proportions are not kept.
TEST_F(NyxTextureTest, UploadSizes) {
    struct Case {
        int w, h;
        bool npot;
        int max;
        int want_w, want_h;
    };
    Case const cases[] = {
        {1500, 700, false, 1024, 1024, 512},  // 476 < 548 and 188 < 324
        {1500, 700, true, 1024, 1024, 700},   // only limited
        {96, 48, false, 4096, 128, 64},       // at equal distance the larger
        {3, 5, false, 4096, 4, 4},            // 5 is nearer 4 than 8
        {37, 19, true, 4096, 37, 19},
    };
    for (Case const& c : cases) {
        int w = 0, h = 0;
        NyxTexture::uploadSize(c.w, c.h, c.npot, c.max, w, h);
        EXPECT_EQ(w, c.want_w) << c.w << " x " << c.h;
        EXPECT_EQ(h, c.want_h) << c.w << " x " << c.h;
    }
}

// Two things decide together: whether the minifying filter uses mipmaps, and whether the image
// brings its own. Without a mipmap filter the extra levels are left out; with one, the image's
// levels are sent if it has them, and otherwise GL is told to generate them.
TEST_F(NyxTextureTest, FiltersDecideTheLevels) {
    ASSERT_TRUE(NyxGL::hasGenerateMipmaps());
    NyxColor4i const red{255, 0, 0, 255};
    struct Case {
        std::uint32_t min_filter;
        int levels;          // levels the image holds
        GLint level1_width;  // 0: no level 1
        GLint generate;
    };
    Case const cases[] = {
        {GL_LINEAR, 1, 0, GL_FALSE},
        {GL_NEAREST, 3, 0, GL_FALSE},
        {GL_LINEAR_MIPMAP_LINEAR, 1, 8, GL_TRUE},
        {GL_NEAREST_MIPMAP_LINEAR, 3, 8, GL_FALSE},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.min_filter);
        NyxTexture2D texture(nullptr, NyxImage::RGBA_32);
        // Must be set before setImage, since the filter is consulted during the upload to choose
        // the levels.
        texture.min_filter_ = c.min_filter;
        texture.setImage(solid(16, 16, NyxImage::RGBA_32, red, c.levels), 0);
        // No case expects -1, so a query that GL rejects, leaving its variable untouched, cannot
        // pass for a width of 0 or for GL_FALSE.
        GLint width = -1, generate = -1;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &width);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, &generate);
        EXPECT_EQ(width, c.level1_width);
        EXPECT_EQ(generate, c.generate);
        if (c.level1_width) {
            // Byte 0 is the red channel. It is still 255 on level 1 because halving a plain red
            // picture leaves it plain red, whether GL or the image made the level.
            EXPECT_EQ(readBack(GL_TEXTURE_2D, NyxImage::RGBA_32, 1).getData(0)[0], 255);
        }
        // A picture set by hand has no file to be read from again, so it is pinned.
        EXPECT_TRUE(texture.pinned_);
    }
    EXPECT_EQ(glErrors(), 0u);
}

// An image of two levels that must be scaled (here: twice as wide as the GL
// allows) is uploaded as one level with mipmaps made for it, never with the
// original's second level sent for the scaled first.
TEST_F(NyxTextureTest, ScaledMultiLevelImageKeepsOneLevel) {
    int const max = NyxGL::getMaxTextureSize();
    ASSERT_GT(max, 0);
    NyxColor4i const green{0, 200, 0, 255};
    // With a limit of 4096 this is 8192 wide and its own second level is 4096, the same width as
    // the scaled first level. Sent as level 1 it would not fit the chain, where 2048 is due.
    NyxImage const wide = solid(2 * max, 1, NyxImage::RGBA_32, green, 2);
    NyxTexture2D texture(&manager_, NyxImage::RGBA_32);
    texture.setImage(wide, 0);
    EXPECT_EQ(texture.width_, max);
    // One row of RGBA at the limited width: the count follows the scaled upload, not the original,
    // and leaves out the generated levels.
    EXPECT_EQ(texture.bytes_, max * 4);
    NyxImage const level1 = readBack(GL_TEXTURE_2D, NyxImage::RGBA_32, 1);
    ASSERT_EQ(level1.width(), max / 2);
    NyxColor4i c;
    // Samples the middle of level 1, away from the edges. Green must come through both the scaling
    // and the mipmap generation unchanged.
    ASSERT_TRUE(level1.getPixel(max / 4, 0, c));
    EXPECT_EQ(c.g, 200);
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(NyxTextureTest, CompressedLevelsGoAsTheyAre) {
    ASSERT_TRUE(NyxGL::hasTextureCompressionS3TC());
    struct Case {
        NyxImage::Format format;
        int side, levels;
        std::vector<GLint> sizes;
    };
    // DXT1 takes 8 bytes for a 4 x 4 block and DXT5 takes 16, and a partial block counts as whole.
    // Side 3 is one DXT1 block, 8 bytes. Side 6 is 2 x 2 DXT5 blocks, 64 bytes; its levels of side
    // 3 and 1 take one block each, 16 bytes.
    Case const cases[] = {{NyxImage::RGBA_DXT1, 3, 1, {8}}, {NyxImage::RGBA_DXT5, 6, 3, {64, 16, 16}}};
    for (Case const& c : cases) {
        SCOPED_TRACE(NyxImage::formatToString(c.format));
        NyxImage dxt;
        dxt.setFormat(c.format);
        dxt.setSize(c.side, c.side, c.levels);
        ASSERT_TRUE(dxt.allocData());
        // Sizes are compared and not colours, so blocks of zeros will do.
        std::fill(dxt.getData(0), dxt.getData(0) + dxt.memSize(), 0);
        // Any format asked for: the blocks are not decoded.
        NyxTexture2D texture(&manager_, NyxImage::RGB_24);
        // With a filter that uses no mipmaps the levels after the first would be left out, and the
        // per-level sizes below could not match.
        texture.min_filter_ = GL_LINEAR_MIPMAP_LINEAR;
        texture.setImage(dxt, 0);
        for (int level = 0; level < c.levels; ++level) {
            GLint size = 0, compressed = 0;
            glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &size);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_COMPRESSED, &compressed);
            EXPECT_EQ(size, c.sizes[level]) << "level " << level;
            EXPECT_TRUE(compressed);
        }
        EXPECT_EQ(texture.bytes_, dxt.memSize());
    }
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(NyxTextureTest, ParametersAndRefusedFormats) {
    NyxTexture2D texture(nullptr, NyxImage::RGBA_32);
    texture.wrap_s_ = GL_CLAMP;
    texture.wrap_t_ = GL_MIRRORED_REPEAT;
    texture.setImage(solid(4, 4, NyxImage::RGBA_32, {9, 9, 9, 9}), 0);
    // GL_CLAMP is replaced for good, so a save writes the replacement.
    EXPECT_EQ(texture.wrap_s_, GLuint(GL_CLAMP_TO_EDGE));
    GLint s = 0, t = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &s);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &t);
    EXPECT_EQ(s, GL_CLAMP_TO_EDGE);
    EXPECT_EQ(t, GL_MIRRORED_REPEAT);
    // The upload has sent the wrap modes to GL, so nothing is left pending for a later apply.
    EXPECT_FALSE(texture.params_changed_);

    // Capturing has to begin before the refused setImage, which writes its message to stderr
    // during the call.
    vttest::StderrCapture err;
    NyxTexture2D mono16(&manager_, NyxImage::MONO_16);
    mono16.setImage(solid(4, 4, NyxImage::RGBA_32, {9, 9, 9, 9}), 0);
    EXPECT_NE(err.text().find("invalid texture format requested!"), std::string::npos);
    EXPECT_EQ(mono16.bytes_, 0);
    // The texture above has no manager, so this total speaks for the refused one alone: a refused
    // format must not leave bytes behind in the count.
    EXPECT_EQ(manager_.getUsedBytes(), 0);
}

// Bytes set by hand: the eviction walk is what is tested.
class CountedTexture : public NyxTexture {
public:
    CountedTexture(NyxTextureManager* manager, int bytes, bool pinned) : NyxTexture(manager) {
        countBytes(bytes, true);
        pinned_ = pinned;
    }
    // Does nothing, so applying cannot change the order of use; in the eviction test that order is
    // the order of creation.
    void apply(NyxTextureUnit&) override {}
};

// The budget decides whether to evict, and budget times factor decides how far. A total equal to
// the budget is not over it, and 999 of 1000 frees nothing although the target there is only 100.
// Once over, the walk goes from the least recently used, skips pinned textures and stops as soon
// as the target is reached.
TEST(NyxTextureManagerTest, CleanupEvictsLeastRecentlyUsedDownToTheTarget) {
    struct Case {
        char const* name;
        int budget;
        float factor;
        std::vector<int> bytes;  // least recent first
        std::vector<bool> pinned;
        int freed;
        std::vector<bool> unloaded;
    };
    // Both 1300-byte cases aim for 500. With the middle one pinned, freeing 600 leaves 700, the
    // 300 is skipped, and freeing 400 leaves 300, so 1000 are freed. With none pinned, 600 and
    // then 300 go, leaving 400, and the last texture stays: 900 freed.
    Case const cases[] = {
        {"at the default budget exactly", 16000000, 1.0f, {16000000}, {false}, 0, {false}},
        {"pinned middle skipped", 1000, 0.5f, {600, 300, 400}, {false, true, false}, 1000, {true, false, true}},
        {"stops once low enough", 1000, 0.5f, {600, 300, 400}, {false, false, false}, 900, {true, true, false}},
        {"all pinned", 100, 0.5f, {200, 300}, {true, true}, 0, {false, false}},
        {"below the budget", 1000, 0.1f, {999}, {false}, 0, {false}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        NyxTextureManager manager;
        // A case whose budget equals the manager's default leaves the manager as constructed,
        // which puts the default limits themselves under test; the factor in that row is then not
        // used.
        if (c.budget != manager.getBudget()) manager.setMaxMemUsage(c.budget, c.factor);
        std::vector<KbxRef<CountedTexture>> textures;
        int used = 0;
        // Created in table order, which makes the first entry the least recently used.
        for (size_t i = 0; i < c.bytes.size(); ++i) {
            textures.push_back(new CountedTexture(&manager, c.bytes[i], c.pinned[i]));
            used += c.bytes[i];
        }
        LogCapture log;
        EXPECT_EQ(manager.cleanup(), c.freed);
        bool const warned = !log.texts().empty() &&
                            log.texts()[0] == "warning: NyxTextureManager: couldn't free sufficient texture memory!";
        // The warning is expected when cleanup cannot get down to the target. The case is
        // recognised by its name, so renaming "all pinned" in the table needs the same change
        // here.
        EXPECT_EQ(warned, std::string(c.name) == "all pinned");
        EXPECT_EQ(manager.getUsedBytes(), used - c.freed);
        // These textures have no GL name to look at, so a byte count of 0 is the sign of an
        // eviction.
        for (size_t i = 0; i < textures.size(); ++i) EXPECT_EQ(textures[i]->bytes_ == 0, c.unloaded[i]) << i;
        // Releasing the references must take the remaining bytes and registrations out of the
        // manager, pinned textures included. It has to happen while the manager is still alive.
        textures.clear();
        EXPECT_EQ(manager.getUsedBytes(), 0);
        EXPECT_EQ(manager.numTextures(), 0u);
    }
}

TEST_F(NyxTextureTest, EvictedTexturesAreReadFromDiskAgainPinnedNever) {
    std::string const path = tmp_.file("skin.tga");
    ASSERT_TRUE(saveImage(path, solid(8, 8, NyxImage::RGBA_32, {10, 20, 30, 255})));
    KbxRef<NyxTexture2D> file = NyxTexture2D::forFile(path, NyxImage::RGBA_32, &manager_);
    KbxRef<NyxTexture2D> pinned_ref = new NyxTexture2D(&manager_, NyxImage::RGBA_32);
    NyxTexture2D& pinned = *pinned_ref;
    pinned.setImage(solid(8, 8, NyxImage::RGBA_32, {1, 1, 1, 255}), 0);
    file->apply(unit_);
    EXPECT_EQ(manager_.getUsedBytes(), 512);

    // Both textures take 256 bytes, 512 together. Evicting the file texture leaves 256, which is
    // under 300, so the pinned one does not even cause a warning about space.
    manager_.setMaxMemUsage(300, 1.0f);
    EXPECT_EQ(manager_.cleanup(), 256);
    EXPECT_EQ(file->gl_name_, 0u);
    EXPECT_NE(pinned.gl_name_, 0u);
    // Asking a pinned texture directly to unload is refused too, and its bytes stay counted.
    EXPECT_FALSE(pinned.unload());
    EXPECT_EQ(manager_.getUsedBytes(), 256);
    // Still registered and named: the next apply reads the file as it is now.
    EXPECT_EQ(manager_.numTextures(), 2u);
    EXPECT_EQ(manager_.findTexture(path).get(), file.get());
    // The file is overwritten with another colour while the texture is unloaded. Red 90 after the
    // next apply shows a fresh read from disk; 10 would mean that old pixels had been kept.
    ASSERT_TRUE(saveImage(path, solid(8, 8, NyxImage::RGBA_32, {90, 80, 70, 255})));
    file->apply(unit_);
    ASSERT_NE(file->gl_name_, 0u);
    EXPECT_EQ(readBack(GL_TEXTURE_2D, NyxImage::RGBA_32).getData(0)[0], 90);
    EXPECT_EQ(manager_.getUsedBytes(), 512);
    EXPECT_EQ(manager_.cleanup(), 256);  // the pinned one never goes
    EXPECT_NE(pinned.gl_name_, 0u);
}

TEST_F(NyxTextureTest, UnreadableFileIsRetriedAtMostOnceASecond) {
    KbxRef<CountingReader> reader = new CountingReader(solid(4, 4, NyxImage::RGBA_32, {5, 6, 7, 8}));
    KbxRef<NyxTexture2D> texture_ref = new NyxTexture2D(&manager_, NyxImage::RGBA_32);
    NyxTexture2D& texture = *texture_ref;
    texture.setImageReader(reader.get());
    // Fifty applies in a row stand for fifty frames. They must finish within the retry delay for
    // the count of one read to hold.
    for (int frame = 0; frame < 50; ++frame) texture.apply(unit_);
    EXPECT_EQ(reader->reads_, 1);
    EXPECT_EQ(texture.gl_name_, 0u);
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    // With no picture to show, apply binds name 0, so the drawing does not pick up whatever
    // texture was bound before.
    EXPECT_EQ(bound, 0);

    // A second later the file is tried again, and read once it is there.
    reader->readable_ = true;
    // Moves the time of the next permitted read back by the whole delay, which spares the test a
    // real wait.
    texture.next_read_ -= NyxTexture2D::read_retry_delay;
    texture.apply(unit_);
    EXPECT_EQ(reader->reads_, 2);
    EXPECT_NE(texture.gl_name_, 0u);
    // A new reader is tried at once.
    reader->readable_ = false;
    // Setting a reader, even the same object, lifts the wait and asks for a new read. The first
    // apply makes read 3, which fails and starts the delay again, so the second apply makes none.
    texture.setImageReader(reader.get());
    texture.apply(unit_);
    texture.apply(unit_);
    EXPECT_EQ(reader->reads_, 3);
}

TEST_F(NyxTextureTest, NoUploadInsideADisplayListCompile) {
    NyxImage const img = solid(4, 4, NyxImage::RGBA_32, {40, 50, 60, 255});
    KbxRef<NyxTexture2D> late = fileTexture("late.tga", img);
    KbxRef<NyxTexture2D> early = fileTexture("early.tga", img);

    // Prepared before the compile: uploaded, the unit's binding kept.
    GLuint other = 0;
    glGenTextures(1, &other);
    // A binding other than 0 is needed here, or a prepare that reset the binding to 0 would look
    // the same as one that restored it.
    glBindTexture(GL_TEXTURE_2D, other);
    EXPECT_TRUE(early->prepare());
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(GLuint(bound), other);
    // Preparing a texture that is already uploaded succeeds as well, so callers may repeat it
    // before each compile.
    EXPECT_TRUE(early->prepare());

    GLuint const list = glGenLists(1);
    // GL_COMPILE records the commands without running them. An upload issued now would go into the
    // list and be repeated at each call of it, which is why apply must hold back.
    glNewList(list, GL_COMPILE);
    early->apply(unit_);
    late->apply(unit_);  // not prepared: no upload recorded, none made
    glEndList();
    EXPECT_EQ(late->gl_name_, 0u);
    // 64 bytes are the early texture alone; the late one must not be counted for an upload that
    // did not happen.
    EXPECT_EQ(manager_.getUsedBytes(), 64);

    glBindTexture(GL_TEXTURE_2D, other);
    // A fresh unit, because unit_ now tells of binds that went into the list and were not carried
    // out.
    NyxTextureUnit record;
    // Leaves a real texture bound just before the list runs, so a binding of 0 afterwards can only
    // come from the list.
    early->apply(record);
    glCallList(list);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);  // the late texture's bind of name 0
    glDeleteLists(list, 1);
    glDeleteTextures(1, &other);
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(NyxTextureTest, SetImageKeepsTheContextRecordTrue) {
    NyxContext context;
    // setImage is given a unit number but no context, so the record it updates is that of the
    // current context.
    context.makeCurrent();
    NyxImage const img = solid(4, 4, NyxImage::RGBA_32, {1, 2, 3, 4});
    KbxRef<NyxTexture2D> drawn = fileTexture("drawn.tga", img);
    NyxState state;
    state.setTexture(drawn.get(), 1);
    context.apply(state);
    // Another texture uploaded on the same unit binds itself there.
    KbxRef<NyxTexture2D> other = new NyxTexture2D(&manager_, NyxImage::RGBA_32);
    other->setImage(img, 1);
    // If the record still named the drawn texture, the next apply of the same state could take it
    // for bound and skip the bind, and the other picture would be drawn.
    EXPECT_EQ(context.getRecord().getTextureUnits()[1].texture_.get(), other.get());
    context.apply(state);
    GLint bound = 0;
    // GL answers binding queries for the active unit, so unit 1 has to be selected before asking.
    glActiveTexture(GL_TEXTURE1);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(GLuint(bound), drawn->gl_name_);
}

TEST_F(NyxTextureTest, CubeMapFacesUploadAndReloadToTheSameCount) {
    ASSERT_TRUE(NyxGL::hasCubeMap());
    KbxRef<NyxCubeMap> cube_ref = new NyxCubeMap(&manager_, NyxImage::RGBA_32);
    NyxCubeMap& cube = *cube_ref;
    std::vector<NyxImage> faces;
    for (int i = 0; i < 6; ++i) {
        // Each face gets its own colour, for example 0, 255, 0 for face 0 and 200, 55, 5 for face
        // 5, so two faces swapped on upload would show.
        faces.push_back(solid(8, 8, NyxImage::RGBA_32, {i * 40, 255 - i * 40, i, 255}));
        std::string const path = tmp_.file("face" + std::to_string(i) + ".tga");
        ASSERT_TRUE(saveImage(path, faces.back()));
        cube.setFaceReader(i, NyxImageIO::create(path.c_str(), nullptr));
    }
    vttest::StderrCapture err;
    cube.apply(unit_);
    ASSERT_NE(cube.gl_name_, 0u);
    EXPECT_NE(err.text().find("load texture: " + tmp_.file("face5.tga")), std::string::npos);
    // GL numbers the six face targets consecutively from POSITIVE_X, so adding i gives the target
    // that belongs to reader i.
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(imgtest::samePixels(readBack(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i, NyxImage::RGBA_32), faces[i]))
            << "face " << i;
    // Six faces of 8 x 8 RGBA at 256 bytes each, 1536 in total: the count must add up the faces
    // and not keep just the last one.
    EXPECT_EQ(cube.bytes_, 6 * 256);
    int const used = manager_.getUsedBytes();
    EXPECT_EQ(used, 6 * 256);

    EXPECT_TRUE(cube.unload());
    EXPECT_EQ(manager_.getUsedBytes(), 0);
    cube.apply(unit_);
    // Unloading must take off what the upload added. If a reload counted on top of a leftover,
    // this would be more than 1536.
    EXPECT_EQ(manager_.getUsedBytes(), used);
    EXPECT_EQ(cube.bytes_, used);
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(NyxTextureTest, NoiseUploadsWhatItMadeAndOctavesAdd) {
    KbxRef<NyxNoiseTexture2D> noise_ref = new NyxNoiseTexture2D(&manager_, 64, NyxImage::RGBA_32);
    NyxNoiseTexture2D& noise = *noise_ref;
    // Two octaves in one call: the second doubles the 4 to 8 and halves the 0.5 to 0.25, which are
    // the values passed for it separately below.
    noise.makeNoise(2, 4, 0.5, 1);
    // The two octaves one at a time, added by hand.
    NyxNoiseTexture2D first(nullptr, 64, NyxImage::RGBA_32), second(nullptr, 64, NyxImage::RGBA_32);
    first.makeNoise(1, 4, 0.5, 1);
    second.makeNoise(1, 8, 0.25, 1);
    // Compares the second byte of each four-byte pixel. The cast keeps the sum modulo 256, so 200
    // and 100 would give 44: octaves are added with wrap-around and not clamped. ASSERT stops at
    // the first difference instead of reporting thousands.
    for (int i = 0; i < 64 * 64; ++i)
        ASSERT_EQ(noise.image().getData(0)[i * 4 + 1],
                  static_cast<unsigned char>(first.image().getData(0)[i * 4 + 1] +
                                             second.image().getData(0)[i * 4 + 1]))
            << i;

    vttest::StderrCapture err;
    noise.apply(unit_);
    ASSERT_NE(noise.gl_name_, 0u);
    EXPECT_NE(err.text().find("img: 64 x 64, 16384 bytes"), std::string::npos);
    EXPECT_TRUE(imgtest::samePixels(readBack(GL_TEXTURE_2D, NyxImage::RGBA_32), noise.image()));
    // 64 x 64 pixels of 4 bytes. The two comparison textures have no manager and add nothing here.
    EXPECT_EQ(manager_.getUsedBytes(), 16384);
    // A change makes the next apply upload again; an empty image unbinds.
    noise.clearImage();
    noise.apply(unit_);
    EXPECT_EQ(noise.gl_name_, 0u);
    EXPECT_EQ(manager_.getUsedBytes(), 0);
}

TEST_F(NyxTextureTest, PixelBufferPictures) {
    KbxRef<NyxTexture2D> texture = new NyxTexture2D(&manager_, NyxImage::RGBA_32);
    // Never initialized, so it has no buffer to bind. The call must log this and leave the texture
    // unpinned, as it still holds no picture.
    KbxRef<NyxPBuffer> never = new NyxPBuffer(16, 16, NyxPBuffer::ALPHA);
    {
        LogCapture log;
        texture->bindPBuffer(*never, 0);
        ASSERT_FALSE(log.texts().empty());
        EXPECT_EQ(log.texts()[0], "NyxTexture2D::bindPBuffer() failed: PBuffer is NULL");
    }
    EXPECT_FALSE(texture->pinned_);

    KbxRef<NyxPBuffer> pb = new NyxPBuffer(16, 8, NyxPBuffer::ALPHA);
    ASSERT_TRUE(pb->initialize(false, true));
    // Between enable and disable the GL calls draw into the pixel buffer; the clear gives it a
    // green picture that can be recognised later.
    ASSERT_TRUE(pb->enable());
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    pb->disable();
    texture->bindPBuffer(*pb, 0);
    EXPECT_TRUE(texture->pinned_);
    EXPECT_EQ(texture->width_, 16);
    EXPECT_EQ(texture->height_, 8);
    EXPECT_EQ(manager_.getUsedBytes(), 0);  // the pixel buffer's memory
    // Even with no budget at all, cleanup must leave this texture in place, since its picture
    // could not be read again from a file.
    manager_.setMaxMemUsage(0, 0.0f);
    manager_.cleanup();
    // Clears the binding so that the picture read back below can come only from the bind made by
    // apply.
    glBindTexture(GL_TEXTURE_2D, 0);
    texture->apply(unit_);
    NyxImage const back = readBack(GL_TEXTURE_2D, NyxImage::RGBA_32);
    ASSERT_EQ(back.width(), 16);
    // Byte 1 is the green channel of the first pixel, full from the clear.
    EXPECT_EQ(back.getData(0)[1], 255);
    // The texture never deletes the pixel buffer's texture.
    texture = nullptr;
    EXPECT_TRUE(glIsTexture(pb->getColorTexture()));
    EXPECT_EQ(glErrors(), 0u);
}

// A texture whose last reference goes on another thread leaves its GL name
// to the manager, which deletes it on the GL thread.
TEST_F(NyxTextureTest, TexturesReleasedOffTheGLThreadAreDeletedAtCleanup) {
    std::string const path = tmp_.file("gone.tga");
    ASSERT_TRUE(saveImage(path, solid(4, 4, NyxImage::RGBA_32, {1, 1, 1, 1})));
    KbxRef<NyxTexture2D> texture = new NyxTexture2D(&manager_, NyxImage::RGBA_32);
    texture->setImageReader(NyxImageIO::create(path.c_str(), nullptr));
    texture->apply(unit_);
    // apply left a reference in the unit. Unless it is dropped, the loader's release is not the
    // last one and the texture lives on.
    unit_.texture_ = nullptr;
    GLuint const name = texture->gl_name_;
    ASSERT_TRUE(glIsTexture(name));
    ASSERT_EQ(manager_.getUsedBytes(), 64);

    // The reference is moved into the thread and set to null inside it, so the last release
    // happens there and not where the closure is destroyed. The lambda must be mutable to change
    // its capture.
    std::thread loader([t = std::move(texture)]() mutable { t = nullptr; });
    loader.join();
    // Registration and bytes go at once, on the releasing thread. Just the GL name has to wait,
    // because GL calls need the context, which is current on the test's thread.
    EXPECT_EQ(manager_.numTextures(), 0u);
    EXPECT_EQ(manager_.getUsedBytes(), 0);
    EXPECT_EQ(manager_.numPendingDeletes(), 1u);
    EXPECT_TRUE(glIsTexture(name));
    // Returns 0 because the waiting name's bytes had already left the count. The waiting names are
    // deleted even though the manager is under its budget and evicts nothing.
    EXPECT_EQ(manager_.cleanup(), 0);
    EXPECT_FALSE(glIsTexture(name));
    EXPECT_EQ(manager_.numPendingDeletes(), 0u);
}

}  // namespace
