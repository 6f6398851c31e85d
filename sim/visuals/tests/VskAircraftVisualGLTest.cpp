// Registration and competition-number textures and the canopy reflection
// of an aircraft model, read back from llvmpipe.

#include <GL/gl.h>

#include <memory>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "GLTestSupport.h"
#include "LogCapture.h"
#include "NyxFBOTexture.h"
#include "NyxFontManager.h"
#include "NyxGL.h"
#include "NyxGroup.h"
#include "NyxIndexArray.h"
#include "NyxIndexRender.h"
#include "NyxScene.h"
#include "NyxTextureGen.h"
#include "NyxVertexArray.h"
#include "NyxVertexArrayGroup.h"
#include "TestSupport.h"
#include "VskAircraft.h"
#include "VskAircraftVisual.h"

namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// Fixture for an aircraft model built node by node. A test adds groups with the names the visual
// looks for, adjusts settings_, and then calls attach(), which binds a new visual to the model.
class AircraftVisualGL : public vttest::GLContextTest {
protected:
    // The order matters: the base class makes the GL context, the scene's context is made current
    // in it, and only then can the extensions be looked up, which the frame-buffer checks in the
    // tests rely on.
    void SetUp() override {
        vttest::GLContextTest::SetUp();
        scene_ = std::make_unique<NyxScene>();
        scene_->context_.makeCurrent();
        NyxGL::initExtensions();
        model_ = new NyxGroup(scene_.get());
        model_->name_ = "glider";
        settings_.font_file = std::string(VT_TEST_DATA_DIR) + "/fonts/reg.ttf";
    }
    // Taken down against the order of building: the visual lets go of the nodes, the model goes
    // before its scene, and the GL context goes last, so that textures are still released into a
    // living context.
    void TearDown() override {
        visual_.reset();
        model_ = nullptr;
        scene_.reset();
        vttest::GLContextTest::TearDown();
    }

    // Adds a named group under the parent, or under the model if none is given. The parent keeps
    // it alive; the pointer returned is only for looking at it.
    NyxGroup* group(std::string const& name, NyxGroup* parent = nullptr) {
        auto* g = new NyxGroup(scene_.get());
        g->name_ = name;
        (parent ? parent : model_.get())->addChild(g);
        return g;
    }

    // A vertex array group with a canopy of the points given (x, y pairs)
    // under "canopy inside".
    void canopy(std::initializer_list<float> xy) {
        auto* vag = new NyxVertexArrayGroup(scene_.get());
        auto* vertices = new NyxVertexArray3f;
        auto* render = new NyxIndexRender(scene_.get());
        auto* indices = new NyxIndexArray16(GL_TRIANGLES);
        auto const* p = xy.begin();
        // Takes two floats a point, so the list must have an even length. Each point gets its own
        // index, so three points make one triangle; z is the same for all and plays no part in the
        // measuring.
        for (int i = 0; p != xy.end(); ++i, p += 2) {
            vertices->addPoint3d(AmxPoint3d(p[0], p[1], 0.2));
            indices->addIndex(i);
        }
        // The vertices hang on the outer group and the indices on a render node below the canopy
        // group, so the visual has to bring the two together to measure the canopy.
        vag->vertex_array_ = vertices;
        render->addIndexArray(indices);
        group("canopy inside", vag)->addChild(render);
        model_->addChild(vag);
    }

    // Call it after the nodes and settings_ are ready. A second call drops the former visual
    // before the new one is initialized, so one test can go through several settings.
    void attach() {
        visual_ = std::make_unique<VskAircraftVisual>(settings_);
        vttest::StderrCapture err;
        // An ASSERT in a helper ends only the helper: the test itself goes on after a failure
        // here.
        ASSERT_TRUE(visual_->initialize(model_.get(), aircraft_));
    }

    // Asks GL for the size of level 0 instead of trusting the wrapper, and leaves no texture
    // bound.
    static std::pair<int, int> size(NyxTexture const* texture) {
        GLint w = 0, h = 0;
        glBindTexture(GL_TEXTURE_2D, texture->gl_name_);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
        glBindTexture(GL_TEXTURE_2D, 0);
        return {w, h};
    }
    // The texture of the node's first unit, or null if the node has no state yet. The cast is
    // there because getTextureUnit() is not const.
    static NyxTexture* unitTexture(NyxNode const* node) {
        return node->state_ ? const_cast<NyxState&>(*node->state_).getTextureUnit(0)->texture_.get() : nullptr;
    }

    std::unique_ptr<NyxScene> scene_;
    KbxRef<NyxGroup> model_;
    VskAircraft aircraft_;
    VskAircraftVisual::Settings settings_;
    std::unique_ptr<VskAircraftVisual> visual_;
};

