// LightWave export: the LWO2 layout byte for byte, triangles from every
// primitive mode through the transforms above them, large objects in the
// four-byte index form, surfaces that stay apart on reading, write failures,
// and assimp opening what we write with the same counts.

#include <GL/gl.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "NyxColorAttribute.h"
#include "NyxLightWaveIO.h"
#include "NyxLwoObject.h"
#include "NyxMaterialAttribute.h"
#include "NyxScene.h"
#include "NyxTransform.h"
#include "NyxVertexArrayGroup.h"
#include "TestSupport.h"

namespace {

// The nodes of every test take this scene's address when they are built. At namespace scope it
// outlives them, since the tests hold their nodes in local references.
NyxScene scene;

// Sets positions only, so a mesh exports without a texture map unless the test assigns
// texcoord_arrays_, with one entry per point.
KbxRef<NyxVertexArrayGroup> mesh(std::vector<AmxPoint3d> const& points) {
    KbxRef<NyxVertexArrayGroup> g = new NyxVertexArrayGroup(&scene);
    KbxRef<NyxVertexArray3f> v = new NyxVertexArray3f;
    for (auto const& p : points) v->addPoint3d(p);
    g->vertex_array_ = v.get();
    return g;
}

// The parent keeps the new node alive, so callers may drop the returned reference. Parts are
// exported in the order they were added, which fixes the polygon order and the surface numbers the
// tests expect.
KbxRef<NyxIndexRender> part(std::uint32_t mode, std::vector<int> const& idx, NyxGroup* parent) {
    KbxRef<NyxIndexRender> r = new NyxIndexRender(&scene);
    KbxRef<NyxIndexArray16> a = new NyxIndexArray16(mode);
    for (int i : idx) a->addIndex(i);
    r->addIndexArray(a.get());
    parent->addChild(r.get());
    return r;
}

// Replaces any state the node had. A node without state is written under the "Default" surface,
// tag 0; one lit and coloured here gets a surface and a tag of its own.
void colour(NyxIndexRender* r, float red, float green, float blue) {
    r->state_ = new NyxState;
    r->state_->enable(GL_LIGHTING);
    r->state_->setNewDiffuse(GL_FRONT_AND_BACK, {red, green, blue, 1});
}

// EXPECT is used because gtest's fatal ASSERT macros return without a value and therefore need a
// void function. A failed read is recorded and the object is returned all the same.
NyxLwoObject reread(std::string const& path) {
    NyxLwoObject obj;
    EXPECT_TRUE(obj.read(path));
    return obj;
}

// Needs four bytes from at onwards. Each char goes through uint8_t first because plain char may be
// signed: the length byte 0xA4 of 164 would otherwise widen to 0xFFFFFFA4 and swamp the other
// bytes.
std::uint32_t be32(std::string const& s, size_t at) {
    return std::uint32_t(std::uint8_t(s[at])) << 24 | std::uint32_t(std::uint8_t(s[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(s[at + 2])) << 8 | std::uint8_t(s[at + 3]);
}

std::vector<AmxPoint3d> const tri3 = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};

}  // namespace

TEST(NyxLightWaveExport, OneTriangleFileByteForByte) {
    vttest::TempDir tmp;
    KbxRef<NyxGroup> root = new NyxGroup(&scene);
    KbxRef<NyxVertexArrayGroup> g = mesh(tri3);
    root->addChild(g.get());
    KbxRef<NyxIndexRender> r = part(GL_TRIANGLES, {0, 1, 2}, g.get());
    NyxLightWaveIO io;
    ASSERT_TRUE(io.save(root.get(), tmp.file("a.lwo").c_str(), nullptr));
    std::string const a = vttest::readFile(tmp.file("a.lwo"));
    // 12 bytes of FORM header and type, then whole chunks: 16 for TAGS, 26 for LAYR, 44 for three
    // points, 20 for POLS, 16 for PTAG and 38 for SURF.
    ASSERT_EQ(a.size(), 172u);
    EXPECT_EQ(a.substr(0, 4), "FORM");
    // The FORM length leaves out its own id and length field: 172 - 8 = 164.
    EXPECT_EQ(be32(a, 4), 164u);
    // The literal is split after \x08 because a hex escape swallows every hex digit that follows,
    // and "Def" begins with three. The explicit length keeps the NUL bytes inside, at which the
    // plain constructor would stop.
    std::string const expect_head = std::string("LWO2TAGS\0\0\0\x08" "Default\0LAYR\0\0\0\x12", 28);
    EXPECT_EQ(a.substr(8, 28), expect_head);
    // POLS: FACE, 3 corners reversed; PTAG: polygon 0, tag 0; one SURF.
    size_t const pols = a.find("POLS");
    ASSERT_NE(pols, std::string::npos);
    // Length 12 is the FACE id, a two-byte corner count and three two-byte corners. The corners
    // are reversed because z is negated on writing: that mirrors the mesh, and the faces would
    // otherwise point the other way.
    EXPECT_EQ(a.substr(pols, 20), std::string("POLS\0\0\0\x0c" "FACE\0\x03\0\x02\0\x01\0\0", 20));
    EXPECT_EQ(a.substr(pols + 20, 16), std::string("PTAG\0\0\0\x08SURF\0\0\0\0", 16));
    EXPECT_EQ(a.substr(pols + 36, 8), std::string("SURF\0\0\0\x1e", 8));
    EXPECT_EQ(a.find("VMAP"), std::string::npos);

    // Lit and diffuse-coloured: a second surface of 32 bytes and tag 1.
    colour(r.get(), 1, 0.5f, 0.25f);
    ASSERT_TRUE(io.save(root.get(), tmp.file("b.lwo").c_str(), nullptr));
    std::string const b = vttest::readFile(tmp.file("b.lwo"));
    // The 50 extra bytes are 10 for the tag "surf00000" with its NUL and 40 for the new SURF chunk
    // with its header. The PTAG entry changes its value but not its size.
    EXPECT_EQ(be32(b, 4), 164u + 50u);
    NyxLwoObject obj = reread(tmp.file("b.lwo"));
    ASSERT_EQ(obj.tags, (std::vector<std::string>{"Default", "surf00000"}));
    ASSERT_EQ(obj.surfaces.size(), 2u);
    EXPECT_FLOAT_EQ(obj.surfaces[1].color[1], 0.5f);
    EXPECT_EQ(obj.layers[0].polygons[0].surface, 1);
}

TEST(NyxLightWaveExport, TrianglesFromEveryModeThroughTransforms) {
    vttest::TempDir tmp;
    KbxRef<NyxGroup> root = new NyxGroup(&scene);
    KbxRef<NyxVertexArrayGroup> g = mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}, {1, 2, 3}});
    root->addChild(g.get());
    AmxTransform3f shift;
    shift.setTranslate(10, 0, 0);
    KbxRef<NyxTransform> t = new NyxTransform(&scene, shift);
    g->addChild(t.get());
    // The transform is the group's first child, so this triangle becomes the first polygon. Its
    // corners keep their numbers: placing a point does not add a second one.
    part(GL_TRIANGLES, {4, 1, 2}, t.get());
    part(GL_TRIANGLE_STRIP, {0, 1, 2, 3}, g.get());
    part(GL_TRIANGLE_FAN, {1, 2, 3, 0}, g.get());
    // Seven indices make two triangles; the leftover 4 starts no third one.
    part(GL_TRIANGLES, {1, 2, 3, 3, 2, 1, 4}, g.get());
    KbxRef<NyxIndexRender> lit = part(GL_LINES, {0, 1}, g.get());
    lit->state_ = new NyxState;
    lit->state_->enable(GL_LIGHTING);
    lit->state_->addAttribute(new NyxColorAttribute({0, 1, 0, 1}));
    NyxLightWaveIO io;
    ASSERT_TRUE(io.save(root.get(), tmp.file("m.lwo").c_str(), nullptr));
    NyxLwoObject obj = reread(tmp.file("m.lwo"));
    ASSERT_EQ(obj.layers.size(), 1u);
    auto const& l = obj.layers[0];
    std::vector<std::vector<std::uint32_t>> corners;
    for (auto const& p : l.polygons) corners.push_back(p.corners);
    // Each triangle is reversed. The strip 0, 1, 2, 3 stands for (0, 1, 2) and (2, 1, 3), the
    // second turned to keep the winding; the fan 1, 2, 3, 0 stands for (1, 2, 3) and (1, 3, 0).
    EXPECT_EQ(corners, (std::vector<std::vector<std::uint32_t>>{
                           {2, 1, 4}, {2, 1, 0}, {3, 1, 2}, {3, 2, 1}, {0, 3, 1}, {3, 2, 1}, {1, 2, 3}}));
    // Point 4 is used only under the transform: written placed, z negated.
    EXPECT_EQ(l.points[4].x, 11.0f);
    EXPECT_EQ(l.points[4].y, 2.0f);
    EXPECT_EQ(l.points[4].z, -3.0f);
    // A line node with a colour attribute is a surface, but adds no polygon.
    EXPECT_EQ(obj.tags.back(), "surf00004");
    // The surface is numbered 4 although its node is the only coloured one, because the four parts
    // before it count too.
    EXPECT_FLOAT_EQ(obj.surfaces.back().color[1], 1.0f);
}

