// Merged tile models: which trees can be merged, how the merged meshes are
// grouped, and that they draw the pixels the models draw one by one.

#include <GL/gl.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "GLTestSupport.h"
#include "NyxBlendFunc.h"
#include "NyxCamera.h"
#include "NyxContext.h"
#include "NyxGL.h"
#include "NyxGroup.h"
#include "NyxIndexRender.h"
#include "NyxLODGroup.h"
#include "NyxLightSource.h"
#include "NyxLinearControl.h"
#include "NyxMaterialAttribute.h"
#include "NyxScene.h"
#include "NyxTransform.h"
#include "NyxVertexArrayGroup.h"
#include "objects/TzxTileModel.h"
#include "objects/TzxTileModelBatch.h"

namespace {

KbxRef<NyxState> material(NyxColor4f const& c) {
    KbxRef<NyxState> s = new NyxState;
    KbxRef<NyxDiffuse> d = new NyxDiffuse;
    d->setColor(GL_FRONT_AND_BACK, c);
    KbxRef<NyxAmbient> a = new NyxAmbient;
    a->setColor(GL_FRONT_AND_BACK, {c.r / 2, c.g / 2, c.b / 2, c.a});
    s->addAttribute(d.get());
    s->addAttribute(a.get());
    return s;
}

// A lit, culled box of size (sx, sy, sz) on z = 0 whose top is a part of
// its own colour: a house as the model files hold one (a root state, one
// mesh, a material a part), with unused vertices in front of its own.
KbxRef<NyxGroup> house(NyxScene* scene, float sx, float sy, float sz, NyxColor4f const& wall,
                       NyxColor4f const& roof) {
    KbxRef<NyxGroup> root = new NyxGroup(scene);
    root->state_ = new NyxState;
    root->state_->enable(GL_LIGHTING);
    root->state_->enable(GL_CULL_FACE);
    KbxRef<NyxVertexArrayGroup> mesh = new NyxVertexArrayGroup(scene);
    KbxRef<NyxVertexArray3f> v = new NyxVertexArray3f;
    KbxRef<NyxNormalArray3f> n = new NyxNormalArray3f;
    // Never drawn: the merged mesh leaves it out.
    v->addPoint3d(AmxPoint3d(99, 99, 99));
    n->addVector3d(AmxVector3d(0, 0, 1));
    KbxRef<NyxIndexRender> walls = new NyxIndexRender(scene);
    KbxRef<NyxIndexRender> top = new NyxIndexRender(scene);
    walls->state_ = material(wall);
    top->state_ = material(roof);
    KbxRef<NyxIndexArray32> wi = new NyxIndexArray32(GL_TRIANGLES);
    KbxRef<NyxIndexArray32> ti = new NyxIndexArray32(GL_TRIANGLES);
    // Each face: four corners counter-clockwise seen from outside.
    auto face = [&](AmxVector3d const& normal, AmxPoint3d const (&c)[4], NyxIndexArray32* to) {
        int const base = v->getSize();
        for (auto const& p : c) {
            v->addPoint3d(p);
            n->addVector3d(normal);
        }
        for (int k : {0, 1, 2, 0, 2, 3}) to->append(std::uint32_t(base + k));
    };
    double const x = sx / 2, y = sy / 2, z = sz;
    face({0, 0, 1}, {{-x, -y, z}, {x, -y, z}, {x, y, z}, {-x, y, z}}, ti.get());
    face({0, -1, 0}, {{-x, -y, 0}, {x, -y, 0}, {x, -y, z}, {-x, -y, z}}, wi.get());
    face({1, 0, 0}, {{x, -y, 0}, {x, y, 0}, {x, y, z}, {x, -y, z}}, wi.get());
    face({0, 1, 0}, {{x, y, 0}, {-x, y, 0}, {-x, y, z}, {x, y, z}}, wi.get());
    face({-1, 0, 0}, {{-x, y, 0}, {-x, -y, 0}, {-x, -y, z}, {-x, y, z}}, wi.get());
    walls->addIndexArray(wi.get());
    top->addIndexArray(ti.get());
    mesh->vertex_array_ = v;
    mesh->normal_array_ = n;
    mesh->addChild(walls.get());
    mesh->addChild(top.get());
    root->addChild(mesh.get());
    return root;
}

// A model's own transform over a shared tree, as the terrain places one.
KbxRef<NyxNode> placed(NyxScene* scene, NyxNode* tree, double degrees) {
    AmxTransform3f m;
    if (degrees != 0.0) m.rotateZ(float(degrees * M_PI / 180.0));
    KbxRef<NyxTransform> t = new NyxTransform(scene, m);
    t->addChild(tree);
    return t;
}

int countParts(NyxNode* node) {
    std::vector<KbxRef<NyxNode>> found;
    return node ? node->findType(NyxIndexRender::Type(), found) : 0;
}

TEST(TzxTileModelBatch, OnlyPlainOpaqueTrianglesCanBeMerged) {
    NyxScene scene;
    struct Case {
        char const* what;
        std::function<void(NyxGroup&)> spoil;
        bool mergeable;
    };
    auto mesh = [](NyxGroup& g) { return static_cast<NyxVertexArrayGroup*>(g.getChildren()[0].get()); };
    auto part = [&](NyxGroup& g) { return static_cast<NyxIndexRender*>(mesh(g)->getChildren()[0].get()); };
    Case const cases[] = {
        {"as built", [](NyxGroup&) {}, true},
        {"under a group and a turn", [&](NyxGroup& g) {
             KbxRef<NyxGroup> inner = new NyxGroup(&scene);
             inner->addChild(placed(&scene, mesh(g), 30.0).get());
             g.addChild(inner.get());
         }, true},
        {"a blended part", [&](NyxGroup& g) { part(g)->state_->enable(GL_BLEND); }, false},
        {"a blended root", [](NyxGroup& g) { g.state_->enable(GL_BLEND); }, false},
        {"a state left applied", [](NyxGroup& g) { g.push_state_ = false; }, false},
        {"a hidden part", [&](NyxGroup& g) { part(g)->hidden_ = true; }, false},
        {"a highlighted part", [&](NyxGroup& g) { part(g)->highlighting_ = true; }, false},
        {"a part drawn last", [&](NyxGroup& g) { part(g)->render_last_ = true; }, false},
        {"a strip", [&](NyxGroup& g) { part(g)->addIndexArray(new NyxIndexArray32(GL_TRIANGLE_STRIP)); }, false},
        {"colours per vertex", [&](NyxGroup& g) { mesh(g)->color_array_ = new NyxColorArray4ub(1); }, false},
        {"levels of detail", [&](NyxGroup& g) { g.addChild(new NyxLODGroup(&scene)); }, false},
        {"an animation", [&](NyxGroup& g) { g.addChild(new NyxLinearControl(&scene, 0)); }, false},
    };
    for (Case const& c : cases) {
        KbxRef<NyxGroup> g = house(&scene, 4, 4, 4, {1, 0, 0, 1}, {0, 1, 0, 1});
        c.spoil(*g);
        EXPECT_EQ(TzxTileModelBatch::isMergeable(g.get()), c.mergeable) << c.what;
    }
    EXPECT_FALSE(TzxTileModelBatch::isMergeable(nullptr));
}

TEST(TzxTileModelBatch, OneMeshForEachStatePathAndCell) {
    NyxScene scene;
    KbxRef<NyxGroup> a = house(&scene, 4, 4, 4, {1, 0, 0, 1}, {0, 1, 0, 1});
    KbxRef<NyxGroup> b = house(&scene, 6, 3, 5, {0, 0, 1, 1}, {1, 1, 0, 1});
    // Three of a in two cells of 100 m, one b, and a tree of its own
    // states for an a read again from the file.
    KbxRef<NyxGroup> a_again = house(&scene, 4, 4, 4, {1, 0, 0, 1}, {0, 1, 0, 1});
    std::vector<KbxRef<NyxNode>> keep;
    auto item = [&](double x, NyxNode* tree, double turn) {
        keep.push_back(placed(&scene, tree, turn));
        return TzxTileModelBatch::Item{AmxPoint3d(x, 0, 0), keep.back().get()};
    };
    std::vector<TzxTileModelBatch::Item> items = {item(10, a.get(), 0), item(20, a.get(), 90), item(150, a.get(), 0),
                                                  item(30, b.get(), 0), item(40, a_again.get(), 0)};
    KbxRef<NyxNode> merged = TzxTileModelBatch::build(&scene, AmxPoint3d(0, 0, 0), items, 100.0);
    ASSERT_TRUE(merged);
    // Walls and top: a in both cells, b, and the a with its own states.
    EXPECT_EQ(countParts(merged.get()), 2 * 2 + 2 + 2);
    std::vector<KbxRef<NyxNode>> parts;
    merged->findType(NyxIndexRender::Type(), parts);
    NyxState const* a_walls = static_cast<NyxGroup&>(*a->getChildren()[0]).getChildren()[0]->state_.get();
    int triangles = 0, vertices = 0, with_a_walls = 0;
    for (auto const& p : parts) {
        auto* r = static_cast<NyxIndexRender*>(p.get());
        for (auto const& ia : r->getIndexArrays()) triangles += ia->getSize() / 3;
        vertices += r->findArrayGroup()->vertex_array_->getSize();
        with_a_walls += r->state_.get() == a_walls;
    }
    // The parts keep the model's own states, so that GL sees the same.
    EXPECT_EQ(with_a_walls, 2);
    // Every model's ten triangles, and only the vertices they use.
    EXPECT_EQ(triangles, 5 * 10);
    EXPECT_EQ(vertices, 5 * 20);

    // Nothing to draw: no node.
    KbxRef<NyxGroup> empty = new NyxGroup(&scene);
    EXPECT_FALSE(TzxTileModelBatch::build(&scene, AmxPoint3d(0, 0, 0), {{AmxPoint3d(0, 0, 0), empty.get()}}, 100.0));
}

class TzxTileModelBatchDraw : public vttest::GLContextTest {
protected:
    void SetUp() override {
        vttest::GLContextTest::SetUp();
        NyxGL::initExtensions();
    }
    NyxContext context_;
};

// Houses in two cells, one turned, one under a transform of its own file,
// seen obliquely under a light: the merged meshes give the same picture.
TEST_F(TzxTileModelBatchDraw, MergedModelsDrawTheModelsPixels) {
    NyxScene scene;
    KbxRef<NyxGroup> a = house(&scene, 8, 6, 5, {0.9f, 0.2f, 0.2f, 1}, {0.2f, 0.8f, 0.3f, 1});
    KbxRef<NyxGroup> b = house(&scene, 5, 10, 7, {0.3f, 0.3f, 0.9f, 1}, {0.9f, 0.9f, 0.2f, 1});
    // Far from the drawing origin, as earth-centred positions are.
    AmxPoint3d const base(4.0e6, 1.0e6, 4.7e6);
    struct Placement {
        double x, y, turn;
        NyxNode* tree;
    };
    Placement const where[] = {{-30, -20, 0, a.get()}, {-5, -25, 35, a.get()}, {20, -10, 90, b.get()},
                               {-25, 15, 0, b.get()}, {15, 20, -60, a.get()}};
    std::vector<KbxRef<TzxTileModel>> models;
    std::vector<TzxTileModelBatch::Item> items;
    for (Placement const& p : where) {
        AmxPoint3d const pos = base + AmxVector3d(p.x, p.y, 0);
        models.push_back(new TzxTileModel(pos, placed(&scene, p.tree, p.turn).get()));
        items.push_back({pos, models.back()->node_.get()});
    }
    KbxRef<NyxNode> merged = TzxTileModelBatch::build(&scene, base + AmxVector3d(3, -2, 0), items, 30.0);
    ASSERT_TRUE(merged);
    KbxRef<TzxTileModel> batch = new TzxTileModel(base + AmxVector3d(3, -2, 0), merged.get());

    KbxRef<NyxCamera> camera = new NyxCamera;
    camera->viewport_ = {0, 0, width, height};
    camera->setPerspective(50.0, 1.0, 1.0, 1000.0);
    camera->setLookAt(AmxPoint3f(-20, -42, 26), AmxPoint3f(0, 0, 0), AmxVector3f(0, 0, 1));
    KbxRef<NyxLightSource> sun = new NyxLightSource(&scene);
    sun->position_[0] = 0.3f;
    sun->position_[1] = -0.5f;
    sun->position_[2] = 0.8f;

    auto picture = [&](std::function<void(long)> const& draw, long frame) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        camera->apply();
        sun->place(camera->view_matrix_, context_);
        draw(frame);
        glFinish();
        std::vector<unsigned char> px(size_t(width) * height * 4);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    };
    auto const one_by_one = picture([&](long f) {
        for (auto const& m : models) m->render(*camera, camera->view_matrix_, base, f);
    }, 1);
    auto const together = picture([&](long f) { batch->render(*camera, camera->view_matrix_, base, f); }, 1);

    int drawn = 0, differ = 0;
    for (size_t i = 0; i < one_by_one.size(); i += 4) {
        bool const lit = one_by_one[i] + one_by_one[i + 1] + one_by_one[i + 2] > 0;
        drawn += lit;
        int d = 0;
        for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(int(one_by_one[i + c]) - int(together[i + c])));
        differ += d > 2;
    }
    // All five houses in view, a good part of the window.
    EXPECT_GT(drawn, width * height / 10);
    // Rounding may move an edge by a pixel, no more.
    EXPECT_LE(differ, drawn / 500) << differ << " of " << drawn;
    EXPECT_EQ(glErrors(), 0u);
}

}  // namespace