// Nodes are found by the start of their names. Both registration nodes must share one texture, the
// competition number goes on its own node, and a node with another name stays without one.
TEST_F(AircraftVisualGL, TextTexturesGoOnEveryNamedNodeInTheirSize) {
    if (!NyxGL::hasFBO()) GTEST_SKIP() << "no frame-buffer objects";
    NyxGroup* fuselage = group("registration_fuselage_left");
    NyxGroup* wing = group("registration_wing");
    NyxGroup* tail = group("comp_tail");
    NyxGroup* other = group("fin");
    attach();
    struct Case {
        int size;
        bool comp;
        int w, h;
    };
    // A registration is half as high as wide, in whole pixels: 255 gives 127. A competition number
    // is square.
    for (Case const c : {Case{256, false, 256, 128}, Case{255, false, 255, 127}, Case{128, true, 128, 128}}) {
        SCOPED_TRACE(c.size);
        vttest::StderrCapture err;
        if (c.comp) visual_->setCompTex("AB", NyxColor4f(0, 0, 1, 1), c.size, nullptr);
        else visual_->setRegistrationTex("D-1234", NyxColor4f(0, 0, 0, 1), c.size, nullptr);
        err.text();
        NyxTexture* texture = unitTexture(c.comp ? tail : fuselage);
        ASSERT_NE(texture, nullptr);
        if (!c.comp) {
            EXPECT_EQ(unitTexture(wing), texture);
        }
        EXPECT_EQ(size(texture), std::make_pair(c.w, c.h));
    }
    EXPECT_EQ(unitTexture(other), nullptr);
    EXPECT_EQ(vttest::GLContextTest::glErrors(), 0u);
}

// Texts asked for through the hook (as an aircraft's first drawing asks)
// wait for a later frame and then go one a frame among all aircraft of the
// scene, so a peer that joins, or several at once, never pay for all their
// texts in one frame. A newer text replaces a waiting one of its kind.
TEST_F(AircraftVisualGL, HookTextsAreDrawnOneAFrameAfterTheFrameTheyWereAskedIn) {
    if (!NyxGL::hasFBO()) GTEST_SKIP() << "no frame-buffer objects";
    NyxGroup* fuselage = group("registration_fuselage");
    NyxGroup* tail = group("comp_tail");
    attach();
    KbxRef<NyxGroup> model2 = new NyxGroup(scene_.get());
    model2->name_ = "glider 2";
    auto* fuselage2 = new NyxGroup(scene_.get());
    fuselage2->name_ = "registration_fuselage";
    model2->addChild(fuselage2);
    auto second = std::make_unique<VskAircraftVisual>(settings_);
    {
        vttest::StderrCapture err;
        ASSERT_TRUE(second->initialize(model2.get(), aircraft_));
    }
    vttest::StderrCapture err;
    LogCapture log;
    // Opens the frame in which the texts are asked for, since the wait is counted in the scene's
    // frames.
    scene_->beginFrame();
    // Called through the hook's interface, the texts are queued; the visual's own calls with a
    // fourth argument, used in the tests above and below, draw at once.
    VskVisualHook& hook1 = *visual_;
    VskVisualHook& hook2 = *second;
    // Replaced by the next line before it is drawn. Three texts are left waiting: two of the first
    // aircraft and one of the second.
    hook1.setRegistrationTex("D-0000", VskColor4f(0, 0, 0, 1), 256);
    hook1.setRegistrationTex("D-1234", VskColor4f(0, 0, 0, 1), 256);
    hook1.setCompTex("AB", VskColor4f(0, 0, 1, 1), 128);
    hook2.setRegistrationTex("D-5678", VskColor4f(0, 0, 0, 1), 256);
    // Still the frame of asking, so nothing may be drawn yet.
    EXPECT_FALSE(visual_->drawPendingText());
    EXPECT_FALSE(second->drawPendingText());
    EXPECT_EQ(unitTexture(fuselage), nullptr);
    EXPECT_EQ(unitTexture(fuselage2), nullptr);

    // Each frame both aircraft try; one text in all is drawn.
    std::vector<int> drawn;
    for (int frame = 0; frame < 5; ++frame) {
        scene_->beginFrame();
        int n = 0;
        // Each aircraft tries twice a frame, so a limit kept per aircraft or per call would let
        // more than one text through.
        for (int k = 0; k < 2; ++k) {
            n += visual_->drawPendingText() ? 1 : 0;
            n += second->drawPendingText() ? 1 : 0;
        }
        drawn.push_back(n);
    }
    // Three waiting texts take three frames, and the last two frames find nothing left.
    EXPECT_EQ(drawn, (std::vector<int>{1, 1, 1, 0, 0}));
    EXPECT_FALSE(visual_->hasPendingText());
    EXPECT_FALSE(second->hasPendingText());
    EXPECT_NE(unitTexture(fuselage), nullptr);
    EXPECT_NE(unitTexture(tail), nullptr);
    EXPECT_NE(unitTexture(fuselage2), nullptr);
    EXPECT_THAT(log.texts(), Contains("applyTextTexture(D-1234)"));
    // The replaced text must not have cost a drawing at all, not merely have been overdrawn.
    EXPECT_THAT(log.texts(), Not(Contains("applyTextTexture(D-0000)")));
    EXPECT_EQ(vttest::GLContextTest::glErrors(), 0u);
}

