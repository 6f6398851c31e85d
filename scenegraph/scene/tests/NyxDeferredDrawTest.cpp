// The deferred walk against the immediate one on llvmpipe: every draw sees
// the GL state it sees when drawn at once (read with glGet* at the draw),
// the context's record agrees with GL at every draw, opaque draws come
// grouped by state, and what may not move keeps its place.

#include <GL/gl.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "DrawTestNodes.h"
#include "GLCallCount.h"
#include "GLTestSupport.h"
#include "NyxAlphaFunc.h"
#include "NyxBlendFunc.h"
#include "NyxColorArray.h"
#include "NyxContext.h"
#include "NyxDepthMask.h"
#include "NyxGroup.h"
#include "NyxIndexArray.h"
#include "NyxIndexRender.h"
#include "NyxLightSource.h"
#include "NyxMaterialAttribute.h"
#include "NyxNormalArray.h"
#include "NyxRenderVisitor.h"
#include "NyxScene.h"
#include "NyxTexCoordArray.h"
#include "NyxTexture2D.h"
#include "NyxTextureEnv.h"
#include "NyxVertexArray.h"
#include "NyxVertexArrayGroup.h"

namespace {

// What a draw can see of GL, read back without changing it.
std::vector<double> readGLState() {
    std::vector<double> s;
    for (GLenum cap : {GL_DEPTH_TEST, GL_CULL_FACE, GL_LIGHTING, GL_FOG, GL_ALPHA_TEST, GL_BLEND, GL_NORMALIZE,
                       GL_COLOR_MATERIAL, GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY})
        s.push_back(glIsEnabled(cap));
    GLint active = 0, client = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &client);
    s.push_back(active);
    for (GLenum unit : {GL_TEXTURE0, GL_TEXTURE1}) {
        glActiveTexture(unit);
        glClientActiveTexture(unit);
        // The texture bound on a unit that is off is left from whichever
        // state bound it last, and draws nothing.
        GLint bound = 0, mode = 0;
        if (glIsEnabled(GL_TEXTURE_2D)) glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
        // A pointer counts only while its array is on.
        void* uv = nullptr;
        bool const uv_on = glIsEnabled(GL_TEXTURE_COORD_ARRAY);
        if (uv_on) glGetPointerv(GL_TEXTURE_COORD_ARRAY_POINTER, &uv);
        s.insert(s.end(), {double(glIsEnabled(GL_TEXTURE_2D)), double(bound), double(mode), double(uv_on),
                           double(reinterpret_cast<std::uintptr_t>(uv))});
    }
    glActiveTexture(GLenum(active));
    glClientActiveTexture(GLenum(client));
    GLint ints[4];
    for (GLenum e : {GL_BLEND_SRC, GL_BLEND_DST, GL_ALPHA_TEST_FUNC, GL_DEPTH_WRITEMASK}) {
        glGetIntegerv(e, ints);
        s.push_back(ints[0]);
    }
    GLfloat f[16];
    glGetFloatv(GL_ALPHA_TEST_REF, f);
    s.push_back(f[0]);
    glGetFloatv(GL_CURRENT_COLOR, f);
    s.insert(s.end(), f, f + 4);
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, f);
    s.insert(s.end(), f, f + 4);
    glGetFloatv(GL_MODELVIEW_MATRIX, f);
    s.insert(s.end(), f, f + 16);
    for (auto [array, e] : {std::pair{GL_VERTEX_ARRAY, GL_VERTEX_ARRAY_POINTER},
                            std::pair{GL_NORMAL_ARRAY, GL_NORMAL_ARRAY_POINTER},
                            std::pair{GL_COLOR_ARRAY, GL_COLOR_ARRAY_POINTER}}) {
        void* p = nullptr;
        if (glIsEnabled(array)) glGetPointerv(e, &p);
        s.push_back(double(reinterpret_cast<std::uintptr_t>(p)));
    }
    return s;
}

// Where two read-backs differ, as "entry: a vs b"; empty when they agree.
std::string differences(std::vector<double> const& a, std::vector<double> const& b) {
    if (a.size() != b.size()) return "sizes differ";
    std::string out;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) out += std::to_string(i) + ": " + std::to_string(a[i]) + " vs " + std::to_string(b[i]) + "; ";
    return out;
}

