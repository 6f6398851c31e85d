// Aircraft label: the field cycle, the texts in both unit systems, the
// plate's layout per mode, and the plate drawn on llvmpipe, directly and
// from its texture.

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "GLTestSupport.h"
#include "NyxCamera.h"
#include "NyxDraw.h"
#include "NyxFont.h"
#include "NyxGL.h"
#include "NyxScene.h"
#include "VskAircraft.h"
#include "label/VskAircraftLabel.h"
#include "VskOptions.h"
#include "label/VskPlateGeometry.h"
#include "hooks/VskPeerAircraft.h"

namespace {

// Only the draw tests load this font; the tests on VskAircraftLabelTest pass a null font and so
// need neither the file nor GL.
std::string const font_file = std::string(VT_TEST_DATA_DIR) + "/fonts/arial.ttf";

// Fixture for the label's logic without a GL context. A test changes options_ and aircraft_ first,
// then builds its label with make() and looks straight at the label's fields.
class VskAircraftLabelTest : public ::testing::Test {
protected:
    // Starts with five shown fields, a 2 s period, fading and metric units; each test then
    // switches off what it does not want. The three-word pilot name lets the title tests see that
    // only the last word is used.
    VskAircraftLabelTest() {
        options_.l_ac_3d = options_.l_reg_3d = options_.l_alt_3d = options_.l_speed_3d = options_.l_hdg_3d = true;
        options_.l_switch_time = 2.0;
        options_.fade_labels = true;
        options_.units = 0;
        aircraft_.pilot_name_ = "Anna Maria Berg";
        aircraft_.comp_id_ = "K2";
        aircraft_.type_ = "Duo";
        aircraft_.registration_ = "D-1234";
    }
    // Hands the label the fixture's own options_, so a test sets these before the call. The null
    // font means texts have no size.
    KbxRef<VskAircraftLabel> make() { return new VskAircraftLabel(&scene_, nullptr, options_); }