// Several groups: numbers of the second start after the first; every
// coloured node gets a surface name of its own, so reading the file back
// gives every polygon to its own surface.
TEST(NyxLightWaveExport, GroupsKeepTheirSurfacesApartOnReimport) {
    vttest::TempDir tmp;
    KbxRef<NyxGroup> root = new NyxGroup(&scene);
    KbxRef<NyxVertexArrayGroup> a = mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    KbxRef<NyxVertexArrayGroup> b = mesh({{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}, {2, 2, 1}});
    // Only the second group has texture coordinates, so the single map read back must begin at
    // point 4, behind the first group's four points.
    b->texcoord_arrays_ = {new NyxTexCoordArray2f(5)};
    root->addChild(a.get());
    root->addChild(b.get());
    colour(part(GL_TRIANGLES, {0, 1, 2, 1, 3, 2}, a.get()).get(), 1, 0, 0);
    colour(part(GL_TRIANGLES, {0, 1, 2, 1, 3, 2}, b.get()).get(), 0, 0, 1);
    colour(part(GL_TRIANGLES, {2, 3, 4}, b.get()).get(), 0, 1, 0);
    NyxLightWaveIO io;
    ASSERT_TRUE(io.save(root.get(), tmp.file("m.lwo").c_str(), nullptr));
    NyxLwoObject obj = reread(tmp.file("m.lwo"));
    EXPECT_EQ(obj.tags, (std::vector<std::string>{"Default", "surf00000", "surf00001", "surf00002"}));
    ASSERT_EQ(obj.layers[0].polygons.size(), 5u);
    EXPECT_EQ(obj.layers[0].polygons[2].corners, (std::vector<std::uint32_t>{6, 5, 4}));
    ASSERT_EQ(obj.layers[0].vmaps.size(), 1u);
    EXPECT_EQ(obj.layers[0].vmaps[0].points.front(), 4u);

    NyxLightWaveIO in;
    KbxRef<NyxGroup> back = in.load(&scene, tmp.file("m.lwo").c_str(), nullptr, nullptr);
    ASSERT_TRUE(back);
    int triangles = 0;
    // The importer names a part after its surface, so a name shared by two exported nodes would
    // leave one of these lookups empty. The parts hold 6, 6 and 3 indices, hence 5 triangles.
    for (char const* name : {"surf00000", "surf00001", "surf00002"}) {
        auto* r = dynamic_cast<NyxIndexRender*>(back->findNode(name));
        ASSERT_NE(r, nullptr) << name;
        ASSERT_EQ(r->getIndexArrays().size(), 1u);
        triangles += r->getIndexArrays()[0]->getSize() / 3;
    }
    EXPECT_EQ(triangles, 5);
}

