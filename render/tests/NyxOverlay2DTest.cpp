// The 2-D overlay, its fonts and the font manager, drawn on the software GL
// context and read back.

#include <GL/gl.h>

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GLTestSupport.h"
#include "NyxBlendFunc.h"
#include "NyxColorAttribute.h"
#include "NyxContext.h"
#include "NyxFont.h"
#include "NyxFontManager.h"
#include "NyxImageIO.h"
#include "NyxOverlay2D.h"
#include "TestSupport.h"

namespace {

std::string const arial = std::string(VT_TEST_DATA_DIR) + "/fonts/arial.ttf";

// The box of the non-black pixels: x0, y0, x1, y1; x0 > x1 when none.
std::array<int, 4> inkBox() {
    int const w = vttest::GLContextTest::width, h = vttest::GLContextTest::height;
    std::array<int, 4> box{1 << 20, 1 << 20, -1, -1};
    std::vector<unsigned char> rgba(4 * w * h);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (rgba[4 * (y * w + x)] > 64) {
                box[0] = std::min(box[0], x), box[1] = std::min(box[1], y);
                box[2] = std::max(box[2], x), box[3] = std::max(box[3], y);
            }
    return box;
}

template <size_t N>
std::array<float, N> floats(GLenum which) {
    std::array<float, N> v;
    glGetFloatv(which, v.data());
    return v;
}

template <size_t N>
std::array<int, N> ints(GLenum which) {
    std::array<int, N> v;
    glGetIntegerv(which, v.data());
    return v;
}

class NyxOverlay2DTest : public vttest::GLContextTest {
protected:
    void SetUp() override {
        vttest::GLContextTest::SetUp();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    void TearDown() override {
        NyxFontManager::cleanup();
        vttest::GLContextTest::TearDown();
    }
    // Ink of one overlay pass that prints text at (x, y).
    std::array<int, 4> printed(NyxOverlay2D const& overlay, int x, int y, std::string const& text) {
        glClear(GL_COLOR_BUFFER_BIT);
        overlay.enable();
        overlay.print(x, y, text);
        overlay.disable();
        return inkBox();
    }
    NyxContext context_;
};

}  // namespace

TEST_F(NyxOverlay2DTest, PassRestoresMatricesViewportAndStateRecord) {
    // A 3-D pass's state: perspective, a moved camera, lighting and depth
    // test on, red, additive blending.
    glMatrixMode(GL_PROJECTION);
    glFrustum(-1, 1, -1, 1, 1, 100);
    glMatrixMode(GL_MODELVIEW);
    glTranslatef(1, 2, -10);
    glViewport(10, 20, 100, 120);
    context_.enable(GL_LIGHTING);
    context_.enable(GL_DEPTH_TEST);
    KbxRef<NyxColorAttribute> red = new NyxColorAttribute(NyxColor4f(1, 0, 0, 1));
    KbxRef<NyxBlendFunc> add = new NyxBlendFunc(GL_ONE, GL_ONE);
    context_.applyAttribute(red.get());
    context_.applyAttribute(add.get());
    auto const projection = floats<16>(GL_PROJECTION_MATRIX), modelview = floats<16>(GL_MODELVIEW_MATRIX);
    NyxState const before = context_.getRecord();

    NyxOverlay2D plain;  // no font: still sets and restores everything
    NyxOverlay2D text(0, 0, width, height, arial.c_str(), 20);
    ASSERT_TRUE(text.hasFont());
    for (NyxOverlay2D* overlay : {&plain, &text}) {
        overlay->enable();
        // The plain overlay's state switches the 3-D state off; the one made
        // with a rectangle and font names only texturing and blending.
        EXPECT_EQ(glIsEnabled(GL_LIGHTING), overlay == &text);
        EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), overlay == &text);
        EXPECT_EQ(glIsEnabled(GL_BLEND), overlay == &text);
        EXPECT_EQ(glIsEnabled(GL_TEXTURE_2D), overlay == &text);
        overlay->printf(5, 5, "%d m", 120);
        overlay->disable();