// The context's idea of the state against GL; empty when they agree.
std::string recordDisagrees(NyxContext const& context) {
    NyxState const& record = context.getRecord();
    for (std::uint32_t cap : record.getEnabled())
        if (!glIsEnabled(cap)) return "capability recorded on is off: " + std::to_string(cap);
    for (std::uint32_t cap : record.getDisabled())
        if (glIsEnabled(cap)) return "capability recorded off is on: " + std::to_string(cap);
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    if (active != GLint(GL_TEXTURE0) + record.getActiveTextureUnit()) return "active texture unit";
    auto const& units = record.getTextureUnits();
    std::string wrong;
    for (size_t i = 0; i < units.size() && wrong.empty(); ++i) {
        glActiveTexture(GLenum(GL_TEXTURE0 + i));
        for (std::uint32_t target : units[i].getEnabled())
            if (!glIsEnabled(target)) wrong = "texture target recorded on is off";
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        if (units[i].texture_ && units[i].texture_->target_ == GL_TEXTURE_2D &&
            GLuint(bound) != units[i].texture_->gl_name_)
            wrong = "bound texture of unit " + std::to_string(i);
    }
    glActiveTexture(GLenum(active));
    if (!wrong.empty()) return wrong;
    void* p = nullptr;
    glGetPointerv(GL_VERTEX_ARRAY_POINTER, &p);
    if (context.vertexArray() && context.vertexArray()->getPtr() != p) return "vertex array";
    return {};
}

// A quad drawn from its group's arrays that notes what GL looked like.
class Probe : public NyxIndexRender {
public:
    Probe(NyxScene* scene, int id, std::map<int, std::vector<double>>* seen, std::vector<int>* order)
        : NyxIndexRender(scene), id_(id), seen_(seen), order_(order) {
        KbxRef<NyxIndexArray16> triangles = new NyxIndexArray16(GL_TRIANGLES);
        for (int i : {0, 1, 2, 0, 2, 3}) triangles->addIndex(i);
        addIndexArray(triangles.get());
    }
    bool isSortable() const override { return true; }
    void redraw(NyxCamera const& camera, AmxTransform3f const& modelview) override {
        (*seen_)[id_] = readGLState();
        order_->push_back(id_);
        if (check_record_ && NyxContext::getCurrent()) {
            std::string const why = recordDisagrees(*NyxContext::getCurrent());
            EXPECT_TRUE(why.empty()) << "probe " << id_ << ": " << why;
        }
        NyxIndexRender::redraw(camera, modelview);
    }

    int id_;
    std::map<int, std::vector<double>>* seen_;
    std::vector<int>* order_;
    static inline bool check_record_ = false;
};

// A node that may not move: draws immediately and notes its turn. Its
// colour goes to GL behind the record's back, so it puts GL's back.
class Marker : public drawtest::Square {
public:
    Marker(NyxScene* scene, int id, std::vector<int>* order)
        : Square(scene, NyxColor4f(1, 1, 0, 1), 0.2f), id_(id), order_(order) {}
    void redraw(NyxCamera const& camera, AmxTransform3f const& modelview) override {
        order_->push_back(id_);
        glPushAttrib(GL_CURRENT_BIT);
        Square::redraw(camera, modelview);
        glPopAttrib();
    }
    int id_;
    std::vector<int>* order_;
};

class NyxDeferredDrawTest : public vttest::GLContextTest {
protected:
    void SetUp() override {
        vttest::GLContextTest::SetUp();
        scene_.context_.makeCurrent();
        for (int i = 0; i < 4; ++i) {
            std::vector<unsigned char> texels(4 * 4 * 4, static_cast<unsigned char>(50 + 60 * i));
            KbxRef<NyxTexture2D> t = new NyxTexture2D(&scene_.texture_manager_);
            t->setImage(NyxImage(texels, 4, 4, NyxImage::RGBA_32), 0);
            textures_.push_back(t);
        }
        KbxRef<NyxState> root = new NyxState;
        root->enable(GL_DEPTH_TEST);
        // Draws are reordered only where a state names the current colour.
        root->setNewColor(NyxColor4f(1, 1, 1, 1));
        scene_.root_->state_ = root;
    }

