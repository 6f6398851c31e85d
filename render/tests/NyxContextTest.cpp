// The render context's record against a real GL context: sequences of
// applies, pushes and pops leave the record describing GL, and the calls it
// saves are really not made (counted by the GL call wrappers).

#include <GL/gl.h>

#include <algorithm>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GLCallCount.h"
#include "GLTestSupport.h"
#include "NyxAlphaFunc.h"
#include "NyxBlendFunc.h"
#include "NyxColorArray.h"
#include "NyxColorAttribute.h"
#include "NyxContext.h"
#include "NyxDepthMask.h"
#include "NyxMaterialAttribute.h"
#include "NyxNormalArray.h"
#include "NyxTexCoordArray.h"
#include "NyxTextureEnv.h"
#include "NyxTextureGen.h"
#include "NyxVertexArray.h"
#include "TestSupport.h"

namespace {

// What the record says and GL does not, one line per difference; empty
// when they agree. Leaves GL's active unit as it found it.
std::string verify(NyxContext const& context) {
    NyxState const& r = context.getRecord();
    std::ostringstream out;
    auto check = [&](bool ok, char const* what, unsigned value) {
        if (!ok) out << what << " 0x" << std::hex << value << std::dec << "\n";
    };
    for (std::uint32_t cap : r.getEnabled()) check(glIsEnabled(cap), "enabled but off", cap);
    for (std::uint32_t cap : r.getDisabled()) check(!glIsEnabled(cap), "disabled but on", cap);
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    check(active == GLint(GL_TEXTURE0 + r.getActiveTextureUnit()), "active unit", unsigned(active));
    if (auto* blend = static_cast<NyxBlendFunc*>(r.getAttribute(NyxBlendFunc::Type()))) {
        GLint src = 0, dst = 0;
        glGetIntegerv(GL_BLEND_SRC, &src);
        glGetIntegerv(GL_BLEND_DST, &dst);
        check(GLuint(src) == blend->source_ && GLuint(dst) == blend->destination_, "blend", unsigned(src));
    }
    if (auto* mask = static_cast<NyxDepthMask*>(r.getAttribute(NyxDepthMask::Type()))) {
        GLboolean flag = 0;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &flag);
        check(bool(flag) == mask->flag_, "depth mask", flag);
    }
    if (auto* alpha = static_cast<NyxAlphaFunc*>(r.getAttribute(NyxAlphaFunc::Type()))) {
        GLint f = 0;
        glGetIntegerv(GL_ALPHA_TEST_FUNC, &f);
        check(GLuint(f) == alpha->function_, "alpha func", unsigned(f));
    }
    if (auto* color = static_cast<NyxColorAttribute*>(r.getAttribute(NyxColorAttribute::Type()))) {
        GLfloat c[4];
        glGetFloatv(GL_CURRENT_COLOR, c);
        check(c[0] == color->color_.r && c[3] == color->color_.a, "colour", 0);
    }
    auto const& units = r.getTextureUnits();
    for (size_t i = 0; i < units.size(); ++i) {
        glActiveTexture(GLenum(GL_TEXTURE0 + i));
        for (std::uint32_t mode : units[i].getEnabled()) check(glIsEnabled(mode), "unit mode off", mode);
        for (std::uint32_t mode : units[i].getDisabled()) check(!glIsEnabled(mode), "unit mode on", mode);
        if (units[i].environment_) {
            GLint mode = 0;
            glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
            check(GLuint(mode) == units[i].environment_->mode_, "environment", unsigned(mode));
        }
    }
    glActiveTexture(GLenum(active));

