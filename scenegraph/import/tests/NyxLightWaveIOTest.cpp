// LightWave import: our LWO2/LWOB reader's records turned into one vertex
// array group, surfaces into states, clips into shared textures, texture
// projections into coordinates.

#include <GL/gl.h>

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ImportTestFiles.h"
#include "NyxLightWaveIO.h"
#include "NyxLwoObject.h"
#include "NyxMaterialAttribute.h"
#include "NyxScene.h"
#include "NyxShininess.h"
#include "NyxTextureEnv.h"
#include "NyxTextureManager.h"
#include "NyxVertexArrayGroup.h"
#include "TestSupport.h"

using namespace importtest;

namespace {

// Every import here builds its nodes in this scene; being static, it outlives each Import and the
// tree it holds.
NyxScene scene;

// Keeps the importer beside the tree it built, because the tests also look into its tables of
// surfaces, texture maps and clips after loading. The accessors go through top, so a test must
// know that the import succeeded before it calls them.
struct Import {
    NyxLightWaveIO io;
    KbxRef<NyxGroup> top;
    NyxVertexArrayGroup* group() const { return static_cast<NyxVertexArrayGroup*>(top.get()); }
    NyxGroup* opaque() const { return static_cast<NyxGroup*>(top->findNode("Default Group")); }
    NyxGroup* transparent() const { return static_cast<NyxGroup*>(top->findNode("Transparent Group")); }
    // Null when the name is missing or belongs to another kind of node.
    NyxIndexRender* part(std::string const& name) const { return dynamic_cast<NyxIndexRender*>(top->findNode(name)); }
    // Reads the importer's own corner list of a surface, which still contains triangles with
    // repeated corners; the node found by part() holds just what is drawn. The surface must be one
    // that was loaded.
    std::vector<int> triangles(std::string const& surface) {
        std::vector<int> out;
        for (int i = 0; i < io.surfaces_[surface].triangles->getSize(); ++i)
            out.push_back(io.surfaces_[surface].triangles->getIndex(i));
        return out;
    }
};

// Leaves top null when the importer refuses the bytes. The file is always m.lwo, so a second call
// in the same directory replaces the first one's file.
void load(Import& im, vttest::TempDir const& tmp, std::string const& bytes, char const* texture_path = nullptr,
          NyxTextureManager* manager = nullptr) {
    im.top = im.io.load(&scene, tmp.write("m.lwo", bytes).c_str(), texture_path, manager);
}

// A one-layer object of the points and polygons, all of surface "s".
std::string simple(std::vector<float> const& xyz, std::vector<std::vector<unsigned>> const& polys,
                   std::vector<Iff> const& surface_more = {}) {
    // Every polygon gets tag 0, the index of "s" in the tag list. The three colour channels
    // differ, so a result shows which channel it came from.
    return lwoFile("LWO2", {tags({"s"}), Iff("LAYR").u2(0).u2(0).vec(0, 0, 0).s0(""), points(xyz), polygons(polys),
                            polygonTags(std::vector<unsigned>(polys.size(), 0)), surface("s", 1, 0.5f, 0.25f, surface_more)});
}

std::vector<float> const pentagonXYZ = {0, 0, 0, 1, 0, 0, 1.5f, 1, 0, 0.5f, 2, 0, -0.5f, 1, 0};

}  // namespace

TEST(NyxLightWaveIO, OneTriangleBuildsTheTree) {
    vttest::TempDir tmp;
    Import im;
    load(im, tmp, simple({0, 0, 2, 1, 0, 2, 0, 1, 2}, {{0, 1, 2}}));
    ASSERT_TRUE(im.top);
    EXPECT_EQ(im.triangles("s"), (std::vector<int>{2, 1, 0}));
    NyxVertexArrayGroup* g = im.group();
    ASSERT_EQ(g->vertex_array_->getSize(), 3);
    EXPECT_EQ(g->vertex_array_->getPoint3d(1).z, -2.0);
    for (std::uint32_t cap : {GL_LIGHTING, GL_CULL_FACE, GL_DEPTH_TEST}) EXPECT_TRUE(g->state_->isEnabled(cap));
    ASSERT_EQ(g->getChildren().size(), 2u);
    EXPECT_EQ(g->getChildren()[0]->name_, "Default Group");
    EXPECT_TRUE(im.transparent()->state_->isEnabled(GL_BLEND));
    NyxIndexRender* part = im.part("s");
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->getParents()[0], im.opaque());
    EXPECT_FALSE(part->push_state_);
    ASSERT_EQ(part->getIndexArrays().size(), 1u);
    EXPECT_EQ(part->getIndexArrays()[0]->getType(), NyxIndexArray16::Type());
    EXPECT_EQ(part->getIndexArrays()[0]->getSize(), 3);
    // A surface without an image has texturing switched off in its own state, not merely left
    // unset.
    EXPECT_TRUE(part->state_->getTextureUnit(0)->isDisabled(GL_TEXTURE_2D));
    // Turned around with z: the normal of a triangle in the xy plane
    // facing +z in LightWave faces -z here, and the winding agrees with it.
    EXPECT_NEAR(g->normal_array_->getVector3d(0).z, -1.0, 1e-6);
}

