// The plate atlas (cells that never overlap, come back for the next plate
// and are forgotten with their context) and the label group drawing its
// labels' plates in one draw, read back on llvmpipe against each label
// drawing on its own.

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GLTestSupport.h"
#include "NyxCamera.h"
#include "NyxFont.h"
#include "NyxGL.h"
#include "NyxGLContextSerial.h"
#include "NyxScene.h"
#include "NyxTransform.h"
#include "VskAircraft.h"
#include "label/VskAircraftLabel.h"
#include "label/VskLabelGroup.h"
#include "VskOptions.h"
#include "label/VskPlateAtlas.h"

namespace {

std::string const font_file = std::string(VT_TEST_DATA_DIR) + "/fonts/arial.ttf";

using Cell = VskPlateAtlas::Cell;

bool overlap(Cell const& a, Cell const& b) {
    return a.page == b.page && a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

using VskPlateAtlasTest = vttest::GLContextTest;

// Seeded plates of many sizes: each cell holds its plate, lies in its page
// and overlaps no other; a cell given back is the next one of its size, and
// the pages go with the last cell.
TEST_F(VskPlateAtlasTest, CellsHoldTheirPlatesApartAndComeBack) {
    VskPlateAtlas& atlas = VskPlateAtlas::current();
    ASSERT_EQ(atlas.cellsInUse(), 0);
    std::srand(17);
    std::vector<Cell> cells;
    for (int i = 0; i < 400; ++i) {
        int const w = 1 + std::rand() % 300, h = 1 + std::rand() % 90;
        Cell c;
        ASSERT_TRUE(atlas.acquire(w, h, c)) << i;
        EXPECT_GE(c.w, w);
        EXPECT_GE(c.h, h);
        EXPECT_TRUE(c.x >= 0 && c.y >= 0 && c.x + c.w <= VskPlateAtlas::page_side && c.y + c.h <= VskPlateAtlas::page_side);
        EXPECT_TRUE(atlas.holds(c));
        EXPECT_NE(atlas.texture(c), 0u);
        cells.push_back(c);
    }
    for (std::size_t i = 0; i < cells.size(); ++i)
        for (std::size_t j = i + 1; j < cells.size(); ++j) ASSERT_FALSE(overlap(cells[i], cells[j])) << i << " " << j;
    EXPECT_GT(atlas.pages(), 1);
    EXPECT_EQ(atlas.cellsInUse(), 400);

    // Given back, the place is the next plate's of that size.
    Cell const old = cells[5];
    atlas.release(cells[5]);
    EXPECT_FALSE(atlas.holds(cells[5]));
    Cell again;
    ASSERT_TRUE(atlas.acquire(old.w, old.h, again));
    EXPECT_EQ(again.page, old.page);
    EXPECT_EQ(again.x, old.x);
    EXPECT_EQ(again.y, old.y);
    cells[5] = again;

    // Larger than a page: no cell, nothing made.
    Cell big;
    EXPECT_FALSE(atlas.acquire(VskPlateAtlas::page_side + 1, 10, big));
    EXPECT_FALSE(atlas.holds(big));
    EXPECT_EQ(atlas.texture(big), 0u);

    std::vector<GLuint> pages;
    for (Cell const& c : cells) pages.push_back(atlas.texture(c));
    for (Cell& c : cells) atlas.release(c);
    atlas.release(cells[0]);  // twice: nothing
    EXPECT_EQ(atlas.cellsInUse(), 0);
    EXPECT_EQ(atlas.pages(), 0);
    for (GLuint p : pages) EXPECT_FALSE(glIsTexture(p));
    EXPECT_EQ(glErrors(), 0u);
}

// A new context makes the old cells strangers: not held, not given back
// twice, their names left alone; the next plate gets a page of its own.
TEST_F(VskPlateAtlasTest, ANewContextForgetsTheOldCells) {
    VskPlateAtlas& atlas = VskPlateAtlas::current();
    Cell old;
    ASSERT_TRUE(atlas.acquire(100, 40, old));
    GLuint const page = atlas.texture(old);
    Nyx::glContextMade();
    EXPECT_FALSE(atlas.holds(old));
    EXPECT_EQ(VskPlateAtlas::current().cellsInUse(), 0);
    EXPECT_EQ(VskPlateAtlas::current().pages(), 0);
    atlas.release(old);
    EXPECT_TRUE(glIsTexture(page));  // another context's, as far as the atlas knows
    Cell fresh;
    ASSERT_TRUE(atlas.acquire(100, 40, fresh));
    EXPECT_NE(atlas.texture(fresh), page);
    atlas.release(fresh);
    glDeleteTextures(1, &page);
    EXPECT_EQ(glErrors(), 0u);
}

class VskLabelGroupTest : public vttest::GLContextTest {
protected:
    void SetUp() override {
        GLContextTest::SetUp();
        NyxGL::initExtensions();
        saved_mode_ = VskAircraftLabel::labelMode;
        VskAircraftLabel::labelMode = 1;
        options_.label_bg_color[0] = options_.label_bg_color[1] = options_.label_bg_color[2] = 0.2f;
        options_.label_bg_color[3] = 0.8f;
        font_ = new NyxFont(font_file, 12, NyxFont::TEXTURE);
        group_ = new VskLabelGroup(&scene_);
        scene_.root_->addChild(group_.get());
        camera_->viewport_ = {0, 0, width, height};
        camera_->setLookAt(0, 0, 10, 0, 0, 0, 0, 1, 0);
        camera_->setOrtho(-1, 1, -1, 1, 0.1, 100.0);
    }
    void TearDown() override {
        VskAircraftLabel::labelMode = saved_mode_;
        GLContextTest::TearDown();
    }
    // A label at (x, y) in the view's [-1, 1] square, half faded when
    // asked, without a font when asked (its boxes then drawn directly).
    VskAircraftLabel* add(float x, float y, std::string const& pilot, bool faded = false, bool font = true) {
        VskAircraft a;
        a.pilot_name_ = pilot;
        a.comp_id_ = "K" + std::to_string(labels_.size());
        a.alt_ = 1000.0 + 100.0 * static_cast<double>(labels_.size());
        auto* label = new VskAircraftLabel(&scene_, font ? font_.get() : nullptr, options_);
        label->setColor(NyxColor4f(0.2f * static_cast<float>(labels_.size()), 0.9f, 0.1f, 1.0f));
        label->field_index_ = 2;
        label->updateText(a);
        if (faded) label->alpha_ = 0.5;
        AmxTransform3f at;
        at.setTranslate(x, y, 0);
        KbxRef<NyxTransform> place = new NyxTransform(&scene_, at);
        place->addChild(label);
        group_->addChild(place.get());
        labels_.push_back(label);
        return label;
    }
    std::vector<std::uint8_t> frame(bool together) {
        group_->together_ = together;
        glClearColor(0.3f, 0.5f, 0.7f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene_.redraw(camera_.get());
        std::vector<std::uint8_t> rgb(std::size_t{width} * height * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        return rgb;
    }

    int saved_mode_ = 0;
    NyxScene scene_;
    KbxRef<NyxCamera> camera_ = new NyxCamera;
    VskOptions options_;
    KbxRef<NyxFont> font_;
    KbxRef<VskLabelGroup> group_;
    std::vector<VskAircraftLabel*> labels_;
};

// Overlapping labels, one fading and one that cannot make its plate, in
// one draw: the frame as each label's own draw gives it, pixel for pixel,
// and the GL state after the frame the same too.
TEST_F(VskLabelGroupTest, PlatesDrawnTogetherLookAsEachOnItsOwn) {
    add(-0.5f, 0.6f, "Berg");
    add(-0.4f, 0.55f, "Longer Name", true);  // over the first
    add(0.3f, -0.2f, "Unset", false, false);
    add(0.1f, -0.6f, "Kowalski");
    // Made and placed once, then compared on the next frames.
    frame(false);
    auto const apart = frame(false);
    auto const apart_state = drawState();
    auto const together = frame(true);
    auto const together_state = drawState();
    EXPECT_EQ(group_->lastDraws(), 1);
    int text = 0;
    for (std::uint8_t v : together) text += v > 200;
    EXPECT_GT(text, 60);
    EXPECT_TRUE(apart == together);
    EXPECT_EQ(apart_state, together_state);

    // A new text makes the plate again within the walk.
    labels_[0]->text_ = "Somebody Else (K0)";
    auto const changed = frame(true);
    EXPECT_FALSE(changed == together);
    EXPECT_TRUE(frame(false) == changed);
    EXPECT_EQ(glErrors(), 0u);
}

}  // namespace