    // Client arrays: on exactly where the context has one bound. Units
    // beyond the texture-coordinate list count as off.
    check(bool(glIsEnabled(GL_VERTEX_ARRAY)) == bool(context.vertexArray()), "vertex array", 0);
    check(bool(glIsEnabled(GL_NORMAL_ARRAY)) == bool(context.normalArray()), "normal array", 0);
    check(bool(glIsEnabled(GL_COLOR_ARRAY)) == bool(context.colorArray()), "colour array", 0);
    GLint client = 0, coords = 0;
    glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &client);
    glGetIntegerv(GL_MAX_TEXTURE_COORDS, &coords);
    auto const& texcoords = context.texCoordArrays();
    for (GLint i = 0; i < coords; ++i) {
        glClientActiveTexture(GLenum(GL_TEXTURE0 + i));
        bool const bound = size_t(i) < texcoords.size() && texcoords[size_t(i)];
        check(bool(glIsEnabled(GL_TEXTURE_COORD_ARRAY)) == bound, "texture-coordinate array", unsigned(i));
    }
    glClientActiveTexture(GLenum(client));
    return out.str();
}

class NyxContextTest : public vttest::GLContextTest {};

// Shared attributes and a pool of states over them, as model files give.
struct StatePool {
    std::vector<KbxRef<NyxState>> states;

    StatePool() {
        KbxRef<NyxBlendFunc> add = new NyxBlendFunc(GL_SRC_ALPHA, GL_ONE);
        KbxRef<NyxDepthMask> no_depth = new NyxDepthMask(false);
        KbxRef<NyxTextureEnv> decal = new NyxTextureEnv(GL_DECAL);
        KbxRef<NyxTextureEnv> combine = new NyxTextureEnv(GL_COMBINE);
        combine->setColor(0.5f, 0.5f, 0.5f, 0.5f);
        KbxRef<NyxTextureGen> sphere = new NyxTextureGen;
        sphere->setMode(GL_SPHERE_MAP);
        std::uint32_t const caps[] = {GL_BLEND, GL_DEPTH_TEST, GL_CULL_FACE, GL_LIGHTING, GL_FOG, GL_DITHER};
        std::mt19937 gen(vttest::fuzzSeed(1901));
        auto coin = [&] { return std::uniform_int_distribution<int>(0, 3)(gen); };
        for (int i = 0; i < 24; ++i) {
            KbxRef<NyxState> s = new NyxState;
            for (std::uint32_t cap : caps) {
                int const c = coin();
                if (c == 0) s->enable(cap);
                if (c == 1) s->disable(cap);
            }
            if (coin() == 0) s->addAttribute(NyxBlendFunc::alpha_blend_.get());
            if (coin() == 0) s->addAttribute(add.get());
            if (coin() == 0) s->addAttribute(no_depth.get());
            if (coin() == 0) s->addAttribute(new NyxAlphaFunc(GL_GREATER, 0.5f));
            if (coin() == 0) s->setNewColor(NyxColor4f{0.25f * float(i % 4), 1, 1, 0.5f});
            int const units = coin() % 3;
            for (int u = 0; u < units; ++u) {
                NyxTextureUnit* unit = s->getTextureUnit(u + (coin() == 0));
                coin() ? unit->enable(GL_TEXTURE_2D) : unit->disable(GL_TEXTURE_2D);
                if (coin() == 0) unit->enable(GL_TEXTURE_GEN_S);
                if (coin() == 0) unit->disable(GL_TEXTURE_GEN_S);
                if (coin() == 0) unit->environment_ = coin() % 2 ? decal : combine;
                if (coin() == 0) unit->generator_ = sphere;
            }
            s->setActiveTextureUnit(coin() == 0 ? 1 : 0);
            states.push_back(s);
        }
    }
};