    NyxScene scene_;
    VskOptions options_;
    VskAircraft aircraft_;
};

// The flags stand in the order of the field indices: 0 type, 1 registration, 2 altitude, 3 speed,
// 4 heading. With registration off the index goes 0, 2, 3, 4; with only the first two on it wraps
// 0, 1, 0, 1. A single shown field is stayed on, and with none shown the search must still end, at
// 0.
TEST_F(VskAircraftLabelTest, SwitchingVisitsOnlyTheShownFields) {
    struct Case {
        bool flags[5];
        int expected[3];  // index after one, two, three switches
    } const cases[] = {
        {{false, false, true, false, false}, {2, 2, 2}},
        {{false, false, false, false, false}, {0, 0, 0}},
        {{true, false, true, true, true}, {2, 3, 4}},
        {{true, true, false, false, false}, {1, 0, 1}},
    };
    for (Case const& c : cases) {
        options_.l_ac_3d = c.flags[0];
        options_.l_reg_3d = c.flags[1];
        options_.l_alt_3d = c.flags[2];
        options_.l_speed_3d = c.flags[3];
        options_.l_hdg_3d = c.flags[4];
        // A new label for each case, as the index carries over from one switch to the next.
        auto label = make();
        EXPECT_EQ(label->field_index_, 0);  // the name first, whatever is shown
        for (int expected : c.expected) {
            label->switchMode();
            EXPECT_EQ(label->field_index_, expected);
        }
    }
}

// Numbers are cut, not rounded: 1000 m is 3280.8 ft and shows 3280, 27.78 m/s is 53.996 kts and
// shows 53, heading 359.7 shows 359. The vario is held within 9.9 either way after conversion, so
// 6 m/s, about 11.7 kts, shows +9.9. A small sink of -0.04 keeps its minus sign as -0.0.
TEST_F(VskAircraftLabelTest, TextsInBothUnitSystems) {
    struct Case {
        int units;
        int field;
        double vario;  // m/s
        char const* vario_text;
        char const* field_text;
    } const cases[] = {
        {0, 2, 12.3, "+9.9", "1000 m"}, {0, 3, -15.0, "-9.9", "100 km/h"}, {0, 4, -0.04, "-0.0", "HDG: 359"},
        {1, 2, 1.0, "+1.9", "3280 ft"}, {1, 3, 6.0, "+9.9", "53 kts"},     {0, 0, 0.0, "+0.0", "Duo"},
        {0, 1, 0.0, "+0.0", "D-1234"},
    };
    aircraft_.alt_ = 1000.0;
    // 100 km/h in m/s, with a hair added: since the text cuts the fraction, a product just under
    // 100 would otherwise show as 99.
    aircraft_.eas_ = 100.0 / 3.6 + 1e-9;
    aircraft_.heading_deg_ = 359.7;
    for (Case const& c : cases) {
        options_.units = c.units;
        auto label = make();
        // The field is set directly instead of by switchMode(), so a case does not depend on the
        // order of the cycle.
        label->field_index_ = c.field;
        aircraft_.te_vario_ = c.vario;
        label->updateText(aircraft_);
        EXPECT_EQ(label->vario_text_, c.vario_text) << c.vario;
        EXPECT_EQ(label->field_text_, c.field_text) << c.field;
        // The title depends on neither units nor field, so it is the same in each case.
        EXPECT_EQ(label->text_, "Berg (K2)");
    }
}

// The title is a name followed by the competition id in brackets. A name of nothing but spaces has
// no last word and gives Unknown; for a peer the player's name goes before the pilot's.
TEST_F(VskAircraftLabelTest, TitleIsThePilotsLastNameOrThePlayersName) {
    auto label = make();
    aircraft_.pilot_name_ = "  ";
    label->updateText(aircraft_);
    EXPECT_EQ(label->text_, "Unknown (K2)");

    // A peer is recognised by asPeerAircraft() returning non-null, not by its class, so this
    // aircraft has to override it as well as playerName().
    struct Peer : VskAircraft, VskPeerAircraft {
        VskPeerAircraft const* asPeerAircraft() const override { return this; }
        std::string playerName() const override { return "skylark"; }
    } peer;
    // A pilot name that differs from the player's, so that the title shows which of the two was
    // taken.
    peer.pilot_name_ = "Someone Else";
    peer.comp_id_ = "ZZ";
    label->updateText(peer);
    EXPECT_EQ(label->text_, "skylark (ZZ)");
}

// With a period of 2 s the field fades out from 2.0 to 2.5 s, switches, and fades in until 3.0 s.
// The steps passed to update() add up in timer_, and the checks fall before, within and after
// these spans.
TEST_F(VskAircraftLabelTest, FieldsFadeOutSwitchAndFadeIn) {
    // Only the altitude stays on, so the one switch goes from index 0 straight to 2.
    options_.l_ac_3d = options_.l_reg_3d = options_.l_speed_3d = options_.l_hdg_3d = false;
    aircraft_.alt_ = 512.0;
    auto label = make();
    label->update(1.9, aircraft_);
    EXPECT_EQ(label->alpha_, 1.0);
    label->update(0.35, aircraft_);  // 2.25 s: halfway out
    // 0.25 s into the half second of fading out leaves 1 - 0.25 / 0.5 = 0.5; the old field must
    // still be the one shown.
    EXPECT_NEAR(label->alpha_, 0.5, 1e-9);
    EXPECT_EQ(label->field_index_, 0);
    label->update(0.35, aircraft_);  // 2.6 s: switched, fading in
    EXPECT_EQ(label->field_index_, 2);
    // The test has not called updateText(), so update() itself must fill in the text of the field
    // it switches to.
    EXPECT_EQ(label->field_text_, "512 m");
    // 0.1 s after the switch at 2.5 s gives 0.1 / 0.5 = 0.2.
    EXPECT_NEAR(label->alpha_, 0.2, 1e-9);
    label->update(0.45, aircraft_);  // 3.05 s: in again, the cycle restarts
    // At least 1 rather than exactly 1, because the last step may overshoot: 0.55 / 0.5 is 1.1
    // unless it is clamped.
    EXPECT_GE(label->alpha_, 1.0);
    EXPECT_EQ(label->timer_, 0.0);
    EXPECT_FALSE(label->switched_);

    // Without fading the switch comes at once.
    options_.fade_labels = false;
    auto plain = make();
    // Exactly the period, so the switch must come on reaching it and not only beyond it.
    plain->update(2.0, aircraft_);
    EXPECT_EQ(plain->field_index_, 2);
    EXPECT_EQ(plain->timer_, 0.0);
    EXPECT_EQ(plain->alpha_, 1.0);
}

// Layout needs no GL, and with empty texts its numbers come from the fixed margins alone. The
// centred plate reaches 7.5 pixels to the left of x, and the field box sits 10 above y.
TEST_F(VskAircraftLabelTest, OnlyTheFullModeHasAFieldBox) {
    auto label = make();  // no font: every text 0 x 0
    // The mode is static and so shared by all labels: a test that changes it has to put it back to
    // 0 at its end.
    VskAircraftLabel::labelMode = 1;
    auto l = label->layout(100, 50, true);
    EXPECT_TRUE(l.has_field);
    EXPECT_EQ(l.title.h, 5.0f);  // an empty field text: 5 pixels high
    EXPECT_EQ(l.field.y, 60.0f);
    EXPECT_EQ(l.left, 100.0f - 7.5f);
    // Starting at x instead of centred on it.
    EXPECT_EQ(label->layout(100, 50, false).left, 100.0f);
    VskAircraftLabel::labelMode = 2;
    EXPECT_FALSE(label->layout(100, 50, true).has_field);
    VskAircraftLabel::labelMode = 0;
}

// The hook owns a label and passes colour and visibility on to it. The inner scope ends the hook's
// life while the group lives on: the group's own reference would keep the label in the scene
// unless the hook took it out on destruction.
TEST_F(VskAircraftLabelTest, TheHookColoursAndLeavesTheScene) {
    KbxRef<NyxGroup> group = new NyxGroup(&scene_);
    {
        VskLabelVisual hook(&scene_, nullptr, options_);
        group->addChild(hook.label_.get());
        EXPECT_EQ(hook.getColor(), VskColor4f(1.0f, 0.9f, 0.0f, 1.0f));
        EXPECT_EQ(hook.label_->max_distance_, 30000.0);
        hook.setColor(VskColor4f(0, 1, 0, 1));
        EXPECT_EQ(hook.label_->color_.g, 1.0f);
        hook.setHidden(true);
        EXPECT_TRUE(hook.label_->hidden_);
    }
    EXPECT_TRUE(group->getChildren().empty());
}

// The plate drawn through the scene at the projected origin, the centre of
// a 256 x 256 view.
class VskAircraftLabelDrawTest : public vttest::GLContextTest {
protected:
    // draw() sets the static mode, and an ASSERT can end a test early, so it is put back here and
    // not in the tests. The base class goes last because it takes the context down.
    void TearDown() override {
        VskAircraftLabel::labelMode = 0;
        GLContextTest::TearDown();
    }
    // Builds a label with a real font, draws it once through the scene in the given mode and
    // returns its layout, from which the tests pick the pixels to read. label_ stays for further
    // drawing, so tests call this first.
    VskAircraftLabel::Layout draw(int mode) {
        NyxGL::initExtensions();  // frame-buffer objects for the texts' cache
        VskAircraftLabel::labelMode = mode;
        // Over the black background this grey leaves 0.2 * 0.8 * 255 = 41 in each channel, the
        // value the pixel checks look for.
        options_.label_bg_color[0] = options_.label_bg_color[1] = options_.label_bg_color[2] = 0.2f;
        options_.label_bg_color[3] = 0.8f;
        options_.units = 0;
        aircraft_.pilot_name_ = "Berg";
        aircraft_.comp_id_ = "K2";
        aircraft_.alt_ = 1234.0;
        KbxRef<NyxFont> font = new NyxFont(font_file, 12, NyxFont::TEXTURE);
        EXPECT_TRUE(font->isLoaded());
        label_ = new VskAircraftLabel(&scene_, font.get(), options_);
        label_->setColor(NyxColor4f(1.0f, 0.9f, 0.0f, 1.0f));
        // The altitude field, so the field box reads 1234 m. The text must be made after the index
        // is set, as updateText() fills in the current field only.
        label_->field_index_ = 2;
        label_->updateText(aircraft_);
        scene_.root_->addChild(label_.get());
        camera_->viewport_ = {0, 0, width, height};
        // Looking down the z axis at the origin with a symmetric view puts the label's position in
        // the middle of the viewport, pixel (128, 128).
        camera_->setLookAt(0, 0, 10, 0, 0, 0, 0, 1, 0);
        camera_->setOrtho(-1, 1, -1, 1, 0.1, 100.0);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene_.redraw(camera_.get());
        // The same centre the scene has drawn it at, so the layout's coordinates are window
        // pixels.
        return label_->layout(128, 128, true);
    }
    // Cuts the coordinates to the pixel that contains the point; the layout's boxes may lie on
    // fractions.
    static std::array<uint8_t, 4> at(float x, float y) { return readPixel(static_cast<int>(x), static_cast<int>(y)); }

