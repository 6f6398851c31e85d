// Meshes: normal generation compared with assimp's, vertex array groups and
// index render nodes through the file, their spheres, lighting and drawing.

#include <GL/gl.h>

#include <cmath>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include "GLTestSupport.h"
#include "NyxCamera.h"
#include "NyxColorAttribute.h"
#include "NyxContext.h"
#include "NyxGL.h"
#include "NyxIndexRender.h"
#include "NyxNativeIO.h"
#include "NyxNormalGen.h"
#include "NyxScene.h"
#include "NyxVertexArrayGroup.h"
#include "SceneGLTest.h"
#include "TestSupport.h"

namespace {

// Generates normals for small meshes and compares them, corner by corner, with those assimp
// computes for the same triangles. A Mesh from cube() or cylinder() goes both ways: generate()
// feeds it to NyxNormalGen, while assimpNormals() writes it as an OBJ file and imports it. The
// later tests build a four-vertex group with parts that share an index array and take it through
// the file, sphere calculation and lighting with a current context. The last test draws and reads
// pixels back, and needs the arrays applied before a part is redrawn.
struct Mesh {
    std::vector<AmxPoint3f> points;
    std::vector<int> triangles;  // GL_TRIANGLES
};

Mesh cube() {
    Mesh m;
    // Bit 0 of the number is x, bit 1 y and bit 2 z, so point 5 is (1, 0, 1).
    for (int i = 0; i < 8; ++i) m.points.emplace_back(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1));
    // Two counter-clockwise triangles per face, seen from outside.
    int const faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    // Each quad a, b, c, d becomes a, b, c and a, c, d. The first face gives 0, 2, 3 and 0, 3, 1,
    // whose normals point to -z, away from the cube.
    for (auto const& f : faces) m.triangles.insert(m.triangles.end(), {f[0], f[1], f[2], f[0], f[2], f[3]});
    return m;
}

// The side of a cylinder: 16 segments, 22.5 degrees between neighbours.
Mesh cylinder() {
    Mesh m;
    for (int i = 0; i < 16; ++i) {
        double const a = i * 2 * M_PI / 16;
        m.points.emplace_back(float(std::cos(a)), float(std::sin(a)), 0.f);
        m.points.emplace_back(float(std::cos(a)), float(std::sin(a)), 1.f);
    }
    for (int i = 0; i < 16; ++i) {
        // The modulo closes the ring: segment 15 joins points 30 and 31 to 0 and 1, so no seam of
        // separate points interrupts the smoothing there.
        int const a = 2 * i, b = 2 * ((i + 1) % 16);
        m.triangles.insert(m.triangles.end(), {a, b, b + 1, a, b + 1, a + 1});
    }
    return m;
}

// The result taken out of a NyxNormalGen that ends with generate(). The references keep the arrays
// alive, and triangles holds three vertex numbers for each triangle in the order of the input.
struct Generated {
    KbxRef<NyxVertexArray> vertices;
    KbxRef<NyxNormalArray> normals;
    std::vector<int> triangles;
};

// The crease is the angle in degrees from which neighbouring faces stop sharing a normal.
// getIndexArray asks for the same tag, 0, that addTriangles was given; its list keeps the corners
// in input order but numbers the vertices as they are after splitting.
Generated generate(Mesh const& mesh, double crease) {
    NyxNormalGen gen;
    KbxRef<NyxVertexArray3f> v = new NyxVertexArray3f;
    for (auto const& p : mesh.points) v->addPoint3d(AmxPoint3d(p));
    gen.vertex_array_ = v.get();
    KbxRef<NyxIndexArray32> ia = new NyxIndexArray32(GL_TRIANGLES);
    for (int i : mesh.triangles) ia->addIndex(i);
    gen.addTriangles(*ia, 0);
    EXPECT_TRUE(gen.calcNormals(crease));
    KbxRef<NyxIndexArray32> out = new NyxIndexArray32(GL_LINES);
    gen.getIndexArray(*out, 0);
    Generated g{gen.vertex_array_, gen.normal_array_, {}};
    for (auto i : out->indices()) g.triangles.push_back(int(i));
    return g;
}

