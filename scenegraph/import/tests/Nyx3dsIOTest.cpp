// 3DS import: materials into states, meshes into vertex array groups, the
// chunk walker's refusals, and assimp's 3DS files read with assimp's counts.

#include <GL/gl.h>

#include <cmath>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ImportTestFiles.h"
#include "Nyx3dsIO.h"
#include "NyxBlendFunc.h"
#include "NyxImport.h"
#include "NyxIndexRender.h"
#include "NyxLightWaveIO.h"
#include "NyxMaterialAttribute.h"
#include "NyxScene.h"
#include "NyxShininess.h"
#include "NyxTexture2D.h"
#include "NyxTextureManager.h"
#include "NyxVertexArrayGroup.h"
#include "RunProgram.h"
#include "TestSupport.h"

using namespace importtest;

namespace {

// The result of one load. top holds the reference to the graph; meshes and parts are plain
// pointers into it, in the order findType lists them, so use them while the Loaded is alive. After
// a failed load top is null and both lists are empty.
struct Loaded {
    KbxRef<NyxGroup> top;
    std::vector<NyxVertexArrayGroup*> meshes;
    std::vector<NyxIndexRender*> parts;
};

// Writes bytes to m.3ds in tmp and loads that file, so each test goes through the real file
// reading path. With manager left null, textures go to the manager of the scene below.
Loaded load3ds(vttest::TempDir const& tmp, std::string const& bytes, char const* texture_path = nullptr,
               NyxTextureManager* manager = nullptr) {
    // One scene serves every call in the process, so what a load leaves in it is still there for
    // later tests. A test that looks textures up by name should pass a manager of its own.
    static NyxScene scene;
    Loaded l;
    Nyx3dsIO io;
    l.top = io.load(&scene, tmp.write("m.3ds", bytes).c_str(), texture_path, manager);
    // A refused file is handed back rather than asserted on here, so callers check top or the list
    // sizes before they index into meshes or parts.
    if (!l.top) return l;
    std::vector<KbxRef<NyxNode>> found;
    l.top->findType(NyxVertexArrayGroup::Type(), found);
    for (auto& n : found) l.meshes.push_back(static_cast<NyxVertexArrayGroup*>(n.get()));
    // Emptied between the two searches, so that no vertex array group from the first can reach the
    // unchecked cast to NyxIndexRender below.
    found.clear();
    l.top->findType(NyxIndexRender::Type(), found);
    for (auto& n : found) l.parts.push_back(static_cast<NyxIndexRender*>(n.get()));
    return l;
}

// Joins the index arrays of a part into one list, in order and whatever their index width. Each
// run of three entries is one triangle.
std::vector<int> indices(NyxIndexRender const* part) {
    std::vector<int> out;
    for (auto const& a : part->getIndexArrays())
        for (int i = 0; i < a->getSize(); ++i) out.push_back(a->getIndex(i));
    return out;
}

// A material chunk with its name first and the further sub-chunks after it, in the order given.
// Without any, the importer's defaults show through.
C3 material(std::string const& name, std::vector<C3> const& more = {}) {
    C3 m(0xAFFF);
    m.add(C3(0xA000).str(name));
    for (C3 const& c : more) m.add(c);
    return m;
}

// The unit square as a mesh. The extra chunks go inside the face chunk, behind the face list,
// which is where a material's face numbers belong. Both triangles run counter-clockwise seen from
// +z: (1,0,0) × (1,1,0) = (0,0,1).
C3 squareMesh(std::vector<C3> const& face_subchunks = {}) {
    C3 f = faces({{0, 1, 2}, {0, 2, 3}});
    for (C3 const& c : face_subchunks) f.add(c);
    return C3(0x4100).add(vertices(squareXYZ())).add(f);
}

// A part without a diffuse attribute gives -1 in every channel, a value no expectation here asks
// for, so a missing attribute fails the comparison instead of crashing.
NyxColor4f diffuseOf(NyxIndexRender const* part) {
    auto const* d = static_cast<NyxDiffuse const*>(part->state_->getAttribute(NyxDiffuse::Type()));
    return d ? d->front_ : NyxColor4f{-1, -1, -1, -1};
}

}  // namespace