    // A state of a few random parts.
    KbxRef<NyxState> randomState(std::mt19937& gen) {
        auto chance = [&](int percent) { return std::uniform_int_distribution<int>(0, 99)(gen) < percent; };
        auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(gen); };
        KbxRef<NyxState> s = new NyxState;
        for (GLenum cap : {GL_CULL_FACE, GL_LIGHTING, GL_FOG, GL_ALPHA_TEST, GL_NORMALIZE}) {
            if (chance(15)) s->enable(cap);
            else if (chance(10)) s->disable(cap);
        }
        if (chance(5)) s->disable(GL_DEPTH_TEST);
        if (chance(5)) s->addAttribute(new NyxDepthMask(false));
        if (chance(30)) s->setNewColor(NyxColor4f(float(pick(4)) / 3, 0.5f, 1, 1));
        if (chance(20)) s->setNewDiffuse(GL_FRONT_AND_BACK, NyxColor4f(0.3f, float(pick(4)) / 3, 0.2f, 1));
        if (chance(15)) s->addAttribute(new NyxAlphaFunc(GL_GREATER, float(pick(4)) / 4));
        if (chance(10)) s->addAttribute(NyxBlendFunc::alpha_blend_.get());
        for (int unit = 0; unit < 2; ++unit) {
            if (chance(unit == 0 ? 60 : 20)) {
                s->enableTexture(GL_TEXTURE_2D, unit);
                s->setTexture(textures_[size_t(pick(int(textures_.size())))].get(), unit);
                if (chance(30))
                    s->getTextureUnit(unit)->environment_ = new NyxTextureEnv(chance(50) ? GL_REPLACE : GL_DECAL);
            } else if (chance(15)) {
                s->disableTexture(GL_TEXTURE_2D, unit);
            }
        }
        if (chance(10)) s->setActiveTextureUnit(pick(2));
        return s;
    }

    // A new state with one of the textures on unit 0.
    KbxRef<NyxState> textureState(size_t texture) {
        KbxRef<NyxState> s = new NyxState;
        s->enableTexture(GL_TEXTURE_2D, 0);
        s->setTexture(textures_[texture].get(), 0);
        return s;
    }

    // Four vertices somewhere in view, with texture coordinates, sometimes
    // normals and colours.
    KbxRef<NyxVertexArrayGroup> randomArrays(std::mt19937& gen) {
        std::uniform_real_distribution<float> xy(-3, 3), z(-20, -5);
        KbxRef<NyxVertexArrayGroup> group = new NyxVertexArrayGroup(&scene_);
        KbxRef<NyxVertexArray3f> v = new NyxVertexArray3f;
        KbxRef<NyxTexCoordArray2f> uv = new NyxTexCoordArray2f;
        float const x = xy(gen), y = xy(gen), d = z(gen), s = 1.5f;
        float const corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (auto const& c : corners) {
            v->addPoint3d(AmxPoint3d(x + s * c[0], y + s * c[1], d));
            uv->addPoint3d(AmxPoint3d(c[0], c[1], 0));
        }
        group->vertex_array_ = v;
        group->texcoord_arrays_.assign(1, uv.get());
        if (gen() % 3 == 0) {
            KbxRef<NyxNormalArray3f> n = new NyxNormalArray3f;
            for (int i = 0; i < 4; ++i) n->addVector3d(AmxVector3d(0, 0, 1));
            group->normal_array_ = n;
        }
        if (gen() % 4 == 0) {
            KbxRef<NyxColorArray4ub> c = new NyxColorArray4ub;
            for (int i = 0; i < 4; ++i) c->addColor4f(NyxColor4f(1, 0.5f, float(i) / 3, 1));
            group->color_array_ = c;
        }
        return group;
    }

    // Groups, transforms and array groups three levels deep over probes,
    // with a marker here and there; states pushed or kept.
    void grow(NyxGroup& parent, int level, std::mt19937& gen) {
        int const children = 3 + int(gen() % 3);
        for (int i = 0; i < children; ++i) {
            int const kind = level >= 3 ? 3 : int(gen() % 4);
            KbxRef<NyxGroup> child;
            if (kind == 0) {
                child = new NyxGroup(&scene_);
            } else if (kind == 1) {
                child = drawtest::at(&scene_, float(gen() % 3) - 1, float(gen() % 3) - 1, -float(gen() % 3));
            } else if (kind == 2 && gen() % 4 == 0) {
                KbxRef<Marker> m = new Marker(&scene_, 100000 + next_id_++, &order_);
                parent.addChild(drawtest::at(&scene_, 0, 0, -6, m.get()).get());
                continue;
            }
            if (kind >= 2) {
                KbxRef<NyxVertexArrayGroup> arrays = randomArrays(gen);
                KbxRef<Probe> probe = new Probe(&scene_, next_id_++, &seen_, &order_);
                if (gen() % 2) probe->state_ = randomState(gen);
                if (probe->state_ && probe->state_->isEnabled(GL_BLEND)) probe->render_last_ = true;
                if (gen() % 8 == 0) probe->push_state_ = false;
                arrays->addChild(probe.get());
                parent.addChild(arrays.get());
                continue;
            }
            if (gen() % 2) child->state_ = randomState(gen);
            if (gen() % 6 == 0) child->push_state_ = false;
            grow(*child, level + 1, gen);
            parent.addChild(child.get());
        }
    }

    // One frame; deferred or drawn as met.
    void frame(bool deferred) {
        seen_.clear();
        order_.clear();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        ++scene_.frame_;
        camera_->apply();
        scene_.context_.makeCurrent();
        {
            NyxRenderVisitor visitor(camera_.get());
            visitor.deferred_ = deferred;
            scene_.root_->accept(visitor);
            visitor.processRenderBins();
        }
        after_ = readGLState();
    }

    std::vector<unsigned char> picture() {
        std::vector<unsigned char> rgba(size_t(width) * height * 4);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }

    NyxScene scene_;
    KbxRef<NyxCamera> camera_ = drawtest::camera(width);
    std::vector<KbxRef<NyxTexture2D>> textures_;
    std::map<int, std::vector<double>> seen_;
    std::vector<int> order_;
    std::vector<double> after_;
    int next_id_ = 0;
};