// The fan shares the polygon's first corner and walks from the last corner down, which reverses
// the winding: 0, 1, 2, 3, 4 becomes (4, 3, 0), (3, 2, 0) and (2, 1, 0).
TEST(NyxLightWaveIO, PolygonsBecomeReversedFans) {
    vttest::TempDir tmp;
    // triangles is the importer's raw corner list, drawn the number of indices that reach the
    // node.
    struct Case {
        std::vector<unsigned> polygon;
        std::vector<int> triangles;
        int drawn;
    } const cases[] = {
        {{0, 1, 2, 3}, {3, 2, 0, 2, 1, 0}, 6},
        {{0, 1, 2, 3, 4}, {4, 3, 0, 3, 2, 0, 2, 1, 0}, 9},
        {{0, 1}, {0, 1, 0}, 0},
        {{3}, {3, 3, 3}, 0},
    };
    for (Case const& c : cases) {
        Import im;
        load(im, tmp, simple(pentagonXYZ, {c.polygon}));
        ASSERT_TRUE(im.top);
        EXPECT_EQ(im.triangles("s"), c.triangles);
        // Polygons of one or two corners still leave a triple in the raw list, such as 0, 1, 0,
        // but it has a repeated corner and is dropped here, so the node exists with an empty index
        // array.
        EXPECT_EQ(im.part("s")->getIndexArrays()[0]->getSize(), c.drawn);
    }
}

TEST(NyxLightWaveIO, SecondLayerNumbersFollowTheFirst) {
    vttest::TempDir tmp;
    // Both layers use this same header, number 0 included, so they are told apart by their order
    // in the file and not by their number.
    Iff const layr = Iff("LAYR").u2(0).u2(0).vec(0, 0, 0).s0("");
    Iff uv("VMAP");
    // Stands after the second layer's points and so refers to them: its point 0 is that layer's
    // first.
    uv.id("TXUV").u2(2).s0("uv").vx(0).f4(0.25f).f4(0.75f);
    std::string const bytes =
        lwoFile("LWO2", {tags({"s"}), layr, points({0, 0, 0, 1, 0, 0, 0, 1, 0}), polygons({{0, 1, 2}}), polygonTags({0}),
                         layr, points({5, 0, 0, 6, 0, 0, 5, 1, 0, 6, 1, 0}), uv, polygons({{1, 3, 2}}), polygonTags({0}),
                         surface("s", 1, 1, 1)});
    Import im;
    load(im, tmp, bytes);
    ASSERT_TRUE(im.top);
    // The first layer has three points, so the second polygon 1, 3, 2 moves up to 4, 6, 5 and is
    // then reversed.
    EXPECT_EQ(im.triangles("s"), (std::vector<int>{2, 1, 0, 5, 6, 4}));
    ASSERT_EQ(im.io.texture_maps_["uv"].vertices.size(), 1u);
    EXPECT_EQ(im.io.texture_maps_["uv"].vertices[0], 3u);
}