// What differs between the record after a pop and the record when it was
// pushed, one line each; empty when the pop went all the way back. A type
// set since the push is back at an instance with its class's defaults.
std::string popDifferences(NyxState const& now, NyxState const& pushed) {
    std::ostringstream out;
    if (now.getEnabled() != pushed.getEnabled()) out << "enabled capabilities\n";
    if (now.getActiveTextureUnit() != pushed.getActiveTextureUnit()) out << "active unit\n";
    for (auto const& [code, attribute] : now.getAttributes()) {
        NyxStateAttribute* const was = pushed.getAttribute(code);
        bool same = was == attribute.get();
        if (!was && attribute) {
            auto* blend = dynamic_cast<NyxBlendFunc*>(attribute.get());
            auto* mask = dynamic_cast<NyxDepthMask*>(attribute.get());
            same = blend ? blend->source_ == GL_ONE && blend->destination_ == GL_ZERO : !mask || mask->flag_;
        }
        if (!same) out << "attribute 0x" << std::hex << code << std::dec << "\n";
    }
    for (auto const& [code, attribute] : pushed.getAttributes())
        if (attribute && !now.getAttribute(code)) out << "attribute 0x" << std::hex << code << std::dec << " gone\n";
    auto const& units = now.getTextureUnits();
    auto const& was = pushed.getTextureUnits();
    if (units.size() != was.size()) out << "unit count\n";
    for (size_t i = 0; i < std::min(units.size(), was.size()); ++i)
        if (units[i].getEnabled() != was[i].getEnabled() || units[i].texture_ != was[i].texture_ ||
            units[i].environment_ != was[i].environment_ || units[i].generator_ != was[i].generator_)
            out << "unit " << i << "\n";
    return out.str();
}

// Applies and the context's own setters, nested pushes between them: each
// pop returns to the record pushed, whatever the levels above changed, and
// GL follows the record throughout.
TEST_F(NyxContextTest, RecordFollowsGLThroughAppliesAndPops) {
    NyxContext context;
    StatePool pool;
    KbxRef<NyxBlendFunc> add = new NyxBlendFunc(GL_SRC_ALPHA, GL_ONE);
    KbxRef<NyxDepthMask> no_depth = new NyxDepthMask(false);
    std::uint32_t const caps[] = {GL_BLEND, GL_CULL_FACE, GL_FOG};
    std::vector<NyxState> pushed;
    std::mt19937 gen(vttest::fuzzSeed(1902));
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(gen); };
    int const steps = vttest::fuzzRounds(1200);
    for (int step = 0; step < steps; ++step) {
        int const what = pick(12);
        if (what < 2 && context.stackDepth() < 8) {
            pushed.push_back(context.getRecord());
            context.pushState();
        } else if (what < 4 && context.stackDepth() > 0) {
            context.popState();
            ASSERT_EQ(popDifferences(context.getRecord(), pushed.back()), "") << "step " << step;
            pushed.pop_back();
        } else if (what == 4) {
            std::uint32_t const cap = caps[pick(3)];
            pick(2) ? context.enable(cap) : context.disable(cap);
        } else if (what == 5) {
            context.applyAttribute(pick(2) ? static_cast<NyxStateAttribute*>(add.get()) : no_depth.get());
        } else if (what == 6) {
            pick(2) ? context.enableTexture(GL_TEXTURE_2D, pick(3)) : context.disableTexture(GL_TEXTURE_2D, pick(3));
        } else if (what == 7 && pick(4) == 0) {
            context.disableTexturing();
        } else {
            context.apply(*pool.states[size_t(pick(int(pool.states.size())))]);
        }
        ASSERT_EQ(verify(context), "") << "step " << step;
    }
    while (context.stackDepth() > 0) {
        context.popState();
        EXPECT_EQ(popDifferences(context.getRecord(), pushed.back()), "");
        pushed.pop_back();
    }
    EXPECT_EQ(verify(context), "");
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(NyxContextTest, RedundantCallsAreNotMade) {
    NyxContext context;
    NyxState one;
    one.enable(GL_BLEND);
    one.disable(GL_DITHER);  // on by GL's default, never by the context
    one.addAttribute(NyxBlendFunc::alpha_blend_.get());
    one.getTextureUnit(0)->enable(GL_TEXTURE_2D);
    one.getTextureUnit(0)->environment_ = new NyxTextureEnv(GL_DECAL);
    {
        vttest::GLCallCounter calls;
        context.apply(one);
        // glEnable twice, glBlendFunc, glTexEnvi; no glDisable of dither.
        EXPECT_EQ(calls.calls(), 4u);
    }
    EXPECT_TRUE(glIsEnabled(GL_DITHER));
    {
        vttest::GLCallCounter calls;
        context.apply(one);
        EXPECT_EQ(calls.calls(), 0u);
    }
    // A second unit costs its selection and the way back, every time; a
    // generator is sent on every apply.
    one.getTextureUnit(1)->generator_ = new NyxTextureGen;
    one.getTextureUnit(1)->generator_->setMode(GL_SPHERE_MAP);
    context.apply(one);
    {
        vttest::GLCallCounter calls;
        context.apply(one);
        EXPECT_EQ(calls.calls(), 2u + 2u);
    }
    // An attribute changed in place is sent again when it says so.
    struct ChangedInPlace : NyxBlendFunc {
        bool isDirty() const override { return true; }
    };
    NyxState dirty;
    dirty.addAttribute(new ChangedInPlace);
    context.apply(dirty);
    {
        vttest::GLCallCounter calls;
        context.apply(dirty);
        EXPECT_EQ(calls.calls(), 1u);
    }
    EXPECT_EQ(verify(context), "");
}