// The mesh has no 0x4130 chunk, so nothing ties its faces to a material. Red stands before blue in
// the file; picking the last one instead would swap the r and b values checked below.
TEST(Nyx3dsIO, FacesWithoutMaterialChunkTakeTheFirstMaterial) {
    vttest::TempDir tmp;
    C3 red = material("red", {C3(0xA020).add(rgbFloat(1, 0, 0))});
    C3 blue = material("blue", {C3(0xA020).add(rgbFloat(0, 0, 1))});
    Loaded l = load3ds(tmp, file3ds({red, blue, object("plate", squareMesh())}));
    ASSERT_EQ(l.meshes.size(), 1u);
    ASSERT_EQ(l.parts.size(), 1u);
    EXPECT_EQ(l.parts[0]->name_, "plate");
    EXPECT_EQ(indices(l.parts[0]), (std::vector<int>{0, 1, 2, 0, 2, 3}));
    NyxColor4f const d = diffuseOf(l.parts[0]);
    EXPECT_EQ(d.r, 1.0f);
    EXPECT_EQ(d.b, 0.0f);
    // The two triangles lie in one plane, so corners 0 and 2, which they share, are not split and
    // the four points of the file stay four.
    EXPECT_EQ(l.meshes[0]->vertex_array_->getSize(), 4);
    // A flat square keeps one normal, along +z.
    EXPECT_NEAR(l.meshes[0]->normal_array_->getVector3d(0).z, 1.0, 1e-6);
}

// Each case adds at most one chunk to a bare material, so a difference from the "plain" row comes
// from that chunk. Transparency 50 gives alpha 1 - 0.5 = 0.5, and shininess 50 gives 0.5 * 128 =
// 64, the top of OpenGL's exponent range being 128.
TEST(Nyx3dsIO, MaterialsBecomeStates) {
    vttest::TempDir tmp;
    struct Case {
        char const* what;
        std::vector<C3> chunks;
        bool blend;
        float alpha, shininess;
        bool two_sided;
    } const cases[] = {
        {"plain", {}, false, 1.0f, 0.0f, false},
        {"transparency 50", {percent(0xA050, 50)}, true, 0.5f, 0.0f, false},
        {"transparency 0", {percent(0xA050, 0)}, false, 1.0f, 0.0f, false},
        {"shininess 50", {percent(0xA041, 50)}, false, 1.0f, 64.0f, false},
        {"two-sided", {C3(0xA081)}, false, 1.0f, 0.0f, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // The material lists face 0 of the two. Once a mesh has such a list, a face that is in
        // none is not drawn, hence 3 indices below and not 6.
        Loaded l = load3ds(tmp, file3ds({material("m", c.chunks), object("o", squareMesh({faceMaterial("m", {0})}))}));
        ASSERT_EQ(l.parts.size(), 1u);
        NyxState const& s = *l.parts[0]->state_;
        EXPECT_EQ(s.isEnabled(GL_BLEND), c.blend);
        // Asked separately from isEnabled: an opaque material has to report blending as disabled,
        // and merely not reporting it as enabled is not enough.
        EXPECT_EQ(s.isDisabled(GL_BLEND), !c.blend);
        EXPECT_EQ(s.getAttribute(NyxBlendFunc::Type()) != nullptr, c.blend);
        for (std::uint32_t cap : {GL_DEPTH_TEST, GL_LIGHTING, GL_CULL_FACE}) EXPECT_TRUE(s.isEnabled(cap));
        EXPECT_FLOAT_EQ(diffuseOf(l.parts[0]).a, c.alpha);
        auto const* shine = static_cast<NyxShininess const*>(s.getAttribute(NyxShininess::Type()));
        ASSERT_NE(shine, nullptr);
        EXPECT_FLOAT_EQ(shine->front_, c.shininess);
        // One face; a two-sided material gives it twice, the second wound back.
        std::vector<int> const tri = indices(l.parts[0]);
        ASSERT_EQ(tri.size(), c.two_sided ? 6u : 3u);
        if (c.two_sided) {
            int const v0 = tri[3], v1 = tri[4], v2 = tri[5];
            // Entries 3 to 5 are the back side. A vertex carries one normal, so the back needs
            // vertices of its own to be lit from behind.
            EXPECT_NE(v0, tri[0]);  // split off: its normal points the other way
            auto const n = l.meshes[0]->normal_array_->getVector3d(v0);
            EXPECT_NEAR(n.z, -1.0, 1e-6);
            (void)v1, (void)v2;
        }
    }
}

// Directories are cut off at both kinds of slash, the rest is lower-cased and put behind the
// texture directory, "." when none is given: "..\\..\\etc\\Passwd.PNG" with "tex" becomes
// "tex/passwd.png". No image files are written here; the test compares names, not pixels.
TEST(Nyx3dsIO, TextureMapsAreBareNamesInTheTextureDirectory) {
    vttest::TempDir tmp;
    NyxTextureManager manager;
    struct Case {
        std::string map;
        char const* texture_path;
        unsigned options;
        std::string file;
        std::uint32_t wrap;
    } const cases[] = {
        {"Wood.JPG", "tex", 0, "tex/wood.jpg", GL_REPEAT},
        {"Wood.JPG", nullptr, 0x10, "./wood.jpg", GL_CLAMP},
        {"..\\..\\etc\\Passwd.PNG", "tex", 0, "tex/passwd.png", GL_REPEAT},
        {"/etc/shadow.bmp", "tex", 0, "tex/shadow.bmp", GL_REPEAT},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.map);
        C3 map(0xA200);
        // The map's name and its option bits are sub-chunks of the texture chunk. In the second
        // case bit 0x10 turns GL_REPEAT into GL_CLAMP, for both directions.
        map.add(C3(0xA300).str(c.map)).add(C3(0xA351).u16(c.options));
        Loaded l = load3ds(tmp, file3ds({material("m", {map}), object("o", squareMesh())}), c.texture_path, &manager);
        ASSERT_EQ(l.parts.size(), 1u);
        NyxState& s = *l.parts[0]->state_;
        EXPECT_TRUE(s.getTextureUnit(0)->isEnabled(GL_TEXTURE_2D));
        auto* t = dynamic_cast<NyxTexture2D*>(s.getTextureUnit(0)->texture_.get());
        ASSERT_NE(t, nullptr);
        ASSERT_NE(t->getImageReader(), nullptr);
        EXPECT_EQ(t->getImageReader()->fileName(), c.file);
        // The manager knows the texture by its full resulting path. All cases share one manager,
        // but each ends in a different path, so a lookup cannot meet the texture of an earlier
        // case.
        EXPECT_EQ(manager.findTexture(c.file).get(), t);
        EXPECT_EQ(t->wrap_s_, c.wrap);
        EXPECT_EQ(t->wrap_t_, c.wrap);
        // A textured material draws its texture unlit-white.
        EXPECT_EQ(diffuseOf(l.parts[0]).g, 1.0f);
    }
}