    // Declared first and so destroyed last: the label and what it was built from go before the
    // scene it was given.
    NyxScene scene_;
    KbxRef<NyxCamera> camera_ = new NyxCamera;
    VskOptions options_;
    VskAircraft aircraft_;
    KbxRef<VskAircraftLabel> label_;
};

// Samples one point in each part of the plate: 41 is the background over black, and the stripe has
// the label's colour, 0.9 * 255 = 230 in green.
TEST_F(VskAircraftLabelDrawTest, DrawsThePillWithStripeAndFieldBox) {
    auto const l = draw(1);
    // Without measured text the boxes would be near empty and the points below would mean nothing,
    // so the test stops here.
    ASSERT_GT(l.title.w, 20.0f);
    // The title box's top border, the stripe, the field box's left end.
    auto const title = at(l.title.x, l.title.y + l.title.h / 2 + 2);
    EXPECT_NEAR(title[0], 41, 4);
    EXPECT_NEAR(title[2], 41, 4);
    auto const stripe = at(l.stripe.x, l.stripe.y + l.stripe.h / 2 - 2);
    EXPECT_GT(stripe[0], 250);
    EXPECT_NEAR(stripe[1], 230, 4);
    EXPECT_LT(stripe[2], 4);
    EXPECT_NEAR(at(l.field.x - l.field.w / 2 + 1, l.field.y)[0], 41, 4);
    // White text inside the title box.
    int white = 0;
    // Red over 200 tells text from the box, whose background leaves only 41.
    for (float x = l.title.x - l.title.w / 2; x < l.title.x + l.title.w / 2; ++x)
        for (float y = l.title.y - l.title.h / 2; y < l.title.y + l.title.h / 2; ++y)
            if (at(x, y)[0] > 200) ++white;
    EXPECT_GT(white, 5);
    // A corner far from the plate keeps the clear colour, so the plate does not spill over the
    // view.
    EXPECT_EQ(at(10, 10)[0], 0);
    EXPECT_EQ(glErrors(), 0u);
}

// The stripe is still drawn, but the two points that would lie in the field box keep the black of
// the clear.
TEST_F(VskAircraftLabelDrawTest, TheCompactModeHasNoFieldBox) {
    auto const l = draw(2);
    EXPECT_GT(at(l.stripe.x, l.stripe.y)[0], 250);
    EXPECT_EQ(at(l.field.x - l.field.w / 2 + 1, l.field.y)[0], 0);
    EXPECT_EQ(at(l.field.x, l.field.y)[0], 0);
}

// The plate's boxes go out in one draw; they must cover exactly the pixels
// of the rounded-box helper, for every side code and off the pixel grid.
TEST_F(VskAircraftLabelDrawTest, BatchedBoxesMatchTheRoundedBoxHelper) {
    // One unit to a pixel, origin at the bottom left, so both ways of drawing take window
    // coordinates.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluOrtho2D(0, width, 0, height);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    // Blending at alpha 0.8 also shows pixels covered twice: boxes or fans that overlap in the
    // batch would give another colour there than a single layer.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Reads the whole view back, rows packed without padding so that the buffer's size is exactly
    // width * height * 3.
    auto frame = [] {
        std::vector<std::uint8_t> rgb(std::size_t{width} * height * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        return rgb;
    };
    // No side, mixed codes with several bits, every bit set, and pairs of the four lowest bits.
    for (int sides : {0, 7, 13, 255, 1 | 4, 2 | 8, 1 | 2, 4 | 8}) {
        // Off the grid on purpose: a vertex placed or rounded differently would change which pixel
        // centres along an edge are covered.
        float const x = 100.37f, y = 77.61f, w = 63.5f, h = 17.0f;
        glClearColor(0.1f, 0.3f, 0.5f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // The helper draws in GL's current colour, while the plate keeps its own with its
        // vertices; both must be given the same one.
        glColor4f(0.2f, 0.7f, 0.4f, 0.8f);
        Nyx::drawRoundedBox(x, y, w, h, 5, sides);
        auto const helper = frame();
        glClear(GL_COLOR_BUFFER_BIT);
        Vsk::PlateGeometry plate;
        plate.setColor(0.2f, 0.7f, 0.4f, 0.8f);
        plate.roundedBox(x, y, w, h, 5, sides);
        plate.draw();
        // Compared byte for byte, without tolerance, as the same coverage and colour must give the
        // same pixels.
        EXPECT_TRUE(frame() == helper) << "sides " << sides;
    }
    EXPECT_EQ(glErrors(), 0u);
}

// Either way of drawing the plate leaves the texture bound before, its
// environment, texturing off and the blending for the states drawn after.
TEST_F(VskAircraftLabelDrawTest, ThePlateLeavesTheTextureStateAsItFoundIt) {
    draw(1);
    GLuint tex = 0;
    glGenTextures(1, &tex);
    for (bool cached : {false, true}) {
        glBindTexture(GL_TEXTURE_2D, tex);
        // Decal and the blend factors below differ from GL's defaults and from what a label would
        // usually draw with, so resetting to a common state instead of restoring the found one is
        // noticed.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
        glDisable(GL_TEXTURE_2D);
        glBlendFunc(GL_DST_COLOR, GL_ZERO);
        if (cached) {
            // A true result means that the plate came from its texture; without the check the
            // cached path could fall out and the state would be intact for the wrong reason.
            ASSERT_TRUE(label_->drawCachedLabel(128, 128));
        } else {
            label_->drawLabel(128, 128, true);
        }
        GLint bound = 0, env = 0, src = 0, dst = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env);
        // glBlendFunc sets the colour and alpha factors together. Reading the source from one pair
        // and the destination from the other looks at both pairs with two queries.
        glGetIntegerv(GL_BLEND_SRC_RGB, &src);
        glGetIntegerv(GL_BLEND_DST_ALPHA, &dst);
        EXPECT_EQ(static_cast<GLuint>(bound), tex) << cached;
        EXPECT_EQ(env, GL_DECAL) << cached;
        EXPECT_EQ(src, GL_DST_COLOR) << cached;
        EXPECT_EQ(dst, GL_ZERO) << cached;
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << cached;
    }
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDeleteTextures(1, &tex);
    EXPECT_EQ(glErrors(), 0u);
}

// The plate copied from its texture looks as drawn directly at the same
// whole pixel over a coloured scene: in full, while the field fades, and
// after each thing the texture is made from changes (a stale copy would
// show the old texts or colours).
TEST_F(VskAircraftLabelDrawTest, TheCachedPlateMatchesTheDirectOne) {
    // Creates the label and its font; what this draws is cleared before the comparison.
    draw(1);
    auto frame = [] {
        std::vector<std::uint8_t> rgb(std::size_t{width} * height * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        return rgb;
    };
    std::vector<std::uint8_t> before;
    // Draws the label directly, then from its texture, over the same background and compares the
    // two frames. It also compares with the last step's cached frame, since two equal pictures
    // would prove nothing if the step had changed nothing. A failing ASSERT leaves only this
    // lambda, so the later steps still run.
    auto compare = [&](char const* what) {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluOrtho2D(0, width, 0, height);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // A different, non-black value in each channel, so that a wrong alpha in the texture shows
        // up as a wrong share of the background.
        glClearColor(0.3f, 0.5f, 0.7f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        label_->drawLabel(121, 97, true);
        auto const direct = frame();
        glClear(GL_COLOR_BUFFER_BIT);
        // The cached plate goes to the nearest whole pixel: (120.6, 97.4) becomes (121, 97), where
        // the direct one was drawn.
        ASSERT_TRUE(label_->drawCachedLabel(120.6f, 97.4f)) << what;
        auto const cached = frame();
        int differ = 0, worst = 0, text = 0, changed = 0;
        for (std::size_t i = 0; i < direct.size(); ++i) {
            // Widened to int first, so that the difference can be negative before abs().
            int const d = std::abs(int{direct[i]} - int{cached[i]});
            differ += d > 1;
            worst = std::max(worst, d);
            // The background reaches at most 0.7 * 255, about 179, so values over 200 come from
            // the plate. They show that both frames are not just empty.
            text += direct[i] > 200;
            changed += !before.empty() && before[i] != cached[i];
        }
        EXPECT_GT(text, 20) << what;
        // The texture keeps colour times alpha in 8 bits: a level off in
        // many places, two in a few.
        EXPECT_LE(worst, 2) << what;
        EXPECT_LE(differ, 20) << what;
        if (!before.empty()) {
            EXPECT_GT(changed, 20) << what;
        }
        // Kept for the next step; it is empty in the first one, which has nothing to differ from.
        before = cached;
    };
    // One change to the label or its options. The steps add up: each starts from the state the one
    // before has left.
    struct Step {
        char const* what;
        void (*change)(VskAircraftLabel&, VskOptions&);
    };
    Step const steps[] = {
        {"full", [](VskAircraftLabel&, VskOptions&) {}},
        {"half faded", [](VskAircraftLabel& l, VskOptions&) { l.alpha_ = 0.5; }},
        {"nearly gone", [](VskAircraftLabel& l, VskOptions&) { l.alpha_ = 0.1; }},
        {"new texts",
         [](VskAircraftLabel& l, VskOptions&) {
             // Undoes the fade of the step before, or the new field text would hardly be visible.
             // The texts are set directly, as updateText() would write those of aircraft_ over
             // them.
             l.alpha_ = 1.0;
             l.text_ = "Longer Name (XYZ)";
             l.field_text_ = "HDG: 271";
         }},
        {"new vario", [](VskAircraftLabel& l, VskOptions&) { l.vario_text_ = "-3.7"; }},
        {"new colour", [](VskAircraftLabel& l, VskOptions&) { l.setColor(NyxColor4f(0.1f, 0.4f, 1.0f, 1.0f)); }},
        {"new background",
         [](VskAircraftLabel&, VskOptions& o) {
             // Written to the fixture's options after the label was built: the label has to look
             // at them again at each draw for this to show.
             o.label_bg_color[0] = 0.6f;
             o.label_bg_color[3] = 0.5f;
         }},
        {"compact", [](VskAircraftLabel&, VskOptions&) { VskAircraftLabel::labelMode = 2; }},
        {"full again", [](VskAircraftLabel&, VskOptions&) { VskAircraftLabel::labelMode = 1; }},
    };
    for (Step const& s : steps) {
        s.change(*label_, options_);
        compare(s.what);
    }
    EXPECT_EQ(glErrors(), 0u);
}

// The plate's texture is drawn through a frame buffer but never stays one's
// target: the software renderer would finish all the frame's queued drawing
// at every label sampling it.
TEST_F(VskAircraftLabelDrawTest, ThePlatesTextureIsNoFrameBuffersTarget) {
    draw(1);
    ASSERT_TRUE(label_->drawCachedLabel(128, 128));
    // A longer title needs a wider plate, so this also covers the path that replaces the texture
    // by a larger one.
    label_->text_ = "Longer Name (XYZ)";  // made again, larger
    ASSERT_TRUE(label_->drawCachedLabel(128, 128));
    GLuint const plate = label_->plateTexture();
    ASSERT_NE(plate, 0u);
    int buffers = 0;
    // GL cannot list its frame buffers, so the low names are tried one by one; those not in use
    // are skipped.
    for (GLuint fb = 1; fb < 64; ++fb) {
        if (!glIsFramebuffer(fb)) continue;
        ++buffers;
        glBindFramebuffer(GL_FRAMEBUFFER, fb);
        GLint type = GL_NONE, name = 0;
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
        // Renderbuffers and textures are numbered separately, so a renderbuffer may have the
        // plate's number. The name is compared only when the attachment is a texture and otherwise
        // stays 0, which the plate is not.
        if (type == GL_TEXTURE)
            glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                                  GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
        EXPECT_NE(static_cast<GLuint>(name), plate) << "frame buffer " << fb;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // If no frame buffer had been found, the loop would have passed without checking anything.
    EXPECT_GE(buffers, 1);
    EXPECT_EQ(glErrors(), 0u);
}

// The texture is made again only when something in it changes: while a
// display list is being compiled (when it cannot be made) the plate still
// draws through a fade and a mode change, and gives way to the direct draw
// after a change of text, colour or background.
TEST_F(VskAircraftLabelDrawTest, OnlyChangesInThePlateMakeItsTextureAgain) {
    draw(1);
    // drawn tells whether the texture made before the change still serves after it.
    struct Case {
        char const* what;
        void (*change)(VskAircraftLabel&, VskOptions&);
        bool drawn;
    };
    Case const cases[] = {
        {"fade", [](VskAircraftLabel& l, VskOptions&) { l.alpha_ = 0.3; }, true},
        {"mode", [](VskAircraftLabel&, VskOptions&) { VskAircraftLabel::labelMode = 2; }, true},
        {"same colour", [](VskAircraftLabel& l, VskOptions&) { l.setColor(l.color_); }, true},
        {"title", [](VskAircraftLabel& l, VskOptions&) { l.text_ += "x"; }, false},
        {"field", [](VskAircraftLabel& l, VskOptions&) { l.field_text_ += "x"; }, false},
        {"colour", [](VskAircraftLabel& l, VskOptions&) { l.setColor(NyxColor4f(1, 0, 0, 1)); }, false},
        {"colour's alpha", [](VskAircraftLabel& l, VskOptions&) { l.setColor(NyxColor4f(1, 0.9f, 0, 0.5f)); }, false},
        {"background", [](VskAircraftLabel&, VskOptions& o) { o.label_bg_color[2] = 0.9f; }, false},
    };
    for (Case const& c : cases) {
        // Brings the texture up to date with what the earlier cases have left, so the call inside
        // the list sees just this case's change. The compact mode set by the second case stays on,
        // so the field case shows that the texture holds the field text even when the mode does
        // not show it.
        ASSERT_TRUE(label_->drawCachedLabel(128, 128)) << c.what;
        c.change(*label_, options_);
        // The list is only compiled, not called, so it merely provides the state in which no
        // texture can be made.
        GLuint const list = glGenLists(1);
        glNewList(list, GL_COMPILE);
        EXPECT_EQ(label_->drawCachedLabel(128, 128), c.drawn) << c.what;
        glEndList();
        glDeleteLists(list, 1);
    }
    EXPECT_EQ(glErrors(), 0u);
}

// The scene may leave another unit selected, coordinates generated and a
// texture matrix set: the plate still samples its own texture as given.
TEST_F(VskAircraftLabelDrawTest, ThePlateIgnoresTheTextureSetUpItFinds) {
    // Drawn before the state is upset, to get the layout that the stripe's pixel is found by.
    auto const l = draw(1);
    glActiveTexture(GL_TEXTURE1);
    glClientActiveTexture(GL_TEXTURE1);
    glActiveTexture(GL_TEXTURE0);
    // With generation on, GL would replace the coordinates given with the vertices by ones
    // computed from its planes.
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    // Half a texture off, so an ignored matrix shows as wrong pixels. It belongs to unit 0, which
    // is selected for these calls.
    glTranslatef(0.5f, 0.5f, 0);
    // Server and client side are now both on unit 1, while the upset state waits on unit 0.
    glActiveTexture(GL_TEXTURE1);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluOrtho2D(0, width, 0, height);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(label_->drawCachedLabel(128, 128));
    // The same point and colours as in the test of the direct draw, so a shifted or generated
    // sampling would miss the stripe's yellow.
    auto const stripe = at(l.stripe.x, l.stripe.y + l.stripe.h / 2 - 2);
    EXPECT_GT(stripe[0], 250);
    EXPECT_NEAR(stripe[1], 230, 4);
    GLint unit = 0, client = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &client);
    // The plate has to select its own unit for drawing and then go back to the one it found, on
    // the server and the client side alike.
    EXPECT_EQ(unit, GL_TEXTURE1);
    EXPECT_EQ(client, GL_TEXTURE1);
    glActiveTexture(GL_TEXTURE0);
    glClientActiveTexture(GL_TEXTURE0);
    // Texture generation must be switched on again after the plate, for unit 0's later users. The
    // matrix and both switches are then put back by hand.
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_S));
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    EXPECT_EQ(glErrors(), 0u);
}

}  // namespace