TEST_F(NyxContextTest, PopsUndoWhatWasAppliedSince) {
    NyxContext context;
    NyxState unit0;
    unit0.enableTexture(GL_TEXTURE_2D, 0);
    context.apply(unit0);
    context.pushState();

    NyxState more;
    more.addAttribute(new NyxBlendFunc(GL_SRC_ALPHA, GL_ONE));
    more.enable(GL_BLEND);
    more.enableTexture(GL_TEXTURE_2D, 1);
    context.apply(more);
    context.popState();
    // The blend function is back at its class's default.
    auto* blend = static_cast<NyxBlendFunc*>(context.getRecord().getAttribute(NyxBlendFunc::Type()));
    ASSERT_NE(blend, nullptr);
    EXPECT_EQ(blend->source_, unsigned(GL_ONE));
    EXPECT_EQ(blend->destination_, unsigned(GL_ZERO));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    // Unit 1 is off in GL and gone from the record.
    EXPECT_EQ(context.getRecord().getTextureUnits().size(), 1u);
    glActiveTexture(GL_TEXTURE1);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    glActiveTexture(GL_TEXTURE0);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(verify(context), "");

    // The default colour is changed in place: the pop sees the same object
    // and leaves the later colour.
    context.setColor({1, 0, 0, 1});
    context.pushState();
    context.setColor({0, 1, 0, 1});
    {
        vttest::GLCallCounter calls;
        context.popState();
        EXPECT_EQ(calls.calls(), 0u);
    }
    GLfloat c[4];
    glGetFloatv(GL_CURRENT_COLOR, c);
    EXPECT_EQ(c[1], 1.0f);

    // Nothing pushed: refused, nothing changes.
    vttest::StderrCapture quiet;
    EXPECT_EQ(context.stackDepth(), 0u);
    vttest::GLCallCounter calls;
    context.popState();
    EXPECT_EQ(calls.calls(), 0u);
    EXPECT_EQ(verify(context), "");
}