// assimp's smooth normals of the same triangles, one per triangle corner.
std::vector<aiVector3D> assimpNormals(Mesh const& mesh, float crease, vttest::TempDir const& tmp) {
    std::string const path = tmp.file("mesh.obj");
    std::ofstream obj(path);
    for (auto const& p : mesh.points) obj << "v " << p.x << ' ' << p.y << ' ' << p.z << '\n';
    for (size_t i = 0; i < mesh.triangles.size(); i += 3)
        obj << "f " << mesh.triangles[i] + 1 << ' ' << mesh.triangles[i + 1] + 1 << ' ' << mesh.triangles[i + 2] + 1
            << '\n';
    // Closed before the import, or the end of the text could still sit in the stream's buffer.
    obj.close();
    // The importer owns the scene and frees it on return, so the normals are copied out.
    Assimp::Importer importer;
    importer.SetPropertyFloat(AI_CONFIG_PP_GSN_MAX_SMOOTHING_ANGLE, crease);
    aiScene const* scene = importer.ReadFile(path, aiProcess_GenSmoothNormals);
    std::vector<aiVector3D> normals;
    // An empty list stands for a failed import; the caller's size check turns it into a test
    // failure.
    if (!scene || scene->mNumMeshes != 1) return normals;
    aiMesh const* m = scene->mMeshes[0];
    for (unsigned f = 0; f < m->mNumFaces; ++f)
        for (unsigned k = 0; k < 3; ++k) normals.push_back(m->mNormals[m->mFaces[f].mIndices[k]]);
    return normals;
}

TEST(NyxNormalGenTest, SmoothAndCreasedNormalsMatchAssimp) {
    vttest::TempDir tmp;
    struct Case {
        char const* what;
        Mesh mesh;
        size_t vertices;
    };
    // The cube's faces meet at 90 degrees, above the crease of 79, so each of the 6 faces gets its
    // own 4 vertices: 24. The cylinder's segments turn by 22.5 degrees and keep sharing: 2 * 16 =
    // 32.
    std::vector<Case> const cases = {{"cube", cube(), 24}, {"cylinder side", cylinder(), 32}};
    for (auto const& c : cases) {
        Generated const g = generate(c.mesh, 79);
        EXPECT_EQ(size_t(g.vertices->getSize()), c.vertices) << c.what;
        EXPECT_EQ(g.normals->getSize(), g.vertices->getSize()) << c.what;
        std::vector<aiVector3D> const reference = assimpNormals(c.mesh, 79, tmp);
        ASSERT_EQ(reference.size(), g.triangles.size()) << c.what;
        // The two libraries may number split vertices differently, so the comparison goes by
        // triangle corner, whose order both keep.
        for (size_t k = 0; k < g.triangles.size(); ++k) {
            int const v = g.triangles[k];
            // The corner still sits where the original vertex was.
            AmxPoint3d const p = g.vertices->getPoint3d(v);
            EXPECT_EQ(AmxPoint3f(p), c.mesh.points[size_t(c.mesh.triangles[k])]) << c.what << k;
            AmxVector3d const n = g.normals->getVector3d(v);
            EXPECT_NEAR(n.x, reference[k].x, 1e-5) << c.what << " corner " << k;
            EXPECT_NEAR(n.y, reference[k].y, 1e-5) << c.what << " corner " << k;
            EXPECT_NEAR(n.z, reference[k].z, 1e-5) << c.what << " corner " << k;
        }
    }
}