TEST_F(NyxDeferredDrawTest, EveryDrawSeesTheStateOfTheImmediateWalk) {
    size_t compared = 0;
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        while (!scene_.root_->getChildren().empty())
            scene_.root_->deleteChild(scene_.root_->getChildren().front().get());
        std::mt19937 gen(seed);
        // The root's state is pushed, so each frame ends where it began.
        scene_.root_->push_state_ = true;
        grow(*scene_.root_, 1, gen);

        frame(false);  // textures uploaded, spheres computed
        frame(false);
        auto const immediate = seen_;
        auto const immediate_after = after_;
        auto const immediate_picture = picture();
        compared += immediate.size();

        Probe::check_record_ = true;
        frame(true);
        Probe::check_record_ = false;
        EXPECT_EQ(seen_.size(), immediate.size());
        for (auto const& [id, state] : immediate) {
            auto const it = seen_.find(id);
            ASSERT_NE(it, seen_.end()) << "probe " << id << " not drawn";
            EXPECT_EQ(differences(it->second, state), "") << "probe " << id;
        }
        EXPECT_EQ(differences(after_, immediate_after), "") << "GL after the frame";
        EXPECT_TRUE(picture() == immediate_picture);
        // And so again from the state the deferred frame left.
        frame(true);
        for (auto const& [id, state] : immediate)
            EXPECT_EQ(differences(seen_[id], state), "") << "second frame, probe " << id;
    }
    EXPECT_GT(compared, 200u);
}

TEST_F(NyxDeferredDrawTest, OpaqueDrawsComeGroupedByTexture) {
    std::vector<KbxRef<NyxState>> states;
    for (size_t t = 0; t < textures_.size(); ++t) states.push_back(textureState(t));
    std::mt19937 gen(7);
    for (int i = 0; i < 60; ++i) {
        KbxRef<NyxVertexArrayGroup> arrays = randomArrays(gen);
        KbxRef<Probe> probe = new Probe(&scene_, i, &seen_, &order_);
        probe->state_ = states[size_t(i) % states.size()];
        arrays->addChild(probe.get());
        scene_.root_->addChild(arrays.get());
    }
    // Which texture each draw had bound, in drawing order.
    auto changes = [this] {
        int n = 0;
        double last = -1;
        for (int id : order_) {
            double const bound = seen_[id][13];  // unit 0's binding
            if (bound != last) ++n;
            last = bound;
        }
        return n;
    };
    frame(false);
    EXPECT_EQ(changes(), 60);
    frame(true);
    EXPECT_EQ(order_.size(), 60u);
    EXPECT_EQ(changes(), int(textures_.size()));
    // Within one state, the order they were met in.
    for (size_t i = 1; i < order_.size(); ++i)
        if (order_[i] % 4 == order_[i - 1] % 4) {
            EXPECT_LT(order_[i - 1], order_[i]);
        }
}