// From 0xFF00 on, point and polygon numbers take the four-byte form; our
// reader and assimp both read every polygon back.
TEST(NyxLightWaveExport, LargeObjectsUseTheLongIndexForm) {
    vttest::TempDir tmp;
    int const quads = 180;  // 181 x 181 points: beyond 65 280
    std::vector<AmxPoint3d> pts;
    // Rows go outermost, so point (x, y) has the number y * 181 + x, which the index loop below
    // relies on.
    for (int y = 0; y <= quads; ++y)
        for (int x = 0; x <= quads; ++x) pts.emplace_back(x, y, 0.01 * ((x * 7 + y * 3) % 5));
    KbxRef<NyxGroup> root = new NyxGroup(&scene);
    KbxRef<NyxVertexArrayGroup> g = mesh(pts);
    root->addChild(g.get());
    std::vector<int> idx;
    for (int y = 0; y < quads; ++y)
        for (int x = 0; x < quads; ++x) {
            // The two triangles of a cell share the diagonal from p + 1 to p + 181. For the first
            // cell they are (0, 1, 181) and (1, 182, 181).
            int const p = y * (quads + 1) + x;
            idx.insert(idx.end(), {p, p + 1, p + quads + 1, p + 1, p + quads + 2, p + quads + 1});
        }
    // Built by hand because part() always makes a NyxIndexArray16.
    KbxRef<NyxIndexRender> r = new NyxIndexRender(&scene);
    KbxRef<NyxIndexArray32> a = new NyxIndexArray32(GL_TRIANGLES);
    for (int i : idx) a->addIndex(i);
    r->addIndexArray(a.get());
    g->addChild(r.get());
    colour(r.get(), 0.5f, 0.5f, 0.5f);
    NyxLightWaveIO io;
    std::string const path = tmp.file("big.lwo");
    ASSERT_TRUE(io.save(root.get(), path.c_str(), nullptr));
    NyxLwoObject obj = reread(path);
    auto const& l = obj.layers[0];
    ASSERT_EQ(l.points.size(), pts.size());
    ASSERT_EQ(l.polygons.size(), idx.size() / 3);
    size_t const last = l.polygons.size() - 1;
    EXPECT_EQ(l.polygons[last].corners, (std::vector<std::uint32_t>{std::uint32_t(idx[3 * last + 2]),
                                                                    std::uint32_t(idx[3 * last + 1]),
                                                                    std::uint32_t(idx[3 * last])}));
    EXPECT_EQ(l.polygons[last].surface, 1);

    Assimp::Importer importer;
    // Flags of 0 ask for no post-processing, so the counts are those of the file. The importer
    // owns the scene and must outlive every use of s.
    aiScene const* s = importer.ReadFile(path, 0);
    ASSERT_NE(s, nullptr) << importer.GetErrorString();
    unsigned faces = 0;
    for (unsigned m = 0; m < s->mNumMeshes; ++m) faces += s->mMeshes[m]->mNumFaces;
    EXPECT_EQ(faces, idx.size() / 3);
}