TEST_F(NyxContextTest, UnitsApplyAndRestoreByDifference) {
    NyxContext context;
    NyxState one_unit;
    one_unit.getTextureUnit(0)->enable(GL_TEXTURE_2D);
    one_unit.getTextureUnit(0)->enable(GL_TEXTURE_GEN_S);
    context.apply(one_unit);

    // An empty unit on unit 3: the record grows, one selection, nothing else.
    NyxState record_copy = context.getRecord();
    NyxTextureUnit empty;
    {
        vttest::GLCallCounter calls;
        empty.apply(record_copy, 3);
        EXPECT_EQ(calls.calls(), 1u);
    }
    EXPECT_EQ(record_copy.getTextureUnits().size(), 4u);
    glActiveTexture(GL_TEXTURE0);

    // Restoring a unit with only the 2-D target switches generation off and
    // forgets the environment without a call.
    NyxTextureUnit texture_only;
    texture_only.enable(GL_TEXTURE_2D);
    NyxState r = context.getRecord();
    r.getTextureUnit(0)->environment_ = new NyxTextureEnv(GL_MODULATE);
    {
        vttest::GLCallCounter calls;
        texture_only.restore(r, 0);
        EXPECT_EQ(calls.calls(), 1u);
    }
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(r.getTextureUnit(0)->environment_);

    // A mode the record never saw on is not disabled.
    NyxTextureUnit off;
    off.disable(GL_TEXTURE_CUBE_MAP);
    vttest::GLCallCounter calls;
    off.apply(r, 0);
    EXPECT_EQ(calls.calls(), 0u);

    // disableTexturing switches every recorded unit off, modulate again.
    NyxState two;
    two.enableTexture(GL_TEXTURE_2D, 1);
    two.getTextureUnit(1)->environment_ = new NyxTextureEnv(GL_DECAL);
    context.apply(two);
    context.disableTexturing();
    EXPECT_TRUE(context.getRecord().getTextureUnits().empty());
    GLint mode = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    EXPECT_EQ(mode, GL_MODULATE);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
}