TEST_F(NyxDeferredDrawTest, WhatMayNotMoveKeepsItsPlace) {
    // Probes with a texture each, a marker between them, one probe without
    // the depth test (drawn over what came before it), one that writes no
    // depth and one blended: none of the last four may change places with
    // the probes around them, except that the blended one comes last.
    std::mt19937 gen(3);
    auto textured = [&](int id, int texture) {
        KbxRef<NyxVertexArrayGroup> arrays = randomArrays(gen);
        KbxRef<Probe> probe = new Probe(&scene_, id, &seen_, &order_);
        probe->state_ = textureState(size_t(texture));
        arrays->addChild(probe.get());
        scene_.root_->addChild(arrays.get());
        return probe;
    };
    textured(0, 1);
    textured(1, 0);
    scene_.root_->addChild(drawtest::at(&scene_, 0, 0, -6, new Marker(&scene_, 2, &order_)).get());
    textured(3, 1);
    textured(4, 0);
    textured(5, 1)->state_->disable(GL_DEPTH_TEST);
    textured(6, 0);
    textured(7, 1)->state_->addAttribute(new NyxDepthMask(false));
    KbxRef<Probe> glass = textured(8, 0);
    glass->state_->enable(GL_BLEND);
    glass->render_last_ = true;
    textured(9, 1);

    frame(true);
    ASSERT_EQ(order_.size(), 10u);
    // The two before the marker in either order, as the two after it.
    EXPECT_EQ(std::min(order_[0], order_[1]), 0);
    EXPECT_EQ(std::max(order_[0], order_[1]), 1);
    EXPECT_EQ(order_[2], 2);
    EXPECT_EQ(std::min(order_[3], order_[4]), 3);
    EXPECT_EQ(std::max(order_[3], order_[4]), 4);
    std::vector<int> const rest(order_.begin() + 5, order_.end());
    EXPECT_EQ(rest, (std::vector<int>{5, 6, 7, 9, 8}));
}

TEST_F(NyxDeferredDrawTest, SmallPartsOfOneStateAreDrawnTogetherAsTheyWouldBeApart) {
    // Plain index renders, overlapping at many depths, four textures, some
    // with normals and some with colours (those are drawn alone).
    std::vector<KbxRef<NyxState>> states;
    for (size_t t = 0; t < textures_.size(); ++t) states.push_back(textureState(t));
    std::mt19937 gen(11);
    int const parts = 300;
    for (int i = 0; i < parts; ++i) {
        KbxRef<NyxVertexArrayGroup> arrays = randomArrays(gen);
        KbxRef<NyxIndexRender> part = new NyxIndexRender(&scene_);
        KbxRef<NyxIndexArray16> triangles = new NyxIndexArray16(GL_TRIANGLES);
        for (int k : {0, 1, 2, 0, 2, 3}) triangles->addIndex(k);
        part->addIndexArray(triangles.get());
        part->state_ = states[size_t(gen() % states.size())];
        arrays->addChild(part.get());
        scene_.root_->addChild(arrays.get());
    }
    frame(false);
    vttest::GLCallCounter immediate;
    frame(false);
    auto const immediate_calls = immediate.calls();
    auto const expected = picture();
    vttest::GLCallCounter deferred;
    frame(true);
    EXPECT_LT(deferred.calls() * 3, immediate_calls);
    EXPECT_TRUE(picture() == expected);
    EXPECT_EQ(glErrors(), 0u);
    frame(true);
    EXPECT_TRUE(picture() == expected);
}

