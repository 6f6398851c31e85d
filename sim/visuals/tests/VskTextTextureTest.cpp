// Text rendered into the textures of named nodes, through a frame-buffer
// object or a pixel buffer, on llvmpipe; and the error alert.

#include <GL/gl.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "GLTestSupport.h"
#include "LogCapture.h"
#include "NyxAlert.h"
#include "NyxFBOTexture.h"
#include "NyxFont.h"
#include "NyxGL.h"
#include "NyxRenderNode.h"
#include "NyxScene.h"
#include "NyxTexture2D.h"
#include "TestSupport.h"
#include "VskTextTexture.h"

namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

std::string const font_file = std::string(VT_TEST_DATA_DIR) + "/fonts/arial.ttf";

TEST(VskTextLayout, CentresTheTextInAFifthMoreWidthAndHalfMoreHeight) {
    struct Case {
        int w, h;
        Vsk::TextLayout expected;
    };
    // Each offset is half the layout size less half the text size, both halves cut to integers
    // first. For 7 x 3 the layout is 8 x 4 (8.4 and 4.5 cut), so x = 8/2 - 7/2 = 4 - 3 = 1 and y =
    // 4/2 - 3/2 = 2 - 1 = 1; halving the difference instead would give 0 for both.
    Case const cases[] = {
        {100, 40, {120, 60, 10, 10}},
        {101, 41, {121, 61, 10, 10}},  // integer parts, integer halves
        {7, 3, {8, 4, 1, 1}},
    };
    for (Case const& c : cases) {
        Vsk::TextLayout const l = Vsk::textLayout(c.w, c.h);
        EXPECT_EQ(l.ortho_width, c.expected.ortho_width) << c.w;
        EXPECT_EQ(l.ortho_height, c.expected.ortho_height) << c.h;
        EXPECT_EQ(l.x, c.expected.x) << c.w;
        EXPECT_EQ(l.y, c.expected.y) << c.h;
    }
}

// The least node that can be instantiated: it draws nothing, because the tests look only at the
// texture unit in its state.
class Plain : public NyxRenderNode {
public:
    explicit Plain(NyxScene* scene) : NyxRenderNode(scene) {}
    void recalcBSphere() override { bsphere_dirty_ = false; }
    void redraw(NyxCamera const&, AmxTransform3f const&) override {}
};

// Holds a scene, a font and three nodes; tests go through apply() to have text drawn and put on
// the nodes, then read the pixels back with contents() and judge them with expectCentredText().
class VskTextTextureTest : public vttest::GLContextTest {
protected:
    void SetUp() override {
        vttest::GLContextTest::SetUp();
        scene_ = std::make_unique<NyxScene>();
        // The context must be current before the extensions are queried, as OpenGL answers only
        // for the current context.
        scene_->context_.makeCurrent();
        NyxGL::initExtensions();
        font_ = new NyxFont(font_file, 48, NyxFont::POLYGON);
        ASSERT_TRUE(font_->isLoaded()) << font_file;
        for (int i = 0; i < 3; ++i) {
            nodes_.push_back(new Plain(scene_.get()));
            // The last has no state and is passed over.
            if (i < 2) nodes_.back()->state_ = new NyxState;
        }
        // The second says texturing is off; only the FBO route turns it on.
        nodes_[1]->state_->disableTexture(GL_TEXTURE_2D, 0);
    }

    // Nodes and font are let go before the scene they were used with, and the base class, set up
    // first, is torn down last.
    void TearDown() override {
        nodes_.clear();
        font_ = nullptr;
        scene_.reset();
        vttest::GLContextTest::TearDown();
    }

    // A null texture asks for a new one. The size of 256 x 128 is fixed here and relied on by
    // contents(), inkBox() and expectCentredText(), so all four change together.
    KbxRef<NyxTexture> apply(NyxTexture* texture, std::string const& text, bool fbo, bool pbuffer,
                             NyxColor4f const& colour = NyxColor4f(0, 0, 0, 1)) {
        return Vsk::applyTextTexture(scene_.get(), nodes_, texture, text, 256, 128, colour,
                                     NyxColor4f(1, 1, 1, 1), font_.get(), fbo, pbuffer, 0);
    }

    // The texture must be 256 x 128: glGetTexImage writes the whole of level 0, whatever the
    // buffer holds. Rows come bottom first, so y grows upwards as in the layout. The 2D binding is
    // left at 0.
    static std::vector<unsigned char> contents(NyxTexture const& texture) {
        std::vector<unsigned char> rgb(256 * 128 * 3);
        glBindTexture(GL_TEXTURE_2D, texture.gl_name_);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return rgb;
    }