        EXPECT_EQ(floats<16>(GL_PROJECTION_MATRIX), projection);
        EXPECT_EQ(floats<16>(GL_MODELVIEW_MATRIX), modelview);
        EXPECT_EQ(ints<4>(GL_VIEWPORT), (std::array<int, 4>{10, 20, 100, 120}));
        EXPECT_EQ(ints<1>(GL_MATRIX_MODE)[0], GL_MODELVIEW);

        NyxState const& after = context_.getRecord();
        EXPECT_EQ(context_.stackDepth(), 0u);
        EXPECT_EQ(after.getEnabled(), before.getEnabled());
        EXPECT_EQ(after.getAttribute(NyxColorAttribute::Type()), red.get());
        EXPECT_EQ(after.getAttribute(NyxBlendFunc::Type()), add.get());
        EXPECT_FALSE(after.getTextureUnits().size() > 0 && after.getTextureUnits()[0].isEnabled(GL_TEXTURE_2D));
        // GL agrees with the record.
        EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
        EXPECT_EQ(floats<4>(GL_CURRENT_COLOR), (std::array<float, 4>{1, 0, 0, 1}));
        EXPECT_EQ(ints<1>(GL_BLEND_SRC)[0], GL_ONE);
    }
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(NyxOverlay2DTest, TextLandsWhereItIsPrinted) {
    NyxOverlay2D overlay;
    ASSERT_TRUE(overlay.setFont(arial, 30));
    overlay.initialize(0, 0, width, height, arial.c_str(), 30);
    ASSERT_TRUE(overlay.hasFont());
    int w = 0, h = 0;
    overlay.getFont()->getWidthHeight("HHH", w, h);
    ASSERT_GT(w, 40);
    ASSERT_GT(h, 15);
    struct Case {
        int x, y;
    };
    for (Case const c : {Case{10, 10}, Case{120, 200}, Case{60, 100}}) {
        auto const box = printed(overlay, c.x, c.y, "HHH");
        // H sits on the base line, a side bearing right of the pen.
        EXPECT_NEAR(box[0], c.x, 4) << c.x << "," << c.y;
        EXPECT_NEAR(box[1], c.y, 1) << c.x << "," << c.y;
        EXPECT_NEAR(box[2] - box[0] + 1, w, 3) << c.x << "," << c.y;
        EXPECT_NEAR(box[3] - box[1] + 1, h, 2) << c.x << "," << c.y;
    }

    // An overlay over part of the window: its origin is a window position
    // for the viewport and the projection alike, and it draws nowhere else.
    NyxOverlay2D corner(100, 50, 100, 100, arial.c_str(), 30);
    auto const moved = printed(corner, 110, 60, "HHH");
    EXPECT_NEAR(moved[0], 110, 4);
    EXPECT_NEAR(moved[1], 60, 1);
    auto const clipped = printed(corner, 150, 60, "HHHHHH");
    EXPECT_EQ(clipped[2], 199);

    // The font manager dropping its reference leaves the overlay's font.
    NyxFontManager::cleanup();
    EXPECT_EQ(printed(overlay, 10, 10, "HHH")[1], 10);

    // No font: nothing printed.
    NyxOverlay2D none(0, 0, width, height, nullptr, 30);
    EXPECT_FALSE(none.hasFont());
    EXPECT_FALSE(none.setFont("/nonexistent/font.ttf", 30));
    auto const empty = printed(none, 10, 10, "HHH");
    EXPECT_GT(empty[0], empty[2]);
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(NyxOverlay2DTest, PrintfKeepsOutsideTextLiteralAndCutsLongText) {
    // Chat text and pilot names are arguments, never the format.
    std::string const chat = "100%s %n %x%%";
    EXPECT_EQ(NyxOverlay2D::format("%s", chat.c_str()), chat);
    EXPECT_EQ(NyxOverlay2D::format("%s: %d", "ab", 7), "ab: 7");
    std::string const long_text(1000, 'W');
    std::string const cut = NyxOverlay2D::format("> %s", long_text.c_str());
    EXPECT_EQ(cut.size(), 255u);
    EXPECT_EQ(cut, "> " + long_text.substr(0, 253));

    NyxOverlay2D overlay(0, 0, width, height, arial.c_str(), 20);
    ASSERT_TRUE(overlay.hasFont());
    auto const direct = printed(overlay, 20, 100, chat);
    glClear(GL_COLOR_BUFFER_BIT);
    overlay.enable();
    overlay.printf(20, 100, "%s", chat.c_str());
    overlay.disable();
    EXPECT_EQ(inkBox(), direct);
    // A cut text still draws, across the window.
    glClear(GL_COLOR_BUFFER_BIT);
    overlay.enable();
    overlay.printf(0, 100, "%s", long_text.c_str());
    overlay.disable();
    EXPECT_EQ(inkBox()[2], width - 1);
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(NyxOverlay2DTest, RasterLabelsDrawTheirImageAtTheirPosition) {
    // 4 x 2 RGB: the bottom row red, green, blue, white; the top row grey.
    std::vector<unsigned char> pixels = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    pixels.resize(24, 128);
    NyxImage image(pixels, 4, 2, NyxImage::RGB_24);
    vttest::TempDir dir;
    std::string const file = dir.file("label.png");
    KbxRef<NyxImageIO> writer = NyxImageIO::create(file.c_str(), nullptr);
    ASSERT_TRUE(writer && image.save(*writer));

    NyxOverlay2D::RasterLabel label;
    ASSERT_TRUE(label.setImage(file.c_str(), 30, 40));
    EXPECT_EQ(label.image_->format(), NyxImage::RGBA_32);
    NyxImage* const kept = label.image_.get();
    EXPECT_FALSE(label.setImage(dir.file("missing.png").c_str(), 0, 0));
    EXPECT_FALSE(label.setImage(dir.file("unknown.xyz").c_str(), 0, 0));
    EXPECT_EQ(label.image_.get(), kept);
    EXPECT_EQ(label.x_, 30);

    NyxOverlay2D overlay;
    overlay.labels_.push_back(label);
    context_.enable(GL_DEPTH_TEST);
    context_.enableTexture(GL_TEXTURE_2D, 0);
    overlay.enable();
    overlay.disable();
    std::array<std::array<uint8_t, 4>, 5> const expected = {{
        {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}, {128, 128, 128, 255}}};
    EXPECT_EQ(readPixel(30, 40), expected[0]);
    EXPECT_EQ(readPixel(31, 40), expected[1]);
    EXPECT_EQ(readPixel(32, 40), expected[2]);
    EXPECT_EQ(readPixel(33, 40), expected[3]);
    EXPECT_EQ(readPixel(33, 41), expected[4]);
    EXPECT_EQ(readPixel(34, 40)[0], 0);
    EXPECT_EQ(readPixel(30, 42)[0], 0);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(context_.getRecord().isEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(NyxOverlay2DTest, ManagerSharesOneFontPerFileSizeAndMode) {
    KbxRef<NyxFont> a = NyxFontManager::getFont(arial, 20, NyxFont::TEXTURE);
    ASSERT_TRUE(a->isLoaded());
    EXPECT_EQ(NyxFontManager::getFont(arial, 20, NyxFont::TEXTURE), a.get());
    KbxRef<NyxFont> bigger = NyxFontManager::getFont(arial, 24, NyxFont::TEXTURE);
    KbxRef<NyxFont> bitmap = NyxFontManager::getFont(arial, 20, NyxFont::BITMAP);
    KbxRef<NyxFont> other_path = NyxFontManager::getFont(std::string(VT_TEST_DATA_DIR) + "/fonts/./arial.ttf", 20,
                                                         NyxFont::TEXTURE);
    for (NyxFont* f : {bigger.get(), bitmap.get(), other_path.get()}) {
        EXPECT_NE(f, a.get());
        EXPECT_TRUE(f->isLoaded());
    }
    EXPECT_EQ(NyxFontManager::numFonts(), 4u);

    // A missing file is not cached: every call tries again.
    KbxRef<NyxFont> missing = NyxFontManager::getFont("/nonexistent/font.ttf", 20, NyxFont::TEXTURE);
    KbxRef<NyxFont> again = NyxFontManager::getFont("/nonexistent/font.ttf", 20, NyxFont::TEXTURE);
    EXPECT_FALSE(missing->isLoaded());
    EXPECT_NE(missing.get(), again.get());
    EXPECT_EQ(NyxFontManager::numFonts(), 4u);

    NyxFontManager::cleanup();
    EXPECT_EQ(NyxFontManager::numFonts(), 0u);
    EXPECT_TRUE(a->isLoaded());
    EXPECT_NE(NyxFontManager::getFont(arial, 20, NyxFont::TEXTURE), a.get());
}

TEST_F(NyxOverlay2DTest, FontModesSizesAndRasterPosition) {
    for (int mode : {0, 7}) {
        NyxFont font;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(font.load(arial, mode));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "NyxFont: Invalid font mode requested!\n");
        EXPECT_FALSE(font.isLoaded());
        font.output(10, 10, "x");  // no face: nothing
    }
    NyxFont font;
    font.setSize(30);  // kept for the load
    ASSERT_TRUE(font.load(arial, NyxFont::EXTRUDE));
    EXPECT_EQ(font.getRenderMode(), NyxFont::EXTRUDE);
    EXPECT_EQ(font.getFile(), arial);
    int w30 = 0, h30 = 0, w60 = 0, h60 = 0;
    font.getWidthHeight("Wing", w30, h30);
    font.setSize(60);
    font.getWidthHeight("Wing", w60, h60);
    EXPECT_NEAR(w60, 2 * w30, 2);
    EXPECT_NEAR(h60, 2 * h30, 2);
    NyxFont unloaded("/nonexistent/font.ttf", 30, NyxFont::TEXTURE);
    int w = 1, h = 1;
    unloaded.getWidthHeight("Wing", w, h);
    EXPECT_EQ(w + h, 0);

    // Pixel units: a bitmap font draws at (x, y) and puts the raster
    // position back where it was.
    glMatrixMode(GL_PROJECTION);
    glOrtho(0, width, 0, height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glRasterPos2f(7, 9);
    NyxFont bitmap(arial, 30, NyxFont::BITMAP);
    ASSERT_TRUE(bitmap.isLoaded());
    bitmap.output(50, 60, "HHH");
    auto const raster = floats<4>(GL_CURRENT_RASTER_POSITION);
    EXPECT_FLOAT_EQ(raster[0], 7);
    EXPECT_FLOAT_EQ(raster[1], 9);
    auto const box = inkBox();
    EXPECT_NEAR(box[0], 50, 4);
    EXPECT_EQ(box[1], 60);
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(NyxOverlay2DTest, BrokenUtf8IsMeasuredAndDrawnAsQuestionMarks) {
    // FTGL reads past the end of a broken sequence: each of these crashed
    // it when given as they are.
    NyxFont font(arial, 20, NyxFont::TEXTURE);
    ASSERT_TRUE(font.isLoaded());
    auto width = [&](std::string const& s) {
        float box[6];
        font.getBBox(s, box);
        return box[3] - box[0];
    };
    struct Case {
        std::string text, shown;
    };
    Case const cases[] = {
        {"a\xC0", "a?"},              {"\xE0z", "?z"},           {"x\xF0\x9F", "x??"},
        {"\xFF\xFE", "??"},           {"\xED\xA0\x80", "???"},   // a surrogate
        {"\xF4\x90\x80\x80", "????"},  // above U+10FFFF
        {"\xC3", "?"},
    };
    for (Case const& c : cases) {
        EXPECT_FLOAT_EQ(width(c.text), width(c.shown)) << c.shown;
        font.output(10, 10, c.text);
        font.render(c.text);
        int w = 0, h = 0;
        font.getWidthHeight(c.text, w, h);
    }
    // Valid sequences pass unchanged, also those the font has no glyph for.
    for (std::string const s : {"\xC3\xA9t\xC3\xA9", "\xE4\xB8\x80", "\xF0\x9F\x98\x80", "\xEF\xBF\xBF"}) {
        EXPECT_GT(width("a" + s), 0) << s;
        font.output(10, 10, s);
    }
    EXPECT_NE(width("\xC3\xA9"), width("??"));
    EXPECT_EQ(glErrors(), 0u);
}