TEST(NyxLightWaveIO, SurfaceValuesBecomeMaterials) {
    vttest::TempDir tmp;
    struct Case {
        float transparency, glossiness;
        bool transparent;
        // Diffuse alpha is one minus the transparency, and ambient alpha is 0.8 of that: 0.25
        // gives 0.75 and 0.6. Shininess is glossiness times 128, so 0.5 gives 64; 1.5 is held at
        // 128, and 0 comes out as 1.
        float diffuse_alpha, ambient_alpha, shininess;
    } const cases[] = {
        {0, 0, false, 1, 0.8f, 1},        {0.25f, 0.5f, true, 0.75f, 0.6f, 64},
        {0, 1.0f, false, 1, 0.8f, 128},   {0, 1.5f, false, 1, 0.8f, 128},
    };
    for (Case const& c : cases) {
        Import im;
        load(im, tmp,
             simple({0, 0, 0, 1, 0, 0, 0, 1, 0}, {{0, 1, 2}},
                    {value("DIFF", 0.8f), value("TRAN", c.transparency), value("GLOS", c.glossiness),
                     value("LUMI", 0.5f), value("SPEC", 0.3f)}));
        NyxIndexRender* part = im.part("s");
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->getParents()[0], c.transparent ? im.transparent() : im.opaque());
        // Transparent parts are flagged to render last as well as being put in the group that
        // blends, since blending needs the opaque surfaces drawn first.
        EXPECT_EQ(part->render_last_, c.transparent);
        NyxState const& s = *part->state_;
        auto color = [&](std::uint32_t type) { return static_cast<NyxMaterialAttribute*>(s.getAttribute(type))->front_; };
        EXPECT_FLOAT_EQ(color(NyxDiffuse::Type()).a, c.diffuse_alpha);
        EXPECT_FLOAT_EQ(color(NyxAmbient::Type()).a, c.ambient_alpha);
        // The base colour is 1, 0.5, 0.25. Green times DIFF is 0.5 * 0.8 = 0.4, and blue times
        // LUMI, checked next, is 0.25 * 0.5 = 0.125.
        EXPECT_FLOAT_EQ(color(NyxDiffuse::Type()).g, 0.4f);
        EXPECT_FLOAT_EQ(color(NyxEmission::Type()).b, 0.125f);
        EXPECT_FLOAT_EQ(color(NyxSpecular::Type()).r, 0.3f);
        EXPECT_FLOAT_EQ(static_cast<NyxShininess*>(s.getAttribute(NyxShininess::Type()))->front_, c.shininess);
    }
}

TEST(NyxLightWaveIO, ClipsAreBareNamesSharedByTheManager) {
    vttest::TempDir tmp;
    // One manager serves all cases and both imports of each, because sharing a texture between
    // imports depends on it.
    NyxTextureManager manager;
    // Directories are cut off at either kind of slash, then the texture path and a slash are put
    // in front. A null path adds nothing, while an empty one still adds the slash, hence
    // "/wood.png".
    struct Case {
        std::string clip;
        char const* texture_path;
        std::string file;
    } const cases[] = {
        {"C:\\maps\\wood.png", "tex", "tex/wood.png"},
        {"maps/wood.png", nullptr, "wood.png"},
        {"maps/wood.png", "", "/wood.png"},
        {"../../etc/evil.png", "tex", "tex/evil.png"},
        {"a\\b/../evil.png", "tex", "tex/evil.png"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.clip);
        std::string const bytes = lwoFile(
            "LWO2", {tags({"s"}), points({0, 0, 0, 1, 0, 0, 0, 1, 0}), polygons({{0, 1, 2}}), polygonTags({0}),
                     stillClip(1, c.clip), stillClip(2, c.clip), surface("s", 1, 1, 1, {imageBlock(0, 2, 2)})});
        Import im;
        load(im, tmp, bytes, c.texture_path, &manager);
        ASSERT_TRUE(im.top);
        // Two clips with different numbers name the same file; each has its own entry, but both
        // entries must point to one texture.
        ASSERT_EQ(im.io.clip_textures_.size(), 2u);
        NyxTexture2D* t = im.io.clip_textures_[1].get();
        EXPECT_EQ(t, im.io.clip_textures_[2].get());
        // No image is ever written to disk here, so the test looks at the name the reader was
        // given and not at pixels.
        EXPECT_EQ(t->getImageReader()->fileName(), c.file);
        EXPECT_EQ(t->min_filter_, static_cast<std::uint32_t>(GL_LINEAR_MIPMAP_LINEAR));
        // A second import of the file takes the texture from the manager.
        Import again;
        load(again, tmp, bytes, c.texture_path, &manager);
        EXPECT_EQ(again.io.clip_textures_[1].get(), t);
        NyxTextureUnit* unit = im.part("s")->state_->getTextureUnit(0);
        EXPECT_TRUE(unit->isEnabled(GL_TEXTURE_2D));
        EXPECT_EQ(unit->texture_.get(), t);
        ASSERT_TRUE(unit->environment_);
        EXPECT_EQ(unit->environment_->mode_, static_cast<std::uint32_t>(GL_MODULATE));
    }
}