    // Bounds of the pixels that are not background white: x0, y0, x1, y1.
    static std::array<int, 4> inkBox(std::vector<unsigned char> const& rgb) {
        // Starts inside out, so a picture without ink keeps -1 as its upper bounds, which the
        // caller tests for.
        std::array<int, 4> box = {256, 128, -1, -1};
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 256; ++x) {
                unsigned char const* p = &rgb[(y * 256 + x) * 3];
                // White sums to 765. Greys up to 200 a channel still count as ink, so the softened
                // edges of letters belong to the box while near-white does not.
                if (p[0] + p[1] + p[2] > 600) continue;
                box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
            }
        return box;
    }

    // The text's box, placed as the layout says and stretched to the
    // texture: centred, 1/1.2 of the width and 1/1.5 of the height.
    void expectCentredText(std::vector<unsigned char> const& rgb, std::string const& text) {
        auto const ink = inkBox(rgb);
        ASSERT_GE(ink[2], 0) << "no text drawn";
        float b[6];
        font_->getBBox(text, b);
        int w = 0, h = 0;
        font_->getWidthHeight(text, w, h);
        Vsk::TextLayout const l = Vsk::textLayout(w, h);
        // Texels per layout unit. A text 200 wide gets a layout of 240 with x = 20, so its origin
        // lands at 20 * 256 / 240, about texel 21.
        float const sx = 256.0f / l.ortho_width, sy = 128.0f / l.ortho_height;
        EXPECT_NEAR(ink[0], (l.x + b[0]) * sx, 4);
        EXPECT_NEAR(ink[2], (l.x + b[3]) * sx, 4);
        EXPECT_NEAR(ink[1], (l.y + b[1]) * sy, 4);
        EXPECT_NEAR(ink[3], (l.y + b[4]) * sy, 4);
        // Whatever the text's own size, stretching leaves it about 213 x 85 texels. The 1 is added
        // because both bounds are inclusive.
        EXPECT_NEAR(ink[2] - ink[0] + 1, 256 / 1.2, 6);
        EXPECT_NEAR(ink[3] - ink[1] + 1, 128 / 1.5, 6);
        // Background all round.
        EXPECT_THAT(std::vector<unsigned char>(rgb.begin(), rgb.begin() + 3), ::testing::ElementsAre(255, 255, 255));
    }

    std::unique_ptr<NyxScene> scene_;
    KbxRef<NyxFont> font_;
    std::vector<KbxRef<NyxNode>> nodes_;
};

TEST_F(VskTextTextureTest, FrameBufferTextureTakesTheTextAndGoesOnTheNodes) {
    if (!NyxGL::hasFBO()) GTEST_SKIP() << "no frame-buffer objects";
    GLint viewport_before[4];
    // An unusual viewport, and below it an unusual projection, so that defaults or the texture's
    // own values left behind would be noticed.
    glViewport(3, 4, 50, 60);
    glGetIntegerv(GL_VIEWPORT, viewport_before);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 7, 0, 7, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    NyxState const record_before = scene_->context_.getRecord();

    vttest::StderrCapture err;
    KbxRef<NyxTexture> texture = apply(nullptr, "D-1234", true, false);
    ASSERT_TRUE(texture);
    EXPECT_THAT(err.text(), HasSubstr("text size: "));
    ASSERT_NE(dynamic_cast<NyxFBOTexture*>(texture.get()), nullptr);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(nodes_[i]->state_->getTextureUnit(0)->texture_.get(), texture.get()) << i;
        // For the second node this shows a real change, since SetUp() switched its texturing off.
        EXPECT_TRUE(nodes_[i]->state_->getTextureUnit(0)->isEnabled(GL_TEXTURE_2D)) << i;
    }
    expectCentredText(contents(*texture), "D-1234");

    // Back to the window with the caller's view and state.
    GLint viewport[4], fb = -1;
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fb);
    EXPECT_THAT(viewport, ::testing::ElementsAreArray(viewport_before));
    EXPECT_EQ(fb, 0);
    float projection[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    // glOrtho puts 2 / (right - left) in the first element, here 2 / (7 - 0).
    EXPECT_FLOAT_EQ(projection[0], 2.0f / 7);
    EXPECT_EQ(scene_->context_.getRecord().getDisabled(), record_before.getDisabled());
    EXPECT_EQ(vttest::GLContextTest::glErrors(), 0u);

    // Drawn into again, in another colour.
    KbxRef<NyxTexture> again = apply(texture.get(), "D-1234", true, false, NyxColor4f(1, 0, 0, 1));
    EXPECT_EQ(again.get(), texture.get());
    auto const rgb = contents(*texture);
    bool red = false;
    // The first pass drew black on white, so one pure red texel proves that the second pass
    // reached the same texture.
    for (size_t i = 0; i < rgb.size(); i += 3) red |= rgb[i] == 255 && rgb[i + 1] == 0 && rgb[i + 2] == 0;
    EXPECT_TRUE(red);
}