TEST(Nyx3dsIO, ChunkOrderInsideTheMeshDoesNotMatter) {
    vttest::TempDir tmp;
    C3 f = faces({{0, 1, 2}, {0, 2, 3}});
    C3 late(0x4100);
    // Faces come before the points they index. An importer that checked or resolved corners while
    // reading the face chunk would find no points yet and drop them all.
    late.add(f).add(vertices(squareXYZ()));
    C3 const m = material("m");
    Loaded a = load3ds(tmp, file3ds({m, object("o", squareMesh())}));
    Loaded b = load3ds(tmp, file3ds({m, object("o", late)}));
    ASSERT_EQ(a.parts.size(), 1u);
    ASSERT_EQ(b.parts.size(), 1u);
    EXPECT_EQ(indices(a.parts[0]), indices(b.parts[0]));
    EXPECT_EQ(a.meshes[0]->vertex_array_->getSize(), b.meshes[0]->vertex_array_->getSize());
}

TEST(Nyx3dsIO, CubeOfSharedVerticesGetsFlatNormals) {
    vttest::TempDir tmp;
    std::vector<float> xyz;
    // The bits of i are the coordinates: x is bit 0, y bit 1, z bit 2, so point 5 (binary 101) is
    // (1, 0, 1). The triangle table below relies on this numbering.
    for (int i = 0; i < 8; ++i) xyz.insert(xyz.end(), {float(i & 1), float(i >> 1 & 1), float(i >> 2 & 1)});
    std::vector<Tri> const tris = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                                   {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
    Loaded l = load3ds(tmp, file3ds({material("m"), object("cube", C3(0x4100).add(vertices(xyz)).add(faces(tris)))}));
    ASSERT_EQ(l.meshes.size(), 1u);
    NyxVertexArrayGroup const& g = *l.meshes[0];
    // Three sides meet at right angles in each corner and each needs its own normal, so the 8
    // points become 8 * 3 = 24 vertices.
    EXPECT_EQ(g.vertex_array_->getSize(), 24);
    std::vector<int> const tri = indices(l.parts[0]);
    ASSERT_EQ(tri.size(), 36u);
    for (size_t t = 0; t < tri.size(); t += 3) {
        AmxVector3d const n0 = g.normal_array_->getVector3d(tri[t]);
        for (int k = 1; k < 3; ++k) {
            AmxVector3d const n = g.normal_array_->getVector3d(tri[t + k]);
            // A dot product of 1 between unit normals means they are the same, so each triangle is
            // shaded flat.
            EXPECT_NEAR(n.x * n0.x + n.y * n0.y + n.z * n0.z, 1.0, 1e-6);
        }
        // For a unit vector the absolute components add up to 1 when it lies along an axis and to
        // more otherwise, up to about 1.73 on the diagonal. This catches normals averaged over a
        // corner.
        EXPECT_NEAR(std::fabs(n0.x) + std::fabs(n0.y) + std::fabs(n0.z), 1.0, 1e-6);
    }
}

// Vertices split at creases can take a mesh beyond what 16-bit indices
// reach: its triangles then come in a 32-bit array and still name the
// file's corners.
TEST(Nyx3dsIO, MeshesGrownBeyond16BitIndicesStayWhole) {
    vttest::TempDir tmp;
    // A strip of random triangles: most neighbours meet at the crease angle
    // or more, so most points are split two or three ways.
    std::mt19937 gen(26);
    // The generator has a fixed seed, so every run on the same standard library builds the same
    // mesh and the split count checked below does not vary.
    std::uniform_real_distribution<float> coord(0, 10);
    // The file itself stores counts and corners in 16 bits, so 45000 points and 44998 triangles
    // must stay below 65536. Splitting alone has to carry the mesh past that limit.
    int const n = 45000;
    std::vector<float> xyz;
    for (int i = 0; i < 3 * n; ++i) xyz.push_back(coord(gen));
    std::vector<Tri> strip;
    for (unsigned i = 0; i + 2 < unsigned(n); ++i) strip.push_back({i, i + 1, i + 2});
    Loaded l = load3ds(tmp, file3ds({material("m"), object("s", C3(0x4100).add(vertices(xyz)).add(faces(strip)))}));
    ASSERT_EQ(l.parts.size(), 1u);
    NyxVertexArray const& v = *l.meshes[0]->vertex_array_;
    // Guards the test's own premise: 16-bit indices reach 65536 vertices, 0 to 65535, so with
    // fewer the 32-bit case would not be exercised at all.
    ASSERT_GT(v.getSize(), 65536);
    ASSERT_EQ(l.parts[0]->getIndexArrays().size(), 1u);
    NyxIndexArray const& ia = *l.parts[0]->getIndexArrays()[0];
    EXPECT_EQ(ia.getType(), NyxIndexArray32::Type());
    ASSERT_EQ(ia.getSize(), 3 * int(strip.size()));
    for (size_t t = 0; t < strip.size(); ++t) {
        unsigned const corners[3] = {strip[t].a, strip[t].b, strip[t].c};
        for (int k = 0; k < 3; ++k) {
            // Splitting renumbers vertices, so the corners are compared by position and not by
            // index. A float widened to double and cast back is unchanged, which allows the exact
            // comparison.
            AmxPoint3d const p = v.getPoint3d(ia.getIndex(int(3 * t) + k));
            ASSERT_EQ(float(p.x), xyz[3 * corners[k]]) << "triangle " << t;
            ASSERT_EQ(float(p.z), xyz[3 * corners[k] + 2]) << "triangle " << t;
        }
    }
}

// Damage: the walker refuses bad lengths and ends the parse, keeping what
// was built; faces that name missing vertices or faces are left out.
TEST(Nyx3dsIO, DamagedFilesEndTheParseSafely) {
    vttest::TempDir tmp;
    C3 const m = material("m");
    // An intact mesh put in front of the damage in the first three cases. It must still be in the
    // result, which is why they expect one mesh.
    std::string const good_mesh = object("first", squareMesh()).bytes();
    // The enclosing chunks carry true lengths, so the fault lies in the innermost chunk alone: one
    // claims 4000 bytes but has 8, one claims 3 and one 0, both less than the 6-byte header. Going
    // on by a length of 0 would leave a walker on the same spot for ever.
    struct Case {
        char const* what;
        std::string bytes;
        char const* message;
        size_t meshes;
    } cases[] = {
        {"sub-chunk longer than its parent",
         C3(0x4D4D).add(C3(0x3D3D).add(m).raw(good_mesh).raw(C3(0x4000).str("x").bytes(4000))).bytes(),
         "Chunk is longer than parent chunk", 1},
        {"length below its header",
         C3(0x4D4D).add(C3(0x3D3D).add(m).raw(good_mesh).raw(C3(0x0100).f32(1).bytes(3))).bytes(), "shorter than its header",
         1},
        {"zero length", C3(0x4D4D).add(C3(0x3D3D).add(m).raw(good_mesh).raw(std::string(6, '\0'))).bytes(),
         "shorter than its header", 1},
        {"undefined material", file3ds({m, object("o", squareMesh({faceMaterial("nope", {0})}))}),
         "Undefined reference to material \"nope\"", 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        vttest::StderrCapture err;
        Loaded l = load3ds(tmp, c.bytes);
        EXPECT_NE(err.text().find(c.message), std::string::npos);
        // Damage is reported on stderr and still gives a group, even an empty one as in the
        // undefined material case. Null is kept for a file that cannot be opened.
        ASSERT_TRUE(l.top);
        EXPECT_EQ(l.meshes.size(), c.meshes);
    }
    // Indices beyond the vertices and face numbers beyond the faces.
    C3 bad(0x4100);
    // Four points and two faces. Face 1 falls out for its corner 9, and the material's entry 5
    // names no face, which leaves face 0 and its indices 0, 1, 2.
    bad.add(vertices(squareXYZ())).add(faces({{0, 1, 2}, {0, 2, 9}}).add(faceMaterial("m", {0, 1, 5})));
    Loaded l = load3ds(tmp, file3ds({m, object("o", bad)}));
    ASSERT_EQ(l.parts.size(), 1u);
    EXPECT_EQ(indices(l.parts[0]), (std::vector<int>{0, 1, 2}));
    // A handler that reads less than its chunk: the walker goes on at the
    // chunk's end, so bytes after the name are not taken for a colour chunk.
    C3 padded(0xAFFF);
    // The name chunk's length covers "m", its terminator and a complete green colour chunk behind
    // it. A walker that resumed where the string ended would read that colour.
    padded.add(C3(0xA000).str("m").raw(C3(0xA020).add(rgbFloat(0, 1, 0)).bytes()));
    Loaded p = load3ds(tmp, file3ds({padded, object("o", squareMesh())}));
    ASSERT_EQ(p.parts.size(), 1u);
    // 0.8 is the default of a material without a colour; 1 would mean the hidden chunk was taken.
    EXPECT_FLOAT_EQ(diffuseOf(p.parts[0]).g, 0.8f);
    // Not a file at all.
    vttest::StderrCapture err;
    Nyx3dsIO io;
    NyxScene scene;
    EXPECT_FALSE(io.load(&scene, tmp.file("missing.3ds").c_str(), nullptr, nullptr));
    EXPECT_NE(err.text().find("Failed to open"), std::string::npos);
}

// Without a manager of their own, both importers put their textures into
// the scene's, so two models naming one file share its texture.
TEST(Nyx3dsIO, TexturesGoToTheScenesManagerByDefault) {
    vttest::TempDir tmp;
    C3 map(0xA200);
    map.add(C3(0xA300).str("skin.png"));
    std::string const tds = tmp.write("m.3ds", file3ds({material("m", {map}), object("o", squareMesh())}));
    // The smallest LWO2 model that names the same image: one triangle and one surface, whose
    // planar Z-axis block refers to clip 1, the still "skin.png".
    std::string const lwo =
        tmp.write("m.lwo", lwoFile("LWO2", {tags({"s"}), points({0, 0, 0, 1, 0, 0, 0, 1, 0}), polygons({{0, 1, 2}}),
                                            stillClip(1, "skin.png"), surface("s", 1, 1, 1, {imageBlock(0, 2, 1)})}));
    NyxScene scene;
    std::vector<NyxTexture*> seen;
    // The 3DS file is loaded twice and the LightWave file once, so sharing is checked within one
    // importer as well as between the two.
    for (std::string const& path : {tds, tds, lwo}) {
        std::unique_ptr<NyxModelIO> io;
        if (path == tds)
            io = std::make_unique<Nyx3dsIO>();
        else
            io = std::make_unique<NyxLightWaveIO>();
        KbxRef<NyxGroup> model = io->load(&scene, path.c_str(), "tex", nullptr);
        ASSERT_TRUE(model);
        std::vector<KbxRef<NyxNode>> parts;
        model->findType(NyxIndexRender::Type(), parts);
        ASSERT_EQ(parts.size(), 1u);
        // A plain pointer that outlives its model, which is released at the end of the round. It
        // is compared after the loop and not followed.
        seen.push_back(parts[0]->state_->getTextureUnit(0)->texture_.get());
    }
    NyxTexture* const shared = scene.texture_manager_.findTexture("tex/skin.png").get();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(seen, (std::vector<NyxTexture*>{shared, shared, shared}));
}

TEST(Nyx3dsIO, FactoryAnswersToTheForeignEndings) {
    // Registration comes before the calls to create, which picks the importer by the ending of the
    // name, upper or lower case alike. An ending nobody registered gives null.
    NyxImport::registerTypes();
    EXPECT_TRUE(dynamic_cast<Nyx3dsIO*>(NyxModelIO::create("plane.3DS").get()));
    EXPECT_TRUE(dynamic_cast<NyxLightWaveIO*>(NyxModelIO::create("glider.Lwo").get()));
    EXPECT_FALSE(NyxModelIO::create("model.obj"));
    EXPECT_FALSE(Nyx3dsIO().save(nullptr, "x.3ds", nullptr));
}

// assimp writes the 3DS files from OBJ models written here; we read them
// with the vertex, face and material counts that assimp's info reports.
TEST(Nyx3dsIO, AssimpFilesReadWithAssimpsCounts) {
    if (vttest::findProgram("assimp").empty()) GTEST_SKIP() << "assimp-utils not installed";
    vttest::TempDir tmp;
    tmp.write("m.mtl",
              "newmtl red\nKd 1 0 0\nKs 0.5 0.5 0.5\nNs 64\n"
              "newmtl glass\nKd 0 0 1\nd 0.5\nmap_Kd Wood.PNG\n"
              "newmtl green\nKd 0 1 0\n");
    // A box of two materials with texture coordinates, and a separate flat
    // roof of a third. No two faces that share a vertex meet at the crease
    // angle, so normal generation splits no vertex and the counts compare.
    std::string obj = "mtllib m.mtl\no box\n";
    // Corners are numbered by the bits of i as in the cube test, but OBJ counts from 1, so point i
    // is vertex i + 1 in the face lines below.
    for (int i = 0; i < 8; ++i)
        obj += "v " + std::to_string(i & 1) + " " + std::to_string(i >> 1 & 1) + " " + std::to_string(i >> 2 & 1) + "\n";
    obj += "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n";
    obj += "usemtl red\nf 1/1 3/2 4/3 2/4\nf 5/1 6/2 8/3 7/4\nf 1/1 2/2 6/3 5/4\n";
    obj += "usemtl glass\nf 3/1 7/2 8/3 4/4\nf 1/1 5/2 7/3 3/4\nf 2/1 4/2 8/3 6/4\n";
    obj += "o roof\nv 0 0 2\nv 1 0 2\nv 1 1 2\nv 0 1 2\nv 0.5 0.5 2.2\nusemtl green\n"
           "f 9 10 13\nf 10 11 13\nf 11 12 13\nf 12 9 13\n";
    tmp.write("m.obj", obj);
    std::string out;
    ASSERT_EQ(vttest::runProgram({"assimp", "export", tmp.file("m.obj"), tmp.file("m.3ds")}, out), 0) << out;
    ASSERT_EQ(vttest::runProgram({"assimp", "info", tmp.file("m.3ds")}, out), 0) << out;
    // Picks one number out of the info text. The leading newline ties the label to the start of a
    // line, so a longer label that ends in the same word does not match. A missing label fails the
    // test and gives -1, which no real count equals.
    auto count = [&](char const* what) {
        std::smatch m;
        std::regex const re(std::string("\n") + what + ": *([0-9]+)");
        EXPECT_TRUE(std::regex_search(out, m, re)) << what;
        return m.empty() ? -1 : std::stoi(m[1]);
    };
    Loaded l = load3ds(tmp, vttest::readFile(tmp.file("m.3ds")), tmp.path().c_str());
    ASSERT_TRUE(l.top);
    int vertices = 0, faces = 0;
    for (NyxVertexArrayGroup const* g : l.meshes) vertices += g->vertex_array_->getSize();
    // Quads were cut into triangles on the way, so faces are counted as index triples: 6 box sides
    // * 2 + 4 roof triangles = 16.
    for (NyxIndexRender const* p : l.parts) faces += static_cast<int>(indices(p).size() / 3);
    EXPECT_EQ(vertices, count("Vertices"));
    EXPECT_EQ(faces, count("Faces"));
    // Parts can stand for materials because each of the three materials is used in one object; a
    // material used in two meshes would give two parts.
    EXPECT_EQ(static_cast<int>(l.parts.size()), count("Materials"));
    EXPECT_EQ(static_cast<int>(l.meshes.size()), count("Meshes"));
}