// Client arrays are compared with the bound ones by their data, so only
// real changes reach GL; null switches a kind off every time.
TEST_F(NyxContextTest, ClientArraysBindByTheirData) {
    NyxContext context;
    KbxRef<NyxVertexArray3f> v = new NyxVertexArray3f(4);
    KbxRef<NyxColorArray4ub> c = new NyxColorArray4ub(3);
    KbxRef<NyxNormalArray3f> n = new NyxNormalArray3f(4);
    struct Step {
        char const* what;
        std::function<void()> call;
        std::uint64_t calls;
    };
    KbxRef<NyxVertexArray3f> empty1 = new NyxVertexArray3f, empty2 = new NyxVertexArray3f;
    Step const steps[] = {
        {"vertices", [&] { context.applyVertexArray(v); }, 2},  // on, pointer
        {"vertices again", [&] { context.applyVertexArray(v); }, 0},
        {"copy of the same data", [&] { context.applyVertexArray(v.get()); }, 0},
        {"colours", [&] { context.applyColorArray(c); }, 2},
        {"normals", [&] { context.applyNormalArray(n); }, 2},
        {"normals off", [&] { context.applyNormalArray(nullptr); }, 1},
        {"normals off again", [&] { context.applyNormalArray(nullptr); }, 1},
        {"empty vertices", [&] { context.applyVertexArray(empty1); }, 1},  // pointer
        {"other empty vertices", [&] { context.applyVertexArray(empty2); }, 0},  // same null data
        {"vertices back", [&] { context.applyVertexArray(v); }, 1},
    };
    for (Step const& step : steps) {
        vttest::GLCallCounter calls;
        step.call();
        EXPECT_EQ(calls.calls(), step.calls) << step.what;
        EXPECT_EQ(verify(context), "") << step.what;
    }
    EXPECT_EQ(context.vertexArray(), v.get());
    EXPECT_EQ(context.normalArray(), nullptr);
    EXPECT_EQ(context.drawableCount(), 3);  // the colours are one short
    context.applyVertexArray(nullptr);
    EXPECT_EQ(context.drawableCount(), 0);
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(NyxContextTest, TexCoordListsChangeByDifference) {
    NyxContext context;
    ASSERT_EQ(context.texCoordArrays().size(), 1u);
    using List = std::vector<KbxRef<NyxTexCoordArray>>;
    KbxRef<NyxTexCoordArray> t0 = new NyxTexCoordArray2f(4), t1 = new NyxTexCoordArray2f(4),
                             t2 = new NyxTexCoordArray2f(4);
    struct Step {
        char const* what;
        List list;
        std::uint64_t calls;
    };
    Step const steps[] = {
        {"three units", {t0, t1, t2}, 3 * 3},  // select, pointer, on
        {"the same again", {t0, t1, t2}, 0},
        {"shorter", {t0}, 2 * 2},  // units 1 and 2 selected and off
        {"gap", {t0, nullptr, t2}, 2 + 3},  // unit 1 off again, unit 2 on
        // Unit 0 selected and pointed; a null is switched off every time.
        {"other data on unit 0", {t1, nullptr, t2}, 2 + 2},
        {"empty", {}, 3 * 2},
    };
    for (Step const& step : steps) {
        vttest::GLCallCounter calls;
        context.applyTexCoordArrays(step.list);
        EXPECT_EQ(calls.calls(), step.calls) << step.what;
        EXPECT_EQ(context.texCoordArrays().size(), step.list.size()) << step.what;
        EXPECT_EQ(verify(context), "") << step.what;
    }

    // Off on the last position shortens the list; earlier leaves a null.
    context.applyTexCoordArrays({t0, t1, t2});
    context.disableTexCoordArray(1);
    EXPECT_EQ(context.texCoordArrays(), (List{t0, nullptr, t2}));
    context.disableTexCoordArray(2);
    EXPECT_EQ(context.texCoordArrays(), (List{t0, nullptr}));
    {
        vttest::GLCallCounter calls;
        context.disableTexCoordArray(5);
        context.disableTexCoordArray(-1);
        EXPECT_EQ(calls.calls(), 0u);
    }
    EXPECT_EQ(context.texCoordArrays(), (List{t0, nullptr}));
    EXPECT_EQ(verify(context), "");

    // Texturing off takes the coordinate arrays with it.
    context.applyTexCoordArrays({t0, t1});
    context.disableTexturing();
    EXPECT_EQ(context.texCoordArrays(), List(1));
    EXPECT_EQ(verify(context), "");
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(NyxContextTest, VertexStatePopsBackToWhatWasPushed) {
    NyxContext context;
    KbxRef<NyxVertexArray3f> v = new NyxVertexArray3f(4), w = new NyxVertexArray3f(4);
    KbxRef<NyxNormalArray3f> n = new NyxNormalArray3f(4);
    KbxRef<NyxColorArray4ub> c = new NyxColorArray4ub(4);
    KbxRef<NyxTexCoordArray> t = new NyxTexCoordArray2f(4);
    context.applyVertexArray(v);
    context.applyTexCoordArrays({nullptr, t});
    context.pushVertexState();
    context.applyVertexArray(w);
    context.applyNormalArray(n);
    context.applyColorArray(c);
    context.applyTexCoordArrays({t});
    ASSERT_EQ(verify(context), "");
    context.popVertexState();
    EXPECT_EQ(context.vertexArray(), v.get());
    EXPECT_EQ(context.normalArray(), nullptr);
    EXPECT_EQ(context.colorArray(), nullptr);
    EXPECT_EQ(context.texCoordArrays(), (std::vector<KbxRef<NyxTexCoordArray>>{nullptr, t}));
    EXPECT_EQ(context.vertexStackDepth(), 0u);
    EXPECT_EQ(verify(context), "");

    // Nothing pushed: nothing happens.
    vttest::GLCallCounter calls;
    context.popVertexState();
    EXPECT_EQ(calls.calls(), 0u);
    EXPECT_EQ(context.vertexArray(), v.get());
    EXPECT_EQ(glErrors(), 0u);
}

TEST(NyxContext, FirstContextIsCurrent) {
    ASSERT_EQ(NyxContext::getCurrent(), nullptr);
    {
        NyxContext first;
        EXPECT_EQ(NyxContext::getCurrent(), &first);
        NyxContext second;
        EXPECT_EQ(NyxContext::getCurrent(), &first);
        EXPECT_EQ(second.makeCurrent(), &second);
        EXPECT_EQ(NyxContext::getCurrent(), &second);
    }
    EXPECT_EQ(NyxContext::getCurrent(), nullptr);
}

}  // namespace