TEST(NyxNormalGenTest, PrimitiveModesBecomeTriangles) {
    struct Case {
        unsigned mode;
        std::vector<int> indices;
        std::vector<int> expected;
    };
    // In a strip each second triangle has two corners swapped, 1, 2, 3 to 2, 1, 3, to keep the
    // winding. A fan keeps its first vertex. An index left over after the last whole triangle is
    // dropped, as is a triangle that names one vertex twice, and lines give nothing.
    std::vector<Case> const cases = {
        {GL_TRIANGLE_STRIP, {0, 1, 2, 3}, {0, 1, 2, 2, 1, 3}},
        {GL_TRIANGLE_FAN, {0, 1, 2, 3, 4}, {0, 1, 2, 0, 2, 3, 0, 3, 4}},
        {GL_TRIANGLES, {0, 1, 2, 3, 4, 5, 6}, {0, 1, 2, 3, 4, 5}},
        {GL_TRIANGLES, {4, 4, 9, 1, 2, 3}, {1, 2, 3}},
        {GL_LINES, {0, 1, 2}, {}},
    };
    for (auto const& c : cases) {
        NyxNormalGen gen;
        KbxRef<NyxIndexArray16> ia = new NyxIndexArray16(c.mode);
        for (int i : c.indices) ia->addIndex(i);
        gen.addTriangles(*ia, 3);
        // Both start as GL_LINES to show that getIndexArray sets the mode itself, even for tag 4,
        // under which no triangles were added.
        KbxRef<NyxIndexArray16> out = new NyxIndexArray16(GL_LINES), other = new NyxIndexArray16(GL_LINES);
        EXPECT_EQ(size_t(gen.getIndexArray(*out, 3)), c.expected.size() / 3);
        EXPECT_EQ(std::vector<int>(out->indices().begin(), out->indices().end()), c.expected) << c.mode;
        gen.getIndexArray(*other, 4);
        EXPECT_EQ(other->getSize(), 0);
        EXPECT_EQ(other->mode_, unsigned(GL_TRIANGLES));
    }
}

TEST(NyxNormalGenTest, SplitsCopyEveryVertexAttribute) {
    // Two triangles folded at exactly 90 degrees along the edge 0-1.
    NyxNormalGen gen;
    KbxRef<NyxVertexArray3f> v = new NyxVertexArray3f;
    for (auto p : {AmxPoint3d(0, 0, 0), AmxPoint3d(1, 0, 0), AmxPoint3d(0, 1, 0), AmxPoint3d(0, 0, 1),
                   AmxPoint3d(2, 0, 0)})
        v->addPoint3d(p);
    KbxRef<NyxTexCoordArray2f> t = new NyxTexCoordArray2f(5);
    // One marked value in each attribute, on vertex 0 here and on vertex 1 for the colour, tells
    // below which vertex a copy came from.
    t->setPoint3d(0, AmxPoint3d(0.5, 0.25, 0));
    KbxRef<NyxColorArray4ub> c = new NyxColorArray4ub(5);
    c->setColor4f(1, NyxColor4f(1, 0, 0, 1));
    gen.vertex_array_ = v.get();
    gen.color_array_ = c.get();
    gen.texcoord_arrays_ = {t.get(), nullptr};
    KbxRef<NyxIndexArray16> ia = new NyxIndexArray16(GL_TRIANGLES);
    // the second triangle is collinear and skipped
    for (int i : {0, 1, 2, 1, 0, 3, 0, 1, 4}) ia->addIndex(i);
    gen.addTriangles(*ia, 0);
    ASSERT_TRUE(gen.calcNormals(90));  // exactly the crease: split
    // Vertices 0 and 1 of the shared edge get one copy each: 5 + 2.
    ASSERT_EQ(v->getSize(), 7);
    EXPECT_EQ(gen.normal_array_->getSize(), 7);
    EXPECT_EQ(t->getSize(), 7);
    EXPECT_EQ(c->getSize(), 7);
    EXPECT_EQ(t->getPoint3d(6).x, 0.5);  // copy of vertex 0, second split
    // The second triangle names vertex 1 before 0, so the red copy comes first, at 5.
    EXPECT_EQ(c->colors()[5], (NyxColor4ub{255, 0, 0, 255}));
    EXPECT_EQ(gen.normal_array_->getVector3d(4).z, 0);  // unused vertex untouched
    // Folded at 45: no split.
    NyxNormalGen keep;
    keep.vertex_array_ = new NyxVertexArray3f(0);
    keep.vertex_array_->addPoint3d(AmxPoint3d(0, 0, 0));
    keep.vertex_array_->addPoint3d(AmxPoint3d(1, 0, 0));
    keep.vertex_array_->addPoint3d(AmxPoint3d(0, 1, 0));
    // This point gives the second triangle a normal along (0, 1, 1), 45 degrees from +z.
    keep.vertex_array_->addPoint3d(AmxPoint3d(0, -1, 1));
    KbxRef<NyxIndexArray16> two = new NyxIndexArray16(GL_TRIANGLES);
    for (int i : {0, 1, 2, 1, 0, 3}) two->addIndex(i);
    keep.addTriangles(*two, 0);
    ASSERT_TRUE(keep.calcNormals(79));
    EXPECT_EQ(keep.vertex_array_->getSize(), 4);

    // No normals to start from and a vertex array of another class.
    struct OtherVertices : NyxVertexArray3f {
        OtherVertices() { type_ = 0x2041; }
    };
    NyxNormalGen refused;
    refused.vertex_array_ = new OtherVertices;
    EXPECT_FALSE(refused.calcNormals(79));
    EXPECT_FALSE(refused.normal_array_);
}