// A run of small parts is copied once and drawn from its copy while its
// arrays keep their stamps; each kind of change to a part's arrays, or to
// which parts make up a run, shows in the next frame as in an immediate one,
// and only the runs it touches are copied again.
TEST_F(NyxDeferredDrawTest, KeptBatchesFollowEveryChangeOfTheirParts) {
    std::vector<KbxRef<NyxState>> states;
    for (size_t t = 0; t < textures_.size(); ++t) states.push_back(textureState(t));
    std::mt19937 gen(12);
    std::vector<KbxRef<NyxVertexArrayGroup>> groups;
    std::vector<KbxRef<NyxIndexRender>> parts;
    for (int i = 0; i < 200; ++i) {
        KbxRef<NyxVertexArrayGroup> arrays = randomArrays(gen);
        // Coloured parts are drawn alone; a run holds parts all with
        // normals or all without.
        arrays->color_array_ = nullptr;
        if (!arrays->normal_array_) {
            KbxRef<NyxNormalArray3f> n = new NyxNormalArray3f;
            for (int k = 0; k < 4; ++k) n->addVector3d(AmxVector3d(0, 0, 1));
            arrays->normal_array_ = n;
        }
        KbxRef<NyxIndexRender> part = new NyxIndexRender(&scene_);
        KbxRef<NyxIndexArray16> triangles = new NyxIndexArray16(GL_TRIANGLES);
        for (int k : {0, 1, 2, 0, 2, 3}) triangles->addIndex(k);
        part->addIndexArray(triangles.get());
        part->state_ = states[size_t(i) % states.size()];
        arrays->addChild(part.get());
        scene_.root_->addChild(arrays.get());
        groups.push_back(arrays);
        parts.push_back(part);
    }
    auto copied = [&] {
        std::uint64_t const before = NyxRenderVisitor::batch_vertices_copied_;
        frame(true);
        return NyxRenderVisitor::batch_vertices_copied_ - before;
    };
    auto immediate = [&] {
        frame(false);
        return picture();
    };
    EXPECT_GT(copied(), 0u);
    EXPECT_EQ(copied(), 0u) << "nothing changed: drawn from the copies";
    EXPECT_TRUE(picture() == immediate());
    auto vertices = [&](int i) { return static_cast<NyxVertexArray3f*>(groups[size_t(i)]->vertex_array_.get()); };
    // Four runs of 50 parts, of four vertices each.
    struct Change {
        char const* what;
        std::function<void()> apply;
        std::uint64_t runs = 1;
    };
    Change const changes[] = {
        {"a vertex moved", [&] { vertices(7)->setPoint(2, 4, 4, -6); }},
        {"an index changed", [&] { parts[20]->getIndexArrays()[0]->setIndex(5, 1); }},
        {"a triangle added", [&] { for (int k : {0, 1, 3}) parts[33]->getIndexArrays()[0]->addIndex(k); }},
        {"coordinates replaced",
         [&] {
             KbxRef<NyxTexCoordArray2f> uv = new NyxTexCoordArray2f;
             for (double c : {0.5, 0.0, 1.0, 0.5}) uv->addPoint3d(AmxPoint3d(c, 1 - c, 0));
             groups[41]->texcoord_arrays_.assign(1, uv.get());
         }},
        {"vertices replaced by a copy moved",
         [&] {
             KbxRef<NyxVertexArray3f> v = new NyxVertexArray3f(*vertices(52));
             v->transform([] {
                 AmxTransform3f m;
                 m.setTranslate(0.5f, -0.5f, 0);
                 return m;
             }());
             groups[52]->vertex_array_ = v;
         }},
        {"a part gone", [&] { scene_.root_->deleteChild(groups[60].get()); }},
        {"a part in another run", [&] { parts[77]->state_ = states[(77 + 1) % states.size()]; }, 2},
    };
    for (Change const& c : changes) {
        SCOPED_TRACE(c.what);
        c.apply();
        std::uint64_t const n = copied();
        EXPECT_GT(n, 0u);
        EXPECT_LE(n, c.runs * (50 + 1) * 4) << "only the runs it touched";
        EXPECT_TRUE(picture() == immediate());
        EXPECT_EQ(copied(), 0u);
    }
    EXPECT_EQ(glErrors(), 0u);
    NyxRenderVisitor::cache_batches_ = false;
    EXPECT_GT(copied(), 0u);
    EXPECT_GT(copied(), 0u) << "without keeping, every frame copies";
    EXPECT_TRUE(picture() == immediate());
    NyxRenderVisitor::cache_batches_ = true;
}

}  // namespace

