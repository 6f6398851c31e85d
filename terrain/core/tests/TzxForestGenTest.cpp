// The forest generator: forest.cfg with its errors, tree models merged into
// the shared arrays (and their 16-bit limit), the choice of tree types, and
// trees drawn from the shared arrays with and without the instancing
// program on llvmpipe.

#include <GL/gl.h>
#include <GL/glext.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GLTestSupport.h"
#include "LogCapture.h"
#include "NyxCamera.h"
#include "NyxDXT.h"
#include "NyxGL.h"
#include "NyxImageIO.h"
#include "NyxIndexRender.h"
#include "NyxScene.h"
#include "NyxVertexArrayGroup.h"
#include "TestSupport.h"
#include "TzxForestBuilder.h"
#include "TzxTerrain.h"
#include "TzxTerrainGroup.h"
#include "forest/ARBProgram.h"
#include "forest/TzxForestGen.h"

namespace {

using TzxForestBuild::TreeMesh;

bool said(std::vector<std::string> const& lines, std::string const& text)
{
    for (auto const& line : lines)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// A mesh of n vertices (u = the vertex's number / n) and the given
// triangles.
TreeMesh meshOf(int n, std::vector<std::uint16_t> triangles = {0, 1, 2})
{
    TreeMesh m;
    for (int i = 0; i < n; ++i) {
        m.vertices.push_back({float(i), 0.0f, -1.0f});
        m.uvs.push_back({float(i) / n, 0.5f});
    }
    m.triangles = std::move(triangles);
    return m;
}

class ForestFiles {
public:
    std::string write(std::string const& name, KbxRef<NyxGroup> const& model) {
        std::string error;
        std::string const path = dir_.file(name);
        EXPECT_TRUE(TzxForestBuild::writeModel(&scene_, model.get(), path, error)) << error;
        return path;
    }
    std::string write(std::string const& name, TreeMesh const& mesh, unsigned long mode = GL_TRIANGLES) {
        return write(name, TzxForestBuild::treeModel(&scene_, mesh, mode));
    }
    std::string cfg(std::string const& text) { return dir_.write("forest.cfg", text); }
    std::string path(std::string const& name) const { return dir_.file(name); }
    void writeAtlas(std::string const& name) {
        KbxRef<NyxImageIO> writer(NyxImageIO::create(dir_.file(name).c_str(), nullptr));
        NyxImage atlas = TzxForestBuild::treeAtlas(16);
        if (name.ends_with(".dds")) {
            NyxImage dxt;
            ASSERT_TRUE(Nyx::compressDXTC(atlas, dxt, NyxImage::RGBA_DXT5));
            atlas = dxt;
        }
        ASSERT_TRUE(writer && writer->save(atlas));
    }

    NyxScene scene_;
    vttest::TempDir dir_;
};

// ---- tree models -------------------------------------------------------------

TEST(TzxForestGenModelTest, ModelsShareTheArraysAndKeepTheirOwnTriangles)
{
    ForestFiles f;
    TzxForestGen gen(nullptr);
    std::vector<std::uint16_t> tri100, tri50;
    for (int i = 0; i + 2 < 100; i += 3) tri100.insert(tri100.end(), {std::uint16_t(i), std::uint16_t(i + 1), std::uint16_t(i + 2)});
    tri50 = {0, 1, 2, 47, 48, 49};
    ASSERT_TRUE(gen.loadModel(0, gen.models_, f.write("a.nyx", meshOf(100, tri100)).c_str(), &f.scene_));
    ASSERT_TRUE(gen.loadModel(3, gen.models_, f.write("b.nyx", meshOf(50, tri50)).c_str(), &f.scene_));

    ASSERT_EQ(gen.vertices_->getSize(), 150);
    ASSERT_EQ(gen.tex_coords_->getSize(), 150);
    // The second model's vertices follow the first's, its indices with them.
    EXPECT_EQ(gen.vertices_->getPoint3d(100).x, 0.0);
    EXPECT_EQ(gen.vertices_->getPoint3d(149).x, 49.0);
    EXPECT_FLOAT_EQ(static_cast<float>(gen.tex_coords_->getPoint3d(149).x), 49.0f / 50);
    ASSERT_EQ(gen.models_.size(), 4u);
    EXPECT_EQ(gen.models_[0]->indices(), tri100);
    EXPECT_EQ(gen.models_[3]->indices(), (std::vector<std::uint16_t>{100, 101, 102, 147, 148, 149}));
    // Ids no model filled are empty triangle lists.
    for (int id : {1, 2}) {
        ASSERT_TRUE(gen.models_[id]);
        EXPECT_EQ(gen.models_[id]->getSize(), 0);
        EXPECT_EQ(gen.models_[id]->mode_, static_cast<unsigned long>(GL_TRIANGLES));
    }
    // An id used again adds to its entry.
    ASSERT_TRUE(gen.loadModel(3, gen.models_, f.write("c.nyx", meshOf(3)).c_str(), &f.scene_));
    EXPECT_EQ(gen.models_[3]->getSize(), 9);
    EXPECT_EQ(gen.models_[3]->getIndex(6), 150);
}

TEST(TzxForestGenModelTest, RefusesFilesThatAreNotOneTriangleMesh)
{
    ForestFiles f;
    NyxScene& scene = f.scene_;
    KbxRef<NyxGroup> two_groups = TzxForestBuild::treeModel(&scene, meshOf(4));
    two_groups->addChild(TzxForestBuild::treeModel(&scene, meshOf(4)).get());
    KbxRef<NyxGroup> two_renders = TzxForestBuild::treeModel(&scene, meshOf(4));
    {
        std::vector<KbxRef<NyxNode>> groups;
        two_renders->findType(0x200000, groups);
        KbxRef<NyxIndexRender> extra = new NyxIndexRender(&scene);
        extra->state_ = new NyxState;
        static_cast<NyxGroup*>(groups[0].get())->addChild(extra.get());
    }
    TreeMesh short_uvs = meshOf(4);
    short_uvs.uvs.pop_back();

    struct Case {
        char const* name;
        std::string path;
        std::string message;
    };
    Case const cases[] = {
        {"missing", f.path("none.nyx"), "TzxTreeRender: Couldn't open tree model file: " + f.path("none.nyx")},
        {"two vertex groups", f.write("g2.nyx", two_groups),
         "TzxForestGen: Invalid tree model file: " + f.path("g2.nyx") + " (#vertex arrays = 2)"},
        {"two index renders", f.write("r2.nyx", two_renders),
         "TzxForestGen: Invalid tree model file: " + f.path("r2.nyx") + " (#index arrays = 2)"},
        {"strip", f.write("strip.nyx", meshOf(4, {0, 1, 2, 3}), GL_TRIANGLE_STRIP),
         "TzxForestGen: Invalid tree model file: " + f.path("strip.nyx") + " (mesh type = 0x5)"},
        {"uv count", f.write("uv.nyx", short_uvs), "TzxForestGen: illegal vertex data!"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TzxForestGen gen(nullptr);
        LogCapture log;
        EXPECT_FALSE(gen.loadModel(0, gen.models_, c.path.c_str(), &scene));
        EXPECT_TRUE(said(log.texts(), c.message));
    }
}

TEST(TzxForestGenModelTest, TexturesAreLookedUpBesideTheModel)
{
    struct Case {
        char const* path;
        char const* dir;
    };
    Case const cases[] = {{"forest/pine.nyx", "forest"}, {"a/b/pine.nyx", "a/b"}, {"pine.nyx", "."}, {"/pine.nyx", ""}};
    for (auto const& c : cases) EXPECT_EQ(TzxForestGen::textureDir(c.path), c.dir) << c.path;
}

TEST(TzxForestGenModelTest, SharedVerticesStopAt65535)
{
    // 16-bit indices reach vertex 65535 at most; the vertices of all models
    // together stay below 65536, or a later model's triangles would wrap
    // onto an earlier model's vertices.
    ForestFiles f;
    TzxForestGen gen(nullptr);
    ASSERT_TRUE(gen.loadModel(0, gen.models_, f.write("a.nyx", meshOf(40000)).c_str(), &f.scene_));
    std::string const fill = f.write("b.nyx", meshOf(25535, {0, 1, 25534}));
    std::string const one = f.write("c.nyx", meshOf(1, {0, 0, 0}));
    {
        TzxForestGen copy(nullptr);
        ASSERT_TRUE(copy.loadModel(0, copy.models_, f.path("a.nyx").c_str(), &f.scene_));
        ASSERT_TRUE(copy.loadModel(1, copy.models_, fill.c_str(), &f.scene_));
        EXPECT_EQ(copy.vertices_->getSize(), 65535);
        EXPECT_EQ(copy.models_[1]->getIndex(2), 65534);
        LogCapture log;
        EXPECT_FALSE(copy.loadModel(2, copy.models_, one.c_str(), &f.scene_));
        EXPECT_TRUE(said(log.texts(), "TzxForestGen: Too many tree vertices: " + one));
        EXPECT_EQ(copy.vertices_->getSize(), 65535);
        EXPECT_EQ(copy.tex_coords_->getSize(), 65535);
        EXPECT_EQ(copy.models_.size(), 2u);
    }
    // One model alone past the limit is refused as well.
    TzxForestGen big(nullptr);
    LogCapture log;
    EXPECT_FALSE(big.loadModel(0, big.models_, f.write("big.nyx", meshOf(65536)).c_str(), &f.scene_));
    EXPECT_EQ(big.vertices_->getSize(), 0);
}

// ---- tree types ----------------------------------------------------------------

TEST(TzxForestGenChoiceTest, ClassesAnswerInFileOrderWithTheirProbabilities)
{
    TzxForestGen gen(nullptr);
    for (int i = 0; i < 4; ++i) gen.models_.emplace_back(new NyxIndexArray16(GL_TRIANGLES));
    auto count = [&](int code, int rounds) {
        std::vector<int> n(6, 0);  // index 0 counts -1, k + 1 counts type k
        srandom(7);
        for (int i = 0; i < rounds; ++i) ++n.at(gen.getModel(code) + 1);
        return n;
    };
    int const rounds = 4000;
    // Half of code 5 gets type 2, the rest falls through to nothing.
    gen.classes_ = {{5, {2}, {0.5}}};
    auto n = count(5, rounds);
    EXPECT_NEAR(n[3], rounds / 2, rounds / 20);
    EXPECT_EQ(n[0] + n[3], rounds);
    EXPECT_EQ(count(6, 10)[0], 10);  // no class serves 6

    // A class for every code placed first answers first; the one for the
    // code only gets the draws it passes on.
    gen.classes_ = {{-1, {0}, {0.25}}, {5, {1}, {1.0}}};
    n = count(5, rounds);
    EXPECT_NEAR(n[1], rounds / 4, rounds / 20);
    EXPECT_EQ(n[1] + n[2], rounds);
    n = count(9, rounds);
    EXPECT_EQ(n[1] + n[0], rounds);

    // Ids outside the model lists are never answered: a draw that falls on
    // one goes on to the next entries, whose sums hold it too. An id inside
    // the lists that no model filled is answered.
    gen.classes_ = {{1, {-1, 4, 200, 3}, {0.3, 0.3, 0.3, 0.1}}};
    n = count(1, rounds);
    EXPECT_EQ(n[1] + n[2] + n[3] + n[5], 0);
    EXPECT_GT(n[4], rounds * 99 / 100);
    gen.classes_ = {{1, {2, 9}, {0.3, 0.7}}};
    n = count(1, rounds);
    EXPECT_NEAR(n[3], rounds * 3 / 10, rounds / 25);
    EXPECT_EQ(n[0] + n[3], rounds);
    // The two lists may differ in length: entries beyond either count for
    // nothing.
    gen.classes_ = {{1, {0, 1, 2}, {0.0, 1.0}}};
    EXPECT_EQ(count(1, 100)[2], 100);
}

TEST(TzxForestGenChoiceTest, ThousandsOfTreesPerSecondNeverDivideByAZeroSpan)
{
    struct Case {
        int trees;
        double seconds;
        int expected;
    };
    Case const cases[] = {
        {5000, 0.01, 500}, {999, 1.0, 0}, {0, 0.5, 0},
        // The clock did not move or went back: not measurable.
        {5000, 0.0, -1}, {5000, -0.001, -1},
        // A span too short for an int.
        {2000000000, 1e-9, 2147483647},
    };
    for (auto const& c : cases)
        EXPECT_EQ(TzxForestGen::treesPerSecond(c.trees, c.seconds), c.expected) << c.trees << " in " << c.seconds;
}

// ---- forest.cfg --------------------------------------------------------------

class TzxForestGenConfigTest : public vttest::GLContextTest {
protected:
    void SetUp() override {
        GLContextTest::SetUp();
        NyxGL::initExtensions();
        saved_shader_dir_ = Tzx::shader_dir;
        Tzx::shader_dir = VT_SHADER_DIR;
    }
    void TearDown() override {
        Tzx::shader_dir = saved_shader_dir_;
        GLContextTest::TearDown();
    }
    std::string saved_shader_dir_;
};

TEST_F(TzxForestGenConfigTest, TheBuildersForestLoadsWhole)
{
    vttest::TempDir dir;
    std::string error;
    ASSERT_TRUE(TzxForestBuild::writeForest(dir.file("forest"), error)) << error;
    NyxScene scene;
    TzxForestGen gen(nullptr);
    ASSERT_TRUE(gen.initialize(&scene, dir.file("forest/forest.cfg").c_str()));

    EXPECT_EQ(gen.forest_dir_, dir.file("forest") + "/");
    EXPECT_EQ(gen.tile_rows_, 2);
    EXPECT_EQ(gen.tile_cols_, 2);
    EXPECT_DOUBLE_EQ(gen.spread_range_, 0.8);
    ASSERT_EQ(gen.models_.size(), 2u);
    ASSERT_EQ(gen.bb_models_.size(), 2u);
    // Three two-faced quads and one, for each of two trees.
    EXPECT_EQ(gen.vertices_->getSize(), 2 * (12 + 4));
    EXPECT_EQ(gen.models_[1]->getSize(), 36);
    EXPECT_EQ(gen.bb_models_[1]->getSize(), 12);
    EXPECT_EQ(gen.bb_models_[1]->getIndex(0), 28);
    ASSERT_EQ(gen.classes_.size(), 4u);
    EXPECT_EQ(gen.classes_[0].code, TzxForestBuild::CONIFER);
    EXPECT_EQ(gen.classes_[3].code, -1);
    EXPECT_EQ(gen.classes_[2].tree_prob, (std::vector<double>{0.5, 0.5}));
    // Texture on unit 0 of the trees' state, program ready.
    ASSERT_GE(gen.state_.getTextureUnits().size(), 1u);
    EXPECT_TRUE(gen.state_.getTextureUnits()[0].texture_);
    EXPECT_TRUE(gen.has_vertex_program_);
    ASSERT_NE(gen.program_, nullptr);
    EXPECT_EQ(gen.program_->errorPosition(), -1);
    // Every forest class of the builder yields trees.
    srandom(3);
    for (int code : {1, 2, 3, 77}) EXPECT_GE(gen.getModel(code), 0) << code;
}

TEST_F(TzxForestGenConfigTest, ReadsWhatItCanAndReportsTheRest)
{
    ForestFiles f;
    f.write("t.nyx", meshOf(3));
    f.writeAtlas("atlas.tga");
    std::string const type0 = "tree_type {\n id = 0\n model = t.nyx\n bb_model = t.nyx\n}\n";
    std::string const type3 = "tree_type {\n id = 3\n model = t.nyx\n bb_model = t.nyx\n}\n";
    std::string const tex = "texture_file = atlas.tga\n";
    struct Case {
        char const* name;
        std::string cfg;
        bool ok;
        std::vector<std::string> messages;
        size_t models;
    };
    Case const cases[] = {
        {"ids 0 and 3", tex + type0 + type3, true, {}, 4},
        {"no id", tex + "tree_type {\n model = t.nyx\n bb_model = t.nyx\n}\n" + type3, true,
         {"TzxForestGen: Illegal tree type, no ID given!"}, 4},
        {"id past a byte", tex + "tree_type {\n id = 256\n model = t.nyx\n bb_model = t.nyx\n}\n" + type0, true,
         {"TzxForestGen: Illegal tree type 256"}, 1},
        {"missing model", tex + "tree_type {\n id = 0\n model = gone.nyx\n bb_model = t.nyx\n}\n" + type3, false,
         {"TzxTreeRender: Couldn't open tree model file: " + f.path("/gone.nyx"),
          "TzxForestGen: Failed to load tree model " + f.path("/gone.nyx")},
         0},
        {"missing billboard", tex + "tree_type {\n id = 0\n model = t.nyx\n}\n", false,
         {"TzxForestGen: Failed to load tree billboard model "}, 1},
        {"cut block", tex + type0 + "tree_type {\n id = 1\n model = t.nyx\n", true, {}, 1},
        {"bad numbers", tex + type0 + "tile_rows = 0\ntile_cols = many\nspread_range = wide\n" +
             "tree_type {\n id = two\n model = t.nyx\n bb_model = t.nyx\n}\n",
         true,
         {"TzxForestGen: tile_rows must be at least 1, not 0", "TzxForestGen: bad value in forest config: tile_cols",
          "TzxForestGen: bad value in forest config: spread_range", "id = two", "TzxForestGen: Illegal tree type, no ID given!"},
         1},
        {"long value", "texture_file = " + std::string(300, 'a') + "\n" + type0, false,
         {"TzxForestGen: value of texture_file longer than 255 characters"}, 1},
        {"no texture", "texture_file = none.tga\n" + type0, false, {"couldn't open forest texture!"}, 1},
        // Names of files outside the forest directory are refused.
        {"texture elsewhere", "texture_file = ../atlas.tga\n" + type0, false,
         {"TzxForestGen: texture_file must name a file in the forest directory, not ../atlas.tga",
          "couldn't open forest texture!"},
         1},
        {"model elsewhere", tex + "tree_type {\n id = 0\n model = /etc/t.nyx\n bb_model = t.nyx\n}\n", false,
         {"TzxForestGen: model must name a file in the forest directory, not /etc/t.nyx",
          "TzxForestGen: Failed to load tree model "},
         0},
        {"no image reader", "texture_file = atlas.xyz\n" + type0, false,
         {"TzxForestGen: Create image loader failed!"}, 1},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        f.cfg(c.cfg);
        TzxForestGen gen(nullptr);
        LogCapture log;
        EXPECT_EQ(gen.initialize(&f.scene_, f.path("forest.cfg").c_str()), c.ok);
        auto const lines = log.texts();
        for (auto const& m : c.messages) EXPECT_TRUE(said(lines, m)) << m;
        EXPECT_EQ(gen.models_.size(), c.models);
        if (c.ok) {
            EXPECT_EQ(gen.tile_rows_, 2);
        }
    }
}

TEST_F(TzxForestGenConfigTest, DefaultsAndAMissingFile)
{
    ForestFiles f;
    f.write("t.nyx", meshOf(3));
    TzxForestGen gen(nullptr);
    {
        LogCapture log;
        EXPECT_FALSE(gen.initialize(&f.scene_, f.path("forest.cfg").c_str()));
        EXPECT_TRUE(said(log.texts(), "Couldn't open forest config file " + f.path("") + "/forest.cfg"));
    }
    // Without "texture_file" the atlas is trees.dds; the settings not given
    // keep their defaults.
    f.cfg("tree_type {\n id = 0\n model = t.nyx\n bb_model = t.nyx\n}\n"
          "forest_class {\n code = 4\n tree_types = [0]\n tree_prob = [1.0]\n}\n");
    f.writeAtlas("trees.dds");
    Tzx::tree_num_levels = 3;
    ASSERT_TRUE(gen.initialize(&f.scene_, f.path("forest.cfg").c_str()));
    Tzx::tree_num_levels = 5;
    EXPECT_EQ(gen.num_levels_, 3);
    EXPECT_EQ(gen.tile_rows_, 2);
    EXPECT_DOUBLE_EQ(gen.spread_range_, 1.0);
    EXPECT_DOUBLE_EQ(gen.far_distance_, Tzx::tree_far_distance);
    EXPECT_EQ(gen.getModel(4), 0);
}

// ---- drawing -------------------------------------------------------------------

// The builder's forest seen from the east: north to the right, up is up. Two
// conifers stand at x = -5 and +5 m, the right one turned by a quarter.
class TzxForestGenDrawTest : public TzxForestGenConfigTest {
protected:
    void SetUp() override {
        TzxForestGenConfigTest::SetUp();
        std::string error;
        ASSERT_TRUE(TzxForestBuild::writeForest(dir_.file("forest"), error)) << error;
        scene_ = std::make_unique<NyxScene>();
        gen_ = std::make_unique<TzxForestGen>(nullptr);
        ASSERT_TRUE(gen_->initialize(scene_.get(), dir_.file("forest/forest.cfg").c_str()));
        glViewport(0, 0, width, height);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-10, 10, -1, 19, -50, 50);
        glMatrixMode(GL_MODELVIEW);
        // Screen x = north, screen y = up (-z), towards the eye = -east.
        float const view[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, -1, 0, 0, 0, 0, 0, 1};
        glLoadMatrixf(view);
    }
    void TearDown() override {
        gen_.reset();
        scene_.reset();
        TzxForestGenConfigTest::TearDown();
    }

    // Row-major placement: turned by a about z, moved north by x.
    static std::array<float, 16> place(float x, float a) {
        float const c = std::cos(a), s = std::sin(a);
        return {c, -s, 0, x, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    }
    std::vector<std::array<uint8_t, 4>> drawForest(bool instanced) {
        gen_->has_vertex_program_ = instanced;
        glClearColor(0, 0, 0.5f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        EXPECT_TRUE(gen_->beginDraw());
        for (auto const& m : {place(-5, 0), place(5, float(M_PI / 2))}) {
            if (instanced) {
                for (int r = 0; r < 3; ++r) glMultiTexCoord4fv(GL_TEXTURE1 + r, &m[4 * r]);
            } else {
                float column[16];
                for (int r = 0; r < 4; ++r)
                    for (int c = 0; c < 4; ++c) column[c * 4 + r] = m[r * 4 + c];
                glPushMatrix();
                glMultMatrixf(column);
            }
            TzxForestGen::drawTriangles(gen_->models_[0]);
            if (!instanced) glPopMatrix();
        }
        gen_->endDraw();
        EXPECT_EQ(glErrors(), 0u);
        std::vector<std::array<uint8_t, 4>> pixels;
        for (int y = 0; y < height; y += 4)
            for (int x = 0; x < width; x += 4) pixels.push_back(readPixel(x, y));
        return pixels;
    }
    // The pixel at north x, height h (m).
    static std::array<uint8_t, 4> at(double x, double h) {
        return readPixel(int((x + 10) / 20 * width), int((h + 1) / 20 * height));
    }

    vttest::TempDir dir_;
    std::unique_ptr<NyxScene> scene_;
    std::unique_ptr<TzxForestGen> gen_;
};

TEST_F(TzxForestGenDrawTest, TreesStandWhereTheirMatricesPutThem)
{
    auto const instanced = drawForest(true);
    std::array<uint8_t, 4> const sky{0, 0, 128, 255};
    auto green = [](std::array<uint8_t, 4> p) { return p[1] > p[0] && p[1] > p[2]; };
    // The conifer model is 9 m high and 4.5 m wide; its crown's middle, its
    // trunk, and the air beside and above it.
    for (double x : {-5.0, 5.0}) {
        SCOPED_TRACE(x);
        EXPECT_TRUE(green(at(x, 3.0)));
        auto const trunk = at(x, 0.3);
        EXPECT_GT(trunk[0], trunk[2]);
        EXPECT_EQ(at(x, 9.5), sky);
        EXPECT_EQ(at(x - 3.0, 2.0), sky);
        EXPECT_EQ(at(x + 3.0, 2.0), sky);
    }
    EXPECT_EQ(at(0.0, 3.0), sky);
    // The model-view stack draws the same picture.
    auto const plain = drawForest(false);
    size_t differ = 0;
    for (size_t i = 0; i < plain.size(); ++i) differ += plain[i] != instanced[i];
    EXPECT_LE(differ, plain.size() / 200);
    // The render state is back as it was.
    EXPECT_EQ(NyxContext::getCurrent()->stackDepth(), 0u);
    EXPECT_EQ(NyxContext::getCurrent()->vertexStackDepth(), 0u);
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_PROGRAM_ARB));
}

TEST_F(TzxForestGenDrawTest, StatisticsStartAgainWithEachFrame)
{
    // The counters sum over the terrains of one frame: the first redraw of a
    // frame clears them, later ones of the same frame add to them.
    TzxTerrain terrain(scene_.get());
    TzxForestGen gen(&terrain);
    NyxCamera camera;
    AmxTransform3f view;
    scene_->frame_ = 10;
    Tzx::num_trees_l0 = 7;
    Tzx::num_trees_l1 = 2;
    gen.redraw(camera, view);
    EXPECT_EQ(Tzx::num_trees_l0 + Tzx::num_trees_l1, 0);
    Tzx::num_trees_l0 = 3;
    gen_->terrain_ = &terrain;
    gen_->redraw(camera, view);
    EXPECT_EQ(Tzx::num_trees_l0, 3);
    scene_->frame_ = 11;
    gen.redraw(camera, view);
    EXPECT_EQ(Tzx::num_trees_l0, 0);
    gen_->terrain_ = nullptr;
    EXPECT_EQ(NyxContext::getCurrent()->stackDepth(), 0u);
    EXPECT_EQ(glErrors(), 0u);
}

}  // namespace