// assimp opens what we write and finds our polygons and surfaces.
TEST(NyxLightWaveExport, AssimpReadsOurFilesWithEqualCounts) {
    vttest::TempDir tmp;
    KbxRef<NyxGroup> root = new NyxGroup(&scene);
    KbxRef<NyxVertexArrayGroup> a = mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    a->texcoord_arrays_ = {new NyxTexCoordArray2f(4)};
    KbxRef<NyxVertexArrayGroup> b = mesh({{0, 0, 1}, {1, 0, 1}, {0, 1, 1}});
    root->addChild(a.get());
    root->addChild(b.get());
    colour(part(GL_TRIANGLES, {0, 1, 2}, a.get()).get(), 1, 0, 0);
    colour(part(GL_TRIANGLE_STRIP, {0, 1, 2, 3}, a.get()).get(), 0, 1, 0);
    // Without a state this part falls to the "Default" surface, which makes the third mesh and
    // material counted below.
    part(GL_TRIANGLES, {0, 1, 2}, b.get());
    NyxLightWaveIO io;
    std::string const path = tmp.file("m.lwo");
    ASSERT_TRUE(io.save(root.get(), path.c_str(), nullptr));
    Assimp::Importer importer;
    aiScene const* s = importer.ReadFile(path, 0);
    ASSERT_NE(s, nullptr) << importer.GetErrorString();
    unsigned faces = 0, vertices = 0;
    for (unsigned m = 0; m < s->mNumMeshes; ++m) {
        faces += s->mMeshes[m]->mNumFaces;
        vertices += s->mMeshes[m]->mNumVertices;
    }
    EXPECT_EQ(faces, 4u);
    // assimp gives every polygon corner a vertex of its own.
    EXPECT_EQ(vertices, 12u);
    // One mesh and one material per surface the polygons use.
    EXPECT_EQ(s->mNumMeshes, 3u);
    EXPECT_EQ(s->mNumMaterials, 3u);
}