namespace {

// Says when it goes.
class WatchedVertices : public NyxVertexArray3f {
public:
    explicit WatchedVertices(bool* gone) : gone_(gone) {}
    ~WatchedVertices() override { *gone_ = true; }
    bool* gone_;
};

// The context may hold the only reference to arrays bound before the walk
// (a node drawn last frame and gone from the scene since): they live
// through the walk, though the walk binds others before it catches up at
// a light, and are bound again at its end.
TEST_F(NyxDeferredDrawTest, ArraysBoundBeforeTheWalkOutliveIt) {
    bool gone = false;
    {
        KbxRef<WatchedVertices> left = new WatchedVertices(&gone);
        for (int i = 0; i < 4; ++i) left->addPoint3d(AmxPoint3d(i, 0, -5));
        scene_.context_.makeCurrent();
        scene_.context_.applyVertexArray(left);
    }
    ASSERT_FALSE(gone);
    std::mt19937 gen(3);
    KbxRef<NyxVertexArrayGroup> arrays = randomArrays(gen);
    arrays->addChild(new Probe(&scene_, 1, &seen_, &order_));
    scene_.root_->addChild(arrays.get());
    scene_.root_->addChild(new NyxLightSource(&scene_));
    frame(true);
    EXPECT_FALSE(gone);
    ASSERT_NE(scene_.context_.vertexArray(), nullptr);
    EXPECT_EQ(scene_.context_.vertexArray()->getSize(), 4);
    scene_.context_.applyVertexArray(nullptr);
    EXPECT_TRUE(gone);
}

}  // namespace

// The cockpit's outline marked before the world: a subtree's opaque parts
// set the depth buffer to its nearest value where they will cover the
// window, so that what is drawn in between fails its depth test there.
class NyxOccluderTest : public NyxDeferredDrawTest {
protected:
    void SetUp() override {
        NyxDeferredDrawTest::SetUp();
        scene_.root_->push_state_ = true;
        world_ = new NyxGroup(&scene_);
        cockpit_ = new NyxGroup(&scene_);
        scene_.root_->addChild(world_.get());
        scene_.root_->addChild(cockpit_.get());
    }

    // A square of side s at (x, y, z) looking at the camera.
    KbxRef<NyxVertexArrayGroup> square(float x, float y, float z, float s, NyxNode* child) {
        KbxRef<NyxVertexArrayGroup> group = new NyxVertexArrayGroup(&scene_);
        KbxRef<NyxVertexArray3f> v = new NyxVertexArray3f;
        float const corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (auto const& c : corners) v->addPoint3d(AmxPoint3d(x + s * c[0], y + s * c[1], z));
        group->vertex_array_ = v;
        group->addChild(child);
        return group;
    }

    // The world drawn, then the cockpit over it on a cleared depth buffer,
    // as the flight draws a frame from the cockpit; with the cockpit's
    // outline marked first, or not.
    std::vector<unsigned char> cockpitFrame(bool occluders) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        ++scene_.frame_;
        camera_->apply();
        scene_.context_.makeCurrent();
        if (occluders) {
            show(cockpit_);
            marked_ = 0;
            before_ = readGLState();
            scene_.drawOccluders(camera_.get(), scene_.root_.get());
            between_ = readGLState();
            record_ = recordDisagrees(scene_.context_);
            std::vector<float> depth(size_t(width) * height);
            glReadPixels(0, 0, width, height, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
            for (float d : depth) marked_ += d == 0.0f;
        }
        show(world_);
        scene_.redraw(camera_.get(), scene_.root_.get());
        glClear(GL_DEPTH_BUFFER_BIT);
        show(cockpit_);
        scene_.redraw(camera_.get(), scene_.root_.get());
        return picture();
    }

    void show(KbxRef<NyxGroup> const& group) {
        world_->hidden_ = group != world_;
        cockpit_->hidden_ = group != cockpit_;
    }

    float depthAt(int x, int y) {
        float d = -1;
        glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &d);
        return d;
    }

    KbxRef<NyxGroup> world_, cockpit_;
    std::vector<double> before_, between_;
    std::string record_;
    size_t marked_ = 0;
};