TEST_F(VskTextTextureTest, PlainTextureOnTheFrameBufferRouteIsRefused) {
    KbxRef<NyxTexture2D> plain = new NyxTexture2D(&scene_->texture_manager_);
    LogCapture log;
    EXPECT_FALSE(apply(plain.get(), "LS4", true, false));
    // With neither route chosen there is nothing to draw with, and the result is null as well.
    EXPECT_FALSE(apply(nullptr, "LS4", false, false));
    EXPECT_THAT(log.texts(), Contains("Vsk::applyTextTexture(LS4): Given texture is not an FBO texture!"));
    // A refusal must come before any node is touched: no texture set, no switch turned on.
    for (int i = 0; i < 2; ++i) EXPECT_FALSE(nodes_[i]->state_->getTextureUnit(0)->texture_) << i;
    EXPECT_FALSE(nodes_[0]->state_->getTextureUnit(0)->isEnabled(GL_TEXTURE_2D));
}

TEST_F(VskTextTextureTest, PixelBufferTextureLeavesTheTexturingSwitchesAlone) {
    vttest::StderrCapture err;
    KbxRef<NyxTexture> texture = apply(nullptr, "D-1234", false, true);
    ASSERT_TRUE(texture);
    EXPECT_THAT(err.text(), HasSubstr("text size: "));
    EXPECT_EQ(dynamic_cast<NyxFBOTexture*>(texture.get()), nullptr);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(nodes_[i]->state_->getTextureUnit(0)->texture_.get(), texture.get()) << i;
    // The first node never had a setting, so it must not read as enabled; the second must keep its
    // explicit off.
    EXPECT_FALSE(nodes_[0]->state_->getTextureUnit(0)->isEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(nodes_[1]->state_->getTextureUnit(0)->isDisabled(GL_TEXTURE_2D));
    expectCentredText(contents(*texture), "D-1234");
    GLint fb = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fb);
    EXPECT_EQ(fb, 0);
    EXPECT_EQ(vttest::GLContextTest::glErrors(), 0u);
}

// The alert handler is a plain function without a context argument, so what it receives is
// gathered in a global.
std::vector<std::string> g_alerts;

void record(char const* title, char const* message) { g_alerts.push_back(std::string(title) + "|" + message); }

TEST(VskErrorMessage, ShowsMessageAndExplanationCutTo255) {
    g_alerts.clear();
    Nyx::AlertHandler before = Nyx::setAlertHandler(record);
    std::string const long_text(300, 'x');
    // A two-byte character across the cut goes whole.
    std::string const umlauts = std::string(254, 'a') + "\xc3\xa4" + "bbb";
    {
        vttest::StderrCapture err;
        Vsk::errorMessage("Initialization failed", "Failed to open graphics window!");
        Vsk::errorMessage(long_text.c_str(), umlauts.c_str());
    }
    // Restored ahead of the assertions, since a failing ASSERT leaves the test at once and would
    // keep the recorder installed for later tests.
    Nyx::setAlertHandler(before);
    ASSERT_EQ(g_alerts.size(), 2u);
    EXPECT_EQ(g_alerts[0], "Initialization failed|Failed to open graphics window!");
    // The two-byte character fills bytes 255 and 256. A cut at 255 would leave half of it, so the
    // text ends after 254.
    EXPECT_EQ(g_alerts[1], std::string(255, 'x') + "|" + std::string(254, 'a'));
}

TEST(VskErrorMessage, WithoutADisplayGoesToStandardError) {
    // No display server to show a box on.
    std::string const display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    // Copied into a string because the pointer from getenv need not stay valid once the
    // environment is changed.
    std::string const wayland = std::getenv("WAYLAND_DISPLAY") ? std::getenv("WAYLAND_DISPLAY") : "";
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    vttest::StderrCapture err;
    Vsk::errorMessage("Initialization failed", "Failed to open graphics window!");
    std::string const text = err.text();
    // The environment is put back before the check. A variable that was unset or empty is left
    // unset.
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    if (!wayland.empty()) setenv("WAYLAND_DISPLAY", wayland.c_str(), 1);
    EXPECT_THAT(text, HasSubstr("Initialization failed: Failed to open graphics window!"));
}

}  // namespace
