// The forest builder: the painted atlas, the tree meshes and the written
// forest directory read back.

#include <GL/gl.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "NyxImageIO.h"
#include "NyxIndexRender.h"
#include "NyxNativeIO.h"
#include "NyxScene.h"
#include "NyxVertexArrayGroup.h"
#include "TestSupport.h"
#include "TzxForestBuilder.h"

namespace {

using namespace TzxForestBuild;

// Points at the four bytes of a pixel, alpha at [3]. Row 0 is the foot of the trees, as the
// painters count y upwards. There is no bounds check, so the tests assert the atlas size first.
unsigned char const* pixel(NyxImage const& image, int x, int y)
{
    return image.getData() + (static_cast<size_t>(y) * image.width() + x) * 4;
}

TEST(TzxForestBuilderTest, AtlasCellsHoldOneOpaqueTreeEachInATransparentFrame)
{
    // Half of the width writeForest uses, so the shapes are checked at another resolution. The
    // atlas is 128 by 128 here.
    int const w = 64;
    NyxImage const atlas = treeAtlas(w);
    ASSERT_EQ(atlas.width(), w * atlas_cells);
    ASSERT_EQ(atlas.height(), 2 * w);
    ASSERT_EQ(atlas.format(), NyxImage::RGBA_32);
    for (int cell = 0; cell < atlas_cells; ++cell) {
        SCOPED_TRACE(cell);
        int const x0 = cell * w;
        // Crown in the middle, trunk at the foot, air at the sides and top.
        EXPECT_EQ(pixel(atlas, x0 + w / 2, w)[3], 255);
        // Row 1 lies at about 0.012 of the height, well below both crowns, so an opaque pixel here
        // can only be trunk.
        EXPECT_EQ(pixel(atlas, x0 + w / 2, 1)[3], 255);
        // The last pair is the middle of the top row. The conifer ends at 0.99 of the height and
        // the row's centre is at 127.5 / 128 = 0.996, so even the tip leaves it clear.
        for (auto [x, y] : {std::pair{1, 1}, {w - 2, 1}, {1, 2 * w - 2}, {w - 2, 2 * w - 2}, {w / 2, 2 * w - 1}})
            EXPECT_EQ(pixel(atlas, x0 + x, y)[3], 0) << x << ", " << y;
        // Green crowns; transparent texels keep a crown colour, not black.
        unsigned char const* crown = pixel(atlas, x0 + w / 2, w);
        EXPECT_GT(crown[1], crown[0]);
        EXPECT_GT(crown[1], crown[2]);
        // Clear texels are painted with the unshaded crown colour, whose green is 78 for the
        // conifer and 118 for the broadleaf tree.
        EXPECT_GT(pixel(atlas, x0 + 1, 1)[1], 20);
        // The tree does not reach into the neighbouring cell.
        for (int y = 0; y < 2 * w; ++y) {
            // The outermost columns have their centres 0.008 of a cell from the edge, while the
            // crowns stop at 0.06.
            EXPECT_EQ(pixel(atlas, x0, y)[3], 0);
            EXPECT_EQ(pixel(atlas, x0 + w - 1, y)[3], 0);
        }
    }
    // The same painting every time.
    NyxImage const again = treeAtlas(w);
    // Holds because the speckle is computed from the pixel position, not from a random generator.
    EXPECT_EQ(std::memcmp(atlas.getData(), again.getData(), static_cast<size_t>(atlas.memSize())), 0);
}

TEST(TzxForestBuilderTest, TreeMeshesStandUpOnTheirFootWithinTheirCell)
{
    // Cell 1 starts at u 0.5, so a mesh that ignored its cell and used the whole atlas would fail
    // the checks on u.
    AtlasCell const cell = atlasCell(1);
    struct Case {
        char const* name;
        TreeMesh mesh;
        int planes;
    };
    // The expected plane count sits beside each mesh: three planes give 12 vertices and 36
    // indices, one gives 4 and 12.
    Case const cases[] = {{"full", crossedQuads(8.0, 4.0, cell, 3), 3}, {"billboard", billboard(8.0, 4.0, cell), 1}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.mesh.vertices.size(), 4u * c.planes);
        ASSERT_EQ(c.mesh.uvs.size(), c.mesh.vertices.size());
        ASSERT_EQ(c.mesh.triangles.size(), 12u * c.planes);  // both faces
        for (size_t i = 0; i < c.mesh.vertices.size(); ++i) {
            AmxPoint3f const& v = c.mesh.vertices[i];
            // Each corner is half the width of 4 from the axis, whatever angle its plane has. The
            // tolerance covers the rounding of sine and cosine to float.
            EXPECT_NEAR(std::hypot(v.x, v.y), 2.0, 1e-5);
            // Exact comparison works because z is copied from 0 or the negated height, with no
            // rounding for 8.
            EXPECT_TRUE(v.z == 0.0f || v.z == -8.0f) << v.z;  // up is -z
            AmxPoint2f const& t = c.mesh.uvs[i];
            EXPECT_TRUE(t.x == cell.u0 || t.x == cell.u1);
            EXPECT_EQ(t.y, v.z == 0.0f ? cell.v0 : cell.v1);  // the foot at v0
        }
        for (auto i : c.mesh.triangles) EXPECT_LT(i, c.mesh.vertices.size());
    }
    // The billboard lies in the north-down plane, which the drawing turns to
    // the camera.
    for (AmxPoint3f const& v : cases[1].mesh.vertices) EXPECT_EQ(v.y, 0.0f);
}