// The texts' font is read ahead, so the first text reads none on a flight
// frame.
TEST_F(AircraftVisualGL, PreloadedFontServesTheFirstText) {
    if (!NyxGL::hasFBO()) GTEST_SKIP() << "no frame-buffer objects";
    group("registration_fuselage");
    attach();
    // Drops fonts loaded so far, so that the count below starts from none.
    NyxFontManager::cleanup();
    VskAircraftVisual::preloadFont(settings_);
    EXPECT_EQ(NyxFontManager::numFonts(), 1u);
    vttest::StderrCapture err;
    visual_->setRegistrationTex("D-1234", NyxColor4f(0, 0, 0, 1), 256, nullptr);
    EXPECT_NE(unitTexture(model_->findNode("registration_fuselage")), nullptr);
    // Still one: the text found the preloaded font. Had it asked for another file or size, a
    // second one would have been loaded here.
    EXPECT_EQ(NyxFontManager::numFonts(), 1u);
}

// A refusal is logged with its reason and leaves the nodes without a texture. The cases are no way
// to render, an empty text, and no node to put the text on.
TEST_F(AircraftVisualGL, RefusedTextTexturesSayWhyAndChangeNothing) {
    group("registration_fuselage");
    attach();
    struct Case {
        bool fbo, pbuffer;
        char const* reg;
        char const* expected;
    };
    for (Case const c : {Case{false, false, "D-1234", "VskAircraftVisual::setRegistration() - no FBO or pbuffer"},
                         Case{true, true, "", "VskAircraftVisual::setRegistration() - empty string"}}) {
        // Changed on the attached visual, so the check must be made when a text is set and not
        // only at attach().
        visual_->settings_.use_fbo = c.fbo;
        visual_->settings_.use_pbuffer = c.pbuffer;
        LogCapture log;
        visual_->setRegistrationTex(c.reg, NyxColor4f(0, 0, 0, 1), 256, nullptr);
        EXPECT_THAT(log.texts(), Contains(c.expected));
        EXPECT_EQ(unitTexture(model_->findNode("registration_fuselage")), nullptr);
    }
    // No group named for competition numbers was added to this model, so only the search for nodes
    // can fail here.
    LogCapture log;
    visual_->setCompTex("AB", NyxColor4f(0, 0, 0, 1), 128, nullptr);  // no comp nodes
    EXPECT_THAT(log.texts(), Contains("VskAircraftVisual::setCompId() - no nodes found"));
}