TEST(NyxLightWaveIO, TextureLayersAndTheirWarnings) {
    vttest::TempDir tmp;
    // Clip 1 is an animation in every case, so its message is expected each time; clip 2 is the
    // still image the blocks refer to.
    Iff anim("CLIP");
    anim.u4(1).sub(Iff("ANIM").s0("movie.avi"));
    struct Case {
        char const* what;
        // The first three arguments of imageBlock are projection, axis and clip number, followed
        // by the horizontal and vertical wrap modes.
        Iff block;
        char const* warning;
        std::uint32_t wrap_s;
        bool coords;
    } cases[] = {
        {"planar, repeat", imageBlock(0, 1, 2), nullptr, GL_REPEAT, true},
        {"mirror wrap", imageBlock(0, 1, 2, 2, 3), "texture wrap (horizontal = 2)", GL_CLAMP, true},
        {"cylindrical", imageBlock(1, 1, 2), "unsupported texture projection!", GL_REPEAT, false},
        {"missing clip", imageBlock(0, 1, 7), "Couldn't find texture for surface \"s\" (clip idx = 7)", GL_REPEAT, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // A point at the layer's centre (planar on Y: u from x, v from z).
        std::string const bytes =
            lwoFile("LWO2", {tags({"s"}), points({0, 0, 0, 1, 5, 0, 0, 0, -1}), polygons({{0, 1, 2}}), polygonTags({0}),
                             anim, stillClip(2, "skin.png"), surface("s", 1, 1, 1, {c.block})});
        vttest::StderrCapture err;
        Import im;
        load(im, tmp, bytes);
        std::string const log = err.text();
        ASSERT_TRUE(im.top);
        EXPECT_NE(log.find("Only still images are supported as textures!"), std::string::npos);
        if (c.warning) {
            EXPECT_NE(log.find(c.warning), std::string::npos) << log;
        }
        ASSERT_TRUE(im.io.clip_textures_[2]);
        // The mirror mode falls back to GL_CLAMP with a warning. The last two cases never set
        // another wrap, so their texture still repeats.
        EXPECT_EQ(im.io.clip_textures_[2]->wrap_s_, c.wrap_s);
        EXPECT_EQ(static_cast<bool>(im.group()->texcoord_arrays_[0]), c.coords);
        // Without a usable projection or clip the coordinate array is null and must not be read.
        if (!c.coords) continue;
        AmxPoint3d const centre = im.group()->texcoord_arrays_[0]->getPoint3d(0);
        EXPECT_DOUBLE_EQ(centre.x, 0.5);
        EXPECT_DOUBLE_EQ(centre.y, 0.5);
        AmxPoint3d const corner = im.group()->texcoord_arrays_[0]->getPoint3d(2);
        EXPECT_DOUBLE_EQ(corner.x, 0.5);
        // The file's own z is used, before it is negated for the vertices: -1 + 0.5 = -0.5, where
        // the negated value would give 1.5.
        EXPECT_DOUBLE_EQ(corner.y, -0.5);
    }
}

// A point with a second UV value for one polygon becomes two vertices; the
// polygon's corner takes the copy, whose normal merges with the point's.
TEST(NyxLightWaveIO, PerPolygonUVsSplitVerticesAtSeams) {
    vttest::TempDir tmp;
    Iff uv("VMAP");
    uv.id("TXUV").u2(2).s0("uv");
    for (unsigned p = 0; p < 4; ++p) uv.vx(p).f4(0.1f * p).f4(0.2f);
    // Point 0 in polygon 1 gets its own value, (0.9, 0.9), in place of the (0, 0.2) that the map
    // gives the point elsewhere.
    Iff seam("VMAD");
    seam.id("TXUV").u2(2).s0("uv").vx(0).vx(1).f4(0.9f).f4(0.9f);
    // A weight map carries no texture coordinates. It comes first in the file to show that it
    // leaves the "uv" map alone.
    Iff weight("VMAP");
    weight.id("WGHT").u2(1).s0("w").vx(0).f4(1);
    std::string const bytes =
        lwoFile("LWO2", {tags({"s"}), points({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}), weight, uv, polygons({{0, 1, 2}, {0, 2, 3}}),
                         seam, polygonTags({0, 0}), stillClip(1, "a.png"), surface("s", 1, 1, 1, {imageBlock(5, 0, 1, 1, 1, "uv")})});
    Import im;
    load(im, tmp, bytes);
    ASSERT_TRUE(im.top);
    EXPECT_EQ(im.io.texture_maps_["uv"].vertices, (std::vector<std::uint32_t>{0, 1, 2, 3, 4}));
    // The second polygon (0, 2, 3) now starts at the copy 4.
    EXPECT_EQ(im.triangles("s"), (std::vector<int>{2, 1, 0, 3, 2, 4}));
    NyxVertexArrayGroup* g = im.group();
    ASSERT_EQ(g->vertex_array_->getSize(), 5);
    AmxPoint3d const t4 = g->texcoord_arrays_[0]->getPoint3d(4);
    // The copy is added behind the four original points, so it is vertex 4 and carries the seam's
    // value; 0.9 is stored as a float, hence the tolerance.
    EXPECT_NEAR(t4.x, 0.9, 1e-6);
    AmxVector3d const n0 = g->normal_array_->getVector3d(0), n4 = g->normal_array_->getVector3d(4);
    EXPECT_NEAR(n0.z, -1.0, 1e-6);
    EXPECT_NEAR(n4.z, -1.0, 1e-6);
}

TEST(NyxLightWaveIO, OlderLwobFilesRead) {
    vttest::TempDir tmp;
    Iff pols("POLS");
    // A triangle of surface 1 and a quad of surface 2 (1-based).
    pols.u2(3).u2(0).u2(1).u2(2).u2(1);
    // The quad gives two triangles, the six indices checked below.
    pols.u2(4).u2(0).u2(1).u2(3).u2(2).u2(2);
    Iff red("SURF");
    // The older form stores colours as bytes and DIFF as a fraction of 256: 255 gives a full red
    // of 1, 128 gives 0.5, and their product is the expected diffuse red.
    red.s0("red").sub(Iff("COLR").u1(255).u1(0).u1(0).u1(0)).sub(Iff("DIFF").u2(128));
    Iff glass("SURF");
    // Transparency comes as a float in VTRN here, and 0.5 is enough to move the surface to the
    // transparent group.
    glass.s0("glass").sub(Iff("COLR").u1(0).u1(0).u1(255).u1(0)).sub(Iff("VTRN").f4(0.5f));
    std::string const bytes =
        lwoFile("LWOB", {Iff("SRFS").s0("red").s0("glass"), points({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}), pols, red, glass});
    Import im;
    load(im, tmp, bytes);
    ASSERT_TRUE(im.top);
    EXPECT_EQ(im.triangles("red"), (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(im.triangles("glass").size(), 6u);
    auto const* d = static_cast<NyxDiffuse*>(im.part("red")->state_->getAttribute(NyxDiffuse::Type()));
    EXPECT_FLOAT_EQ(d->front_.r, 0.5f);
    EXPECT_EQ(im.part("glass")->getParents()[0], im.transparent());
}

TEST(NyxLightWaveIO, DamagedObjects) {
    vttest::TempDir tmp;
    // Not an object, cut in its header: no tree, no message needed.
    for (std::string const& bytes : {std::string("FORM\0\0\0\4ILBM", 12), std::string("FOR"), std::string()}) {
        Import im;
        load(im, tmp, bytes);
        EXPECT_FALSE(im.top);
    }
    // Corners beyond the layer's points and UV entries of missing points
    // are dropped; the sound polygon stays.
    Iff uv("VMAP");
    // Point 9 does not exist among the three points, while point 1 does, so the map must keep a
    // single entry.
    uv.id("TXUV").u2(2).s0("uv").vx(9).f4(0).f4(0).vx(1).f4(1).f4(1);
    // The object names the tag "s" but has no SURF chunk; its polygons must still be collected
    // under that name.
    Import im;
    load(im, tmp,
         lwoFile("LWO2", {tags({"s"}), points({0, 0, 0, 1, 0, 0, 0, 1, 0}), uv, polygons({{0, 1, 2}, {0, 1, 70000}}),
                          polygonTags({0, 0})}));
    ASSERT_TRUE(im.top);
    EXPECT_EQ(im.triangles("s"), (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(im.io.texture_maps_["uv"].vertices, (std::vector<std::uint32_t>{1}));
    // A chunk longer than the FORM ends the reading with what came before.
    Iff form("FORM");
    // No LAYR chunk comes first: the points open a layer by themselves, which is the one counted
    // below.
    form.id("LWO2").raw(tags({"s"}).bytes()).raw(points({0, 0, 0, 1, 0, 0, 0, 1, 0}).bytes());
    // The chunk claims 0x7fffffff bytes but only four follow, whereas the FORM length is the true
    // one. The explicit 12 keeps the bytes exact.
    form.raw(polygons({{0, 1, 2}}).bytes()).raw(std::string("PTAG\x7f\xff\xff\xffSURF", 12));
    std::string const cut = form.bytes();
    NyxLwoObject obj;
    // Parsing still reports success, since the points and the polygon were complete before the
    // overlong chunk.
    ASSERT_TRUE(obj.parse(reinterpret_cast<std::uint8_t const*>(cut.data()), cut.size()));
    ASSERT_EQ(obj.layers.size(), 1u);
    EXPECT_EQ(obj.layers[0].polygons.size(), 1u);
}