TEST(TzxForestBuilderTest, WritesAForestDirectoryThatReadsBack)
{
    vttest::TempDir tmp;
    // Two names deep, so makeDir has more than one part to go through.
    std::string const dir = tmp.file("scenery/forest");
    std::string error;
    ASSERT_TRUE(writeForest(dir, error)) << error;

    NyxImage atlas;
    KbxRef<NyxImageIO> reader(NyxImageIO::create((dir + "/trees.tga").c_str(), nullptr));
    ASSERT_TRUE(reader && reader->load(atlas));
    // The width must equal the one writeForest passes to treeAtlas, or the sizes differ.
    NyxImage const painted = treeAtlas(128);
    ASSERT_EQ(atlas.width(), painted.width());
    ASSERT_EQ(atlas.height(), painted.height());
    // Comparing bytes also covers alpha, channel order and row order through the save and load.
    EXPECT_EQ(std::memcmp(atlas.getData(), painted.getData(), static_cast<size_t>(painted.memSize())), 0);

    NyxScene scene;
    for (char const* name : {"conifer.nyx", "conifer_bb.nyx", "broadleaf.nyx", "broadleaf_bb.nyx"}) {
        SCOPED_TRACE(name);
        NyxNativeIO io;
        KbxRef<NyxGroup> root = io.load(&scene, (dir + "/" + name).c_str(), dir.c_str(), nullptr);
        ASSERT_TRUE(root);
        std::vector<KbxRef<NyxNode>> groups, renders;
        root->findType(0x200000, groups);
        root->findType(0x4000, renders);
        // Exactly one node of each kind is required before the static_casts below, which check
        // nothing at run time.
        ASSERT_EQ(groups.size(), 1u);
        ASSERT_EQ(renders.size(), 1u);
        auto* g = static_cast<NyxVertexArrayGroup*>(groups[0].get());
        ASSERT_TRUE(g->vertex_array_ && g->texcoord_arrays_.size() >= 1 && g->texcoord_arrays_[0]);
        EXPECT_EQ(g->vertex_array_->getSize(), g->texcoord_arrays_[0]->getSize());
        auto const& arrays = static_cast<NyxIndexRender*>(renders[0].get())->getIndexArrays();
        // Asserted so that arrays[0] exists on the next line.
        ASSERT_EQ(arrays.size(), 1u);
        EXPECT_EQ(arrays[0]->mode_, static_cast<unsigned long>(GL_TRIANGLES));
    }
    // The config is searched as text, not parsed. The texts do not hide one another: "code = 1" is
    // not part of "code = -1", and "model = conifer.nyx" does not occur in the billboard's line.
    std::string const cfg = vttest::readFile(dir + "/forest.cfg");
    for (char const* text : {"texture_file = trees.tga", "model = conifer.nyx", "bb_model = broadleaf_bb.nyx",
                             "code = 1", "code = 2", "code = 3", "code = -1"})
        EXPECT_NE(cfg.find(text), std::string::npos) << text;
}

}  // namespace