TEST_F(NyxOccluderTest, TheWorldShowsWhereTheCockpitLetsItAndNothingElseChanges) {
    size_t marked = 0;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        for (auto* g : {world_.get(), cockpit_.get()})
            while (!g->getChildren().empty()) g->deleteChild(g->getChildren().front().get());
        std::mt19937 gen(seed);
        grow(*world_, 1, gen);
        grow(*cockpit_, 1, gen);
        // Some cockpit parts blended: drawn last, or in the walk writing
        // depth in front of what follows.
        std::vector<Probe*> probes;
        std::function<void(NyxNode&)> collect = [&](NyxNode& n) {
            if (auto* p = dynamic_cast<Probe*>(&n)) probes.push_back(p);
            if (auto* g = dynamic_cast<NyxGroup*>(&n))
                for (auto const& c : g->getChildren()) collect(*c);
        };
        collect(*cockpit_);
        for (Probe* p : probes) {
            if (gen() % 5 != 0) continue;
            if (!p->state_) p->state_ = new NyxState;
            p->state_->enable(GL_BLEND);
            p->state_->addAttribute(NyxBlendFunc::alpha_blend_.get());
            p->state_->setNewColor(NyxColor4f(0.2f, 0.9f, 0.4f, 0.5f));
            p->render_last_ = gen() % 2 == 0;
        }
        cockpitFrame(false);  // textures uploaded, spheres computed
        auto const plain = cockpitFrame(false);
        auto const marked_first = cockpitFrame(true);
        EXPECT_TRUE(marked_first == plain);
        EXPECT_EQ(differences(between_, before_), "") << "GL after the marks";
        EXPECT_EQ(record_, "");
        marked += marked_;
    }
    // Not a walk that marked nothing.
    EXPECT_GT(marked, size_t(width) * height / 4);
}

TEST_F(NyxOccluderTest, OnlyPartsThatCoverWhatTheyDrawAreMarked) {
    struct Case {
        char const* what;
        std::function<void(Probe&)> make;
        bool marks;
    };
    Case const cases[] = {
        {"opaque", [](Probe&) {}, true},
        {"without depth test", [](Probe& p) { p.state_->disable(GL_DEPTH_TEST); }, true},
        {"without depth writes", [](Probe& p) { p.state_->addAttribute(new NyxDepthMask(false)); }, true},
        {"blended, drawn last",
         [](Probe& p) {
             p.state_->enable(GL_BLEND);
             p.render_last_ = true;
         },
         false},
        {"alpha-tested",
         [](Probe& p) {
             p.state_->enable(GL_ALPHA_TEST);
             p.state_->addAttribute(new NyxAlphaFunc(GL_GREATER, 0.5f));
         },
         false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        while (!cockpit_->getChildren().empty()) cockpit_->deleteChild(cockpit_->getChildren().front().get());
        KbxRef<Probe> probe = new Probe(&scene_, 1, &seen_, &order_);
        probe->state_ = new NyxState;
        c.make(*probe);
        cockpit_->addChild(square(-1, -1, -5, 2, probe.get()).get());
        cockpitFrame(true);
        EXPECT_EQ(marked_ > 0, c.marks);
    }
    // An opaque part behind a blended one drawn in the walk before it, that
    // writes depth: the world would show through the blend there.
    while (!cockpit_->getChildren().empty()) cockpit_->deleteChild(cockpit_->getChildren().front().get());
    KbxRef<Probe> glass = new Probe(&scene_, 1, &seen_, &order_);
    glass->state_ = new NyxState;
    glass->state_->enable(GL_BLEND);
    KbxRef<Probe> wall = new Probe(&scene_, 2, &seen_, &order_);
    cockpit_->addChild(square(-1, -1, -5, 2, glass.get()).get());
    cockpit_->addChild(square(-1, -1, -8, 3, wall.get()).get());
    cockpitFrame(true);
    EXPECT_EQ(marked_, 0u);
    // The other way round the wall is marked, and the colours stay.
    cockpit_->deleteChild(cockpit_->getChildren().front().get());
    cockpit_->addChild(square(-1, -1, -5, 2, glass.get()).get());
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    camera_->apply();
    show(cockpit_);
    auto const clear = picture();
    scene_.drawOccluders(camera_.get(), scene_.root_.get());
    EXPECT_TRUE(picture() == clear);
    EXPECT_EQ(depthAt(width / 2, height / 2), 0.0f);
    EXPECT_EQ(depthAt(2, 2), 1.0f);
}