TEST_F(AircraftVisualGL, CanopyPlanesSpanItsExtentAndTheTextureTakesTheReflection) {
    if (!NyxGL::hasFBO()) GTEST_SKIP() << "no frame-buffer objects";
    // The points span x from -0.4 to 0.6 and y from -0.3 to 0.3, so the middle is (0.1, 0).
    canopy({-0.4f, -0.3f, 0.6f, 0.3f, 0.1f, 0.0f});
    settings_.canopy_reflection_mode = 2;
    attach();
    NyxNode* inside = model_->findNode("canopy inside");
    EXPECT_FALSE(inside->hidden_);
    ASSERT_TRUE(visual_->canopy_texture_);
    NyxTextureGen const* gen = inside->state_->getTextureUnit(0)->generator_.get();
    ASSERT_NE(gen, nullptr);
    // The coordinate GL generates from a plane at (x, y, 0); the z term is left out.
    auto at = [](AmxPlane3f const& p, float x, float y) { return p.a() * x + p.b() * y + p.d(); };
    // T runs along x as (x + 0.4) / 1.0 and S along y as (y + 0.3) / 0.6. The middle gives 0.5 in
    // both, the low x end gives 0 in T and the high y end gives 1 in S.
    EXPECT_FLOAT_EQ(at(gen->getPlane(GL_T), 0.1f, 0.0f), 0.5f);
    EXPECT_FLOAT_EQ(at(gen->getPlane(GL_S), 0.1f, 0.0f), 0.5f);
    EXPECT_FLOAT_EQ(at(gen->getPlane(GL_T), -0.4f, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(at(gen->getPlane(GL_S), 0.0f, 0.3f), 1.0f);
    EXPECT_TRUE(visual_->canopyReflectionDue());

    // What is drawn between begin and end lands in the texture.
    ASSERT_TRUE(visual_->beginCanopyTextureRender());
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    ASSERT_TRUE(visual_->endCanopyTextureRender());
    // glGetTexImage writes the whole level, so the buffer must hold all of the 512 x 512 texture
    // at four bytes a texel.
    std::vector<unsigned char> rgba(512 * 512 * 4);
    glBindTexture(GL_TEXTURE_2D, visual_->canopy_texture_->gl_name_);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    // One texel of the second row, 1000 = 512 + 488, stands for the whole: the clear must have
    // filled it with opaque red.
    EXPECT_THAT(std::vector<unsigned char>(rgba.begin() + 4 * 1000, rgba.begin() + 4 * 1001),
                ::testing::ElementsAre(255, 0, 0, 255));
    // Starts at -1, so that a query that wrote nothing is not taken for the window's buffer, 0,
    // which must be bound again after the render.
    GLint fb = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fb);
    EXPECT_EQ(fb, 0);

    // Switching the reflection off hides the canopy's inside, and switching it on shows the node
    // again.
    visual_->enableCanopyReflections(false);
    EXPECT_TRUE(inside->hidden_);
    visual_->enableCanopyReflections(true);
    EXPECT_FALSE(inside->hidden_);
}

// Mode 1 renders once, on request; mode 0 has no reflection at all.
TEST_F(AircraftVisualGL, ReflectionModesDecideWhenItIsRendered) {
    canopy({-0.4f, -0.3f, 0.6f, 0.3f, 0.1f, 0.0f});
    settings_.canopy_reflection_mode = 1;
    settings_.use_fbo = false;  // copied from the frame buffer instead
    attach();
    EXPECT_EQ(dynamic_cast<NyxFBOTexture*>(visual_->canopy_texture_.get()), nullptr);
    // Rendering between begin and end needs a frame-buffer texture. Without one begin refuses,
    // although the reflection is still due.
    EXPECT_FALSE(visual_->beginCanopyTextureRender());
    EXPECT_TRUE(visual_->canopyReflectionDue());
    // Cleared by hand, standing for the one render that mode 1 asks for; after it nothing is due.
    visual_->canopy_update_pending_ = false;
    EXPECT_FALSE(visual_->canopyReflectionDue());

    settings_.canopy_reflection_mode = 0;
    // The same model again, with its canopy shown by the first visual: mode 0 has to hide it.
    attach();
    EXPECT_TRUE(model_->findNode("canopy inside")->hidden_);
    EXPECT_FALSE(visual_->canopy_texture_);
    EXPECT_FALSE(visual_->beginCanopyTextureRender());
    EXPECT_FALSE(visual_->canopyReflectionDue());
}

// A canopy that cannot be mapped (nothing to measure, or flat in x or y)
// has no reflection, said once.
TEST_F(AircraftVisualGL, UnmappableCanopyTurnsTheReflectionOff) {
    struct Case {
        char const* what;
        std::initializer_list<float> xy;
        bool with_vertices;
    };
    // The flat cases would have a width or height of 0, and mapping the canopy onto 0 to 1 divides
    // by it.
    for (Case const& c : {Case{"no vertex array group", {}, false},
                          Case{"flat in x", {0.2f, -0.3f, 0.2f, 0.3f}, true},
                          Case{"flat in y", {-0.4f, 0.1f, 0.6f, 0.1f}, true}}) {
        SCOPED_TRACE(c.what);
        // A new model for each case, so that no canopy of an earlier case is found.
        model_ = new NyxGroup(scene_.get());
        if (c.with_vertices) canopy(c.xy);
        else group("canopy inside");
        LogCapture log(Kbx::LOG_WARNING);
        attach();
        auto const texts = log.texts();
        // Exactly one warning, counted and not just searched for, so that a repeated one fails
        // too.
        EXPECT_EQ(texts.size(), 1u);
        EXPECT_THAT(texts, Contains(HasSubstr("canopy reflection off")));
        EXPECT_TRUE(model_->findNode("canopy inside")->hidden_);
        EXPECT_FALSE(visual_->canopy_texture_);
        EXPECT_FALSE(visual_->canopyReflectionDue());
    }
}

}  // namespace