// A context is made current so that the tests can look at the vertex array it holds while groups
// are measured.
class NyxMeshTest : public ::testing::Test {
protected:
    void SetUp() override { context_.makeCurrent(); }

    // A group over vertices spanning (0,0,0)..(2,4,4) with two parts that
    // share one index array.
    KbxRef<NyxVertexArrayGroup> mesh() {
        KbxRef<NyxVertexArrayGroup> g = new NyxVertexArrayGroup(&scene_);
        KbxRef<NyxVertexArray3f> v = new NyxVertexArray3f;
        for (auto p : {AmxPoint3d(0, 0, 0), AmxPoint3d(2, 0, 0), AmxPoint3d(2, 4, 4), AmxPoint3d(0, 4, 0)})
            v->addPoint3d(p);
        g->vertex_array_ = v.get();
        // The gap in the middle has to keep its place through the file, or the third array would
        // become the second.
        g->texcoord_arrays_ = {new NyxTexCoordArray2f(4), nullptr, new NyxTexCoordArray2f(4)};
        KbxRef<NyxIndexArray16> shared = new NyxIndexArray16(GL_TRIANGLE_STRIP);
        for (int i : {0, 1, 3, 2}) shared->addIndex(i);
        for (char const* name : {"plain", "blended"}) {
            KbxRef<NyxIndexRender> part = new NyxIndexRender(&scene_);
            part->name_ = name;
            part->addIndexArray(shared.get());
            part->state_ = new NyxState;
            if (name[0] == 'b') part->state_->enable(GL_BLEND);
            g->addChild(part.get());
        }
        return g;
    }
    // Returns null when the load refuses the file; err then has what was printed. The capture
    // begins after the save, so it holds the load's messages only.
    KbxRef<NyxGroup> roundTrip(NyxGroup const* root, std::string* err = nullptr) {
        std::string const path = tmp_.file("m" + std::to_string(files_++) + ".nyx");
        NyxNativeIO out;
        EXPECT_TRUE(out.save(root, path.c_str(), nullptr));
        NyxNativeIO in;
        vttest::StderrCapture capture;
        KbxRef<NyxGroup> back = in.load(&scene_, path.c_str(), nullptr, nullptr);
        if (err) *err = capture.text();
        return back;
    }
    NyxContext context_;
    NyxScene scene_;
    vttest::TempDir tmp_;
    int files_ = 0;
};

TEST_F(NyxMeshTest, FilesShareArraysAndMarkBlendedPartsLast) {
    KbxRef<NyxGroup> back = roundTrip(mesh().get());
    auto* g = dynamic_cast<NyxVertexArrayGroup*>(back.get());
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->texcoord_arrays_.size(), 3u);
    EXPECT_TRUE(g->texcoord_arrays_[0] && !g->texcoord_arrays_[1] && g->texcoord_arrays_[2]);
    EXPECT_EQ(g->vertex_array_->getSize(), 4);
    auto* plain = dynamic_cast<NyxIndexRender*>(g->findNode("plain"));
    auto* blended = dynamic_cast<NyxIndexRender*>(g->findNode("blended"));
    ASSERT_TRUE(plain && blended);
    // The same pointer, not just equal indices: the parts still share one array after loading.
    EXPECT_EQ(plain->getIndexArrays()[0].get(), blended->getIndexArrays()[0].get());
    EXPECT_EQ(plain->getIndexArrays()[0]->mode_, unsigned(GL_TRIANGLE_STRIP));
    // mesh() does not set render_last_; it follows from GL_BLEND in the part's state.
    EXPECT_FALSE(plain->render_last_);
    EXPECT_TRUE(blended->render_last_);
}