TEST(NyxLightWaveExport, FailuresAreReported) {
    vttest::TempDir tmp;
    KbxRef<NyxGroup> root = new NyxGroup(&scene);
    NyxLightWaveIO io;
    // Nothing to write: refused before an existing file is touched.
    std::string const keep = tmp.write("keep.lwo", "precious");
    {
        vttest::StderrCapture err;
        EXPECT_FALSE(io.save(root.get(), keep.c_str(), nullptr));
        EXPECT_NE(err.text().find("Couldn't find any vertex groups!"), std::string::npos);
    }
    EXPECT_EQ(vttest::readFile(keep), "precious");
    KbxRef<NyxVertexArrayGroup> g = mesh(tri3);
    root->addChild(g.get());
    part(GL_TRIANGLES, {0, 1, 9}, g.get());  // beyond the vertices: left out
    vttest::StderrCapture err;
    EXPECT_FALSE(io.save(root.get(), tmp.file("no/such/dir.lwo").c_str(), nullptr));
    EXPECT_TRUE(io.save(root.get(), tmp.file("ok.lwo").c_str(), nullptr));
    // A bad index does not fail the export: its polygon is skipped with a message and the layer is
    // written without it.
    EXPECT_TRUE(reread(tmp.file("ok.lwo")).layers[0].polygons.empty());
    // /dev/full opens normally but refuses data, so this reaches a failure in writing, not in
    // opening. Systems without the device skip the check.
    if (std::ifstream("/dev/full").good()) {
        EXPECT_FALSE(io.save(root.get(), "/dev/full", nullptr));
    }
    std::string const log = err.text();
    EXPECT_NE(log.find("Couldn't open output file!"), std::string::npos);
    EXPECT_NE(log.find("left out"), std::string::npos);
}

TEST(NyxLightWaveExport, AFailedExportKeepsTheEarlierFile) {
    vttest::TempDir tmp;
    KbxRef<NyxGroup> root = new NyxGroup(&scene);
    KbxRef<NyxVertexArrayGroup> g = mesh(tri3);
    root->addChild(g.get());
    std::vector<int> many;
    // At 8 bytes a polygon, 3000 of them take 24000 bytes in POLS alone.
    for (int i = 0; i < 3000; ++i) many.insert(many.end(), {0, 1, 2});
    part(GL_TRIANGLES, many, g.get());
    NyxLightWaveIO io;
    std::string const earlier = tmp.file("model.lwo");
    ASSERT_TRUE(io.save(root.get(), earlier.c_str(), nullptr));
    std::string const before = vttest::readFile(earlier);
    // The size limit set below only interrupts the next save if the file is larger than that
    // limit.
    ASSERT_GT(before.size(), 4096u);
    part(GL_TRIANGLES, many, g.get());  // twice the polygons
    {
        vttest::FileSizeLimit full(4096);
        vttest::StderrCapture err;
        EXPECT_FALSE(io.save(root.get(), earlier.c_str(), nullptr));
        EXPECT_NE(err.text().find("writing " + earlier + " failed"), std::string::npos);
    }
    EXPECT_EQ(vttest::readFile(earlier), before);
    // Neither a partial nor a temporary file may remain beside the earlier one.
    EXPECT_EQ(vttest::listDir(tmp.path()), std::vector<std::string>{"model.lwo"});
}