TEST_F(NyxMeshTest, IndicesBeyondTheVerticesAreRefusedAtLoad) {
    KbxRef<NyxVertexArrayGroup> g = mesh();
    KbxRef<NyxIndexRender> wild = new NyxIndexRender(&scene_);
    KbxRef<NyxIndexArray32> far = new NyxIndexArray32(GL_TRIANGLES);
    for (int i : {0, 1, 4}) far->addIndex(i);  // 4 vertices: index 4 is one too far
    wild->addIndexArray(far.get());
    g->addChild(wild.get());
    std::string err;
    // Saving such a graph succeeds, which roundTrip checks; the load rejects the whole file and
    // not just the bad part.
    EXPECT_FALSE(roundTrip(g.get(), &err));
    EXPECT_NE(err.find("index beyond the vertices"), std::string::npos) << err;
}

TEST_F(NyxMeshTest, SphereOfTheIndexedPointsWithTheGroupsVertices) {
    KbxRef<NyxVertexArrayGroup> g = mesh();
    NyxNode* part = g->findNode("plain");
    g->recalcBSphere();
    // The points span a box with its centre at (1, 2, 2), and the corner (0, 0, 0) is sqrt(1 + 4 +
    // 4) = 3 away from it.
    EXPECT_EQ(part->bs_center_, AmxPoint3f(1, 2, 2));
    EXPECT_FLOAT_EQ(part->bs_radius_, 3);
    EXPECT_EQ(context_.vertexArray(), nullptr);  // restored

    KbxRef<NyxIndexRender> alone = new NyxIndexRender(&scene_);
    // A part without a group has no vertices to measure. The 7 shows that the failed calculation
    // leaves the old radius as it was.
    alone->bs_radius_ = 7;
    vttest::StderrCapture capture;
    alone->recalcBSphere();
    EXPECT_EQ(capture.text(), "NyxIndexRender: error: couldn't calculate bsphere!\n");
    EXPECT_EQ(alone->bs_radius_, 7);
}

// Models are measured on loader threads too: the drawing thread's context
// keeps its arrays while any group measures, here or elsewhere.
TEST_F(NyxMeshTest, MeasuringLeavesTheContextsArraysAlone) {
    // Notes which vertex array the context holds in the middle of the group's measuring, the
    // moment at which a change would disturb a drawing thread.
    struct Watcher : NyxIndexRender {
        using NyxIndexRender::NyxIndexRender;
        void recalcBSphere() override {
            seen = NyxContext::getCurrent() ? NyxContext::getCurrent()->vertexArray() : nullptr;
            NyxIndexRender::recalcBSphere();
        }
        NyxVertexArray const* seen = nullptr;
    };
    KbxRef<NyxVertexArrayGroup> drawn = mesh();
    context_.applyVertexArray(drawn->vertex_array_);
    for (bool other_thread : {false, true}) {
        SCOPED_TRACE(other_thread ? "loader thread" : "drawing thread");
        KbxRef<NyxVertexArrayGroup> g = mesh();
        KbxRef<Watcher> watcher = new Watcher(&scene_);
        for (auto const& a : static_cast<NyxIndexRender*>(g->findNode("plain"))->getIndexArrays())
            watcher->addIndexArray(a.get());
        g->addChild(watcher.get());
        if (other_thread)
            std::thread([&] { g->recalcBSphere(); }).join();
        else
            g->recalcBSphere();
        // Holds on the loader thread too, so getCurrent() there gives the context made current by
        // the test's thread.
        EXPECT_EQ(watcher->seen, drawn->vertex_array_.get());
        EXPECT_EQ(watcher->bs_center_, AmxPoint3f(1, 2, 2));
        EXPECT_FLOAT_EQ(watcher->bs_radius_, 3);
        EXPECT_EQ(context_.vertexArray(), drawn->vertex_array_.get());
    }
    context_.applyVertexArray(nullptr);
}

TEST_F(NyxMeshTest, CalcLightingLeavesOneTriangleListAndLighting) {
    KbxRef<NyxVertexArrayGroup> g = mesh();
    auto* part = static_cast<NyxIndexRender*>(g->findNode("plain"));
    // Put in before the lighting, to check that calcLighting adds to the state and does not
    // replace it.
    part->state_->addAttribute(new NyxColorAttribute(NyxColor4f(0.5f, 0.25f, 1, 1)));
    ASSERT_TRUE(part->calcLighting(Nyx::crease_angle));
    ASSERT_EQ(part->getIndexArrays().size(), 1u);
    EXPECT_EQ(part->getIndexArrays()[0]->mode_, unsigned(GL_TRIANGLES));
    EXPECT_EQ(part->getIndexArrays()[0]->getType(), NyxIndexArray16::Type());
    // Splitting at creases may add vertices, so the count has a lower bound only, while the other
    // arrays must grow in step.
    EXPECT_GE(g->vertex_array_->getSize(), 4);
    EXPECT_EQ(g->normal_array_->getSize(), g->vertex_array_->getSize());
    EXPECT_EQ(g->texcoord_arrays_[0]->getSize(), g->vertex_array_->getSize());
    EXPECT_TRUE(part->state_->isEnabled(GL_LIGHTING));
    EXPECT_NE(part->state_->getAttribute(NyxColorAttribute::Type()), nullptr);

    KbxRef<NyxIndexRender> orphan = new NyxIndexRender(&scene_);
    orphan->name_ = "orphan";
    vttest::StderrCapture capture;
    EXPECT_FALSE(orphan->calcLighting(79));
    EXPECT_EQ(capture.text(), "Couldn't find vertex array group for node orphan\n");
}

class NyxMeshGLTest : public scenetest::SceneGLTest {};

TEST_F(NyxMeshGLTest, DrawsOnlyWhatTheCurrentArraysHold) {
    KbxRef<NyxVertexArrayGroup> g = new NyxVertexArrayGroup(&scene_);
    KbxRef<NyxVertexArray3f> v = new NyxVertexArray3f;
    for (auto p : {AmxPoint3d(0, 0, 0), AmxPoint3d(2, 0, 0), AmxPoint3d(0, 2, 0), AmxPoint3d(4, 4, 0)})
        v->addPoint3d(p);
    g->vertex_array_ = v.get();
    KbxRef<NyxColorArray4ub> c = new NyxColorArray4ub(3);  // one short of the vertices
    for (int i = 0; i < 3; ++i) c->setColor4f(i, NyxColor4f(0, 0, 1, 1));
    g->color_array_ = c.get();
    KbxRef<NyxIndexRender> part = new NyxIndexRender(&scene_);
    KbxRef<NyxIndexArray16> good = new NyxIndexArray16(GL_TRIANGLES), bad = new NyxIndexArray16(GL_TRIANGLES);
    for (int i : {0, 1, 2}) good->addIndex(i);
    for (int i : {1, 3, 2}) bad->addIndex(i);  // vertex 3 has no colour
    // Index arrays are checked one by one: good is drawn although bad, in the same part, reaches
    // past the three colours.
    part->addIndexArray(good.get());
    part->addIndexArray(bad.get());
    g->addChild(part.get());

    glClear(GL_COLOR_BUFFER_BIT);
    // The part is redrawn directly, not through its group, so the group's arrays have to be
    // applied by hand. They stay in place for the second redraw.
    g->applyArrays();
    NyxCamera camera;
    part->redraw(camera, AmxTransform3f());
    // One unit spans about 64 pixels: (30, 30) lies inside the triangle that ends at x + y = 2,
    // and (200, 200) inside the one that was left out.
    EXPECT_EQ(readPixel(30, 30)[2], 255);
    EXPECT_EQ(readPixel(200, 200)[2], 0);  // the short colour array kept it out

    // Highlighted: filled in its colour, then green lines on top.
    part->setHighlighting(true);
    glClear(GL_COLOR_BUFFER_BIT);
    part->redraw(camera, AmxTransform3f());
    EXPECT_EQ(readPixel(30, 30)[2], 255);
    // A line may land a pixel beside the ideal edge, so a 5 by 5 block around its middle, (64,
    // 64), is searched.
    bool green_edge = false;  // somewhere on the diagonal edge
    for (int x = 62; x <= 66; ++x)
        for (int y = 62; y <= 66; ++y) green_edge = green_edge || readPixel(x, y)[1] == 255;
    EXPECT_TRUE(green_edge);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST) == GL_FALSE);
    EXPECT_EQ(glErrors(), 0u);
}

}  // namespace
