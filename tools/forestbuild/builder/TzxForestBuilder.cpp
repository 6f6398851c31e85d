/*
 * Paints two tree pictures pixel by pixel into one RGBA atlas, builds quad meshes that map onto
 * its cells, and saves both beside a config that names them. writeForest drives the work:
 * directory, atlas, a full model and a billboard per tree, then forest.cfg. It stops at the first
 * failure with the reason in error, and files already written stay behind. The cell index ties the
 * parts together, since it picks the picture, the texture rectangle, the model names and the type
 * id. Nothing is kept between calls.
 */
#include "TzxForestBuilder.h"

#include <GL/gl.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "NyxImageIO.h"
#include "NyxIndexArray.h"
#include "NyxIndexRender.h"
#include "NyxNativeIO.h"
#include "NyxScene.h"
#include "NyxTexCoordArray.h"
#include "NyxVertexArray.h"
#include "NyxVertexArrayGroup.h"

namespace TzxForestBuild {

namespace {

// Channels on the 0..255 scale, held as doubles so that put can shade them before cutting to
// bytes.
struct Rgb {
    double r, g, b;
};

// A repeatable speckle in -1..1 for pixel (x, y): leaves and bark.
double speckle(int x, int y)
{
    // Unsigned arithmetic wraps by definition, so the hash depends on x and y alone and a repaint
    // gives the same bytes.
    std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    // The low 16 bits give the range: 0 maps to -1 and 65535 to 65535 / 32767.5 - 1 = 1.
    return (h & 0xFFFF) / 32767.5 - 1.0;
}

// Writes one RGBA pixel. Noise shifts the brightness by up to 12 percent: a green of 78 at shade 1
// and noise 1 becomes 87.36, stored as 87. The colour is written even when the pixel is
// transparent.
void put(NyxImage& image, int x, int y, Rgb c, double shade, double noise, bool opaque)
{
    auto channel = [&](double v) {
        // The clamp must come before the cast, because converting a double outside the byte's
        // range is undefined.
        return static_cast<unsigned char>(std::clamp(v * shade * (1.0 + 0.12 * noise), 0.0, 255.0));
    };
    unsigned char* p = image.getData() + (static_cast<size_t>(y) * image.width() + x) * 4;
    p[0] = channel(c.r);
    p[1] = channel(c.g);
    p[2] = channel(c.b);
    p[3] = opaque ? 255 : 0;
}

Rgb const bark{92, 62, 38};
Rgb const needles{30, 78, 38};
Rgb const leaves{62, 118, 44};

// s across the cell (0..1), t up from the foot (0..1). Tiers of needles,
// each widest at its foot, over a short trunk.
void paintConifer(NyxImage& image, int x0, int w, int h)
{
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Sampled at pixel centres, so s and t stay strictly between 0 and 1.
            double const s = (x + 0.5) / w, t = (y + 0.5) / h;
            double const n = speckle(x0 + x, y);
            double const off = std::abs(s - 0.5);
            bool crown = false;
            double shade = 1.0;
            for (int k = 0; k < 4; ++k) {
                // The tiers start at 0.1, 0.29, 0.48 and 0.67, and each reaches 0.13 into the
                // next. The last ends at 0.99 and the widest half is 0.44, which leaves clear
                // texels at the top and sides of the cell.
                double const bottom = 0.1 + 0.19 * k, top = bottom + 0.32, half = 0.44 - 0.09 * k;
                if (t < bottom || t > top) continue;
                double const f = (t - bottom) / (top - bottom);
                // The edge narrows linearly to a point at the tier's top. Noise can only pull it
                // inwards, by up to 16 percent, so the crown stays within half.
                if (off < half * (1.0 - f) * (0.92 + 0.08 * n)) {
                    crown = true;
                    // Where tiers overlap the later, higher one sets the shade, so its dark foot
                    // shows against the lighter tip of the tier below.
                    shade = 0.7 + 0.35 * f - 0.25 * off;
                }
            }
            if (crown)
                put(image, x0 + x, y, needles, shade, n, true);
            else if (off < 0.045 && t < 0.14)
                put(image, x0 + x, y, bark, 1.0, n, true);
            else
                put(image, x0 + x, y, needles, 1.0, 0.0, false);
        }
}

// A round crown of overlapping blobs, lit from the upper left, on a trunk.
void paintBroadleaf(NyxImage& image, int x0, int w, int h)
{
    // An ellipse-free disc: x and y share one unit, so r holds in both directions.
    struct Blob {
        double x, y, r;  // in cell widths, y up from the foot
    };
    // The blobs span 0.06 to 0.94 across and end at 1.94 of the cell's height of 2, so a clear
    // margin remains. The lowest point of the first, 1.2 - 0.34 = 0.86, lies below the trunk's top
    // at 0.9, so crown and trunk join.
    Blob const blobs[] = {{0.5, 1.2, 0.34}, {0.28, 1.0, 0.22}, {0.72, 1.0, 0.22},
                          {0.36, 1.5, 0.24}, {0.64, 1.5, 0.24}, {0.5, 1.72, 0.22}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Both are divided by w; py therefore runs from 0 to 2 in a cell twice as high as
            // wide.
            double const px = (x + 0.5) / w, py = (y + 0.5) / w;
            double const n = speckle(x0 + x, y);
            // Doubles as the mark for no blob hit: a covered pixel gets more than 0.75 - 0.3 =
            // 0.45, so the test for shade > 0 below is enough.
            double shade = -1.0;
            for (Blob const& b : blobs) {
                double const dx = (px - b.x) / b.r, dy = (py - b.y) / b.r;
                double const d2 = dx * dx + dy * dy;
                // Noise frays the rim: the limit on d2 runs from 1.0 at noise -1 down to 0.92 at
                // noise 1.
                if (d2 > 1.0 - 0.08 * (n + 1.0) * 0.5) continue;
                // Brighter towards the upper left of each blob.
                shade = std::max(shade, 0.75 + 0.3 * (-0.6 * dx + 0.8 * dy) * (1.0 - 0.5 * d2));
            }
            if (shade > 0)
                put(image, x0 + x, y, leaves, shade, n, true);
            else if (std::abs(px - 0.5) < 0.05 && py < 0.9)
                put(image, x0 + x, y, bark, 1.0, n, true);
            else
                put(image, x0 + x, y, leaves, 1.0, 0.0, false);
        }
}

// Makes each directory along the path, parents first: "a/b" makes "a", then "a/b".
bool makeDir(std::string const& dir, std::string& error)
{
    // Starting at 1 keeps the leading slash of an absolute path from giving an empty part.
    for (size_t pos = 1; pos <= dir.size(); ++pos) {
        if (pos != dir.size() && dir[pos] != '/') continue;
        std::string const part = dir.substr(0, pos);
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
            error = "cannot make " + part + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

}  // namespace

TreeMesh crossedQuads(double height, double width, AtlasCell const& cell, int planes)
{
    TreeMesh mesh;
    for (int p = 0; p < planes; ++p) {
        // A quad reaches to both sides of the axis, so half a turn covers all directions: three
        // planes stand at 0, 60 and 120 degrees.
        double const a = p * std::numbers::pi / planes;
        float const dx = static_cast<float>(std::cos(a) * width * 0.5);
        float const dy = static_cast<float>(std::sin(a) * width * 0.5);
        float const top = static_cast<float>(-height);
        // Taken before the insert, so it is the index of this quad's first vertex. Indices are 16
        // bits wide, which bounds the number of planes.
        auto const base = static_cast<std::uint16_t>(mesh.vertices.size());
        mesh.vertices.insert(mesh.vertices.end(),
                             {{-dx, -dy, 0.0f}, {dx, dy, 0.0f}, {dx, dy, top}, {-dx, -dy, top}});
        mesh.uvs.insert(mesh.uvs.end(), {{cell.u0, cell.v0}, {cell.u1, cell.v0}, {cell.u1, cell.v1}, {cell.u0, cell.v1}});
        // The second six indices repeat the two triangles with reversed winding, which gives the
        // back face.
        for (int i : {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2}) mesh.triangles.push_back(static_cast<std::uint16_t>(base + i));
    }
    return mesh;
}

TreeMesh billboard(double height, double width, AtlasCell const& cell)
{
    // A single plane has angle 0, so y is 0 at all four corners.
    return crossedQuads(height, width, cell, 1);
}

KbxRef<NyxGroup> treeModel(NyxScene* scene, TreeMesh const& mesh, unsigned long mode)
{
    KbxRef<NyxGroup> root = new NyxGroup(scene);
    KbxRef<NyxVertexArrayGroup> group = new NyxVertexArrayGroup(scene);
    KbxRef<NyxVertexArray3f> vertices = new NyxVertexArray3f;
    KbxRef<NyxTexCoordArray2f> uvs = new NyxTexCoordArray2f;
    for (AmxPoint3f const& v : mesh.vertices) vertices->addPoint3d(AmxPoint3d(v.x, v.y, v.z));
    for (AmxPoint2f const& t : mesh.uvs) uvs->addPoint3d(AmxPoint3d(t.x, t.y, 0.0));
    group->vertex_array_ = vertices.get();
    // The single entry is texture unit 0. No texture is set in this function; forest.cfg names the
    // atlas.
    group->texcoord_arrays_.assign(1, KbxRef<NyxTexCoordArray>(uvs.get()));
    KbxRef<NyxIndexRender> render = new NyxIndexRender(scene);
    KbxRef<NyxIndexArray16> triangles = new NyxIndexArray16(mode);
    for (std::uint16_t i : mesh.triangles) triangles->append(i);
    render->addIndexArray(triangles.get());
    render->state_ = new NyxState;
    group->addChild(render.get());
    root->addChild(group.get());
    return root;
}

bool writeModel(NyxScene*, NyxGroup const* model, std::string const& path, std::string& error)
{
    NyxNativeIO io;
    if (!io.save(model, path.c_str(), nullptr)) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

AtlasCell atlasCell(int i)
{
    // With two cells, cell 1 spans u from 0.5 to 1 and the full height in v.
    float const w = 1.0f / atlas_cells;
    return {i * w, 0.0f, (i + 1) * w, 1.0f};
}

NyxImage treeAtlas(int cell_width)
{
    // Widths below 4 are raised to 4. A width of 128 gives a square atlas of 256 by 256.
    int const w = std::max(cell_width, 4), h = 2 * w;
    NyxImage image(std::vector<unsigned char>(static_cast<size_t>(w) * atlas_cells * h * 4, 0), w * atlas_cells, h,
                   NyxImage::RGBA_32);
    paintConifer(image, 0, w, h);
    paintBroadleaf(image, w, w, h);
    return image;
}

bool writeForest(std::string const& dir, std::string& error, int tile_rows, int tile_cols)
{
    // Checked before anything is made on disk.
    if (tile_rows < 1 || tile_cols < 1) {
        error = "tree tiles: 1 or more a side please";
        return false;
    }
    if (!makeDir(dir, error)) return false;
    // TGA keeps the alpha (our PNG writer writes RGB only) and loses nothing.
    std::string const atlas = dir + "/trees.tga";
    KbxRef<NyxImageIO> writer(NyxImageIO::create(atlas.c_str(), nullptr));
    if (!writer || !writer->save(treeAtlas(128))) {
        error = "cannot write " + atlas;
        return false;
    }
    NyxScene scene;
    struct Tree {
        char const* name;
        double height;
    };
    // Heights before the drawing's tree scale (2 by default); the width
    // keeps the picture's proportions, half the height as in the cell.
    Tree const trees[atlas_cells] = {{"conifer", 9.0}, {"broadleaf", 8.0}};
    // The order of trees must match the order in which treeAtlas paints its cells, as i selects
    // both.
    for (int i = 0; i < atlas_cells; ++i) {
        Tree const& t = trees[i];
        double const width = t.height / 2;
        KbxRef<NyxGroup> full = treeModel(&scene, crossedQuads(t.height, width, atlasCell(i), 3));
        KbxRef<NyxGroup> bb = treeModel(&scene, billboard(t.height, width, atlasCell(i)));
        if (!writeModel(&scene, full.get(), dir + "/" + t.name + ".nyx", error) ||
            !writeModel(&scene, bb.get(), dir + "/" + t.name + "_bb.nyx", error))
            return false;
    }
    std::string const cfg = dir + "/forest.cfg";
    FILE* f = std::fopen(cfg.c_str(), "w");
    if (!f) {
        error = "cannot write " + cfg;
        return false;
    }
    std::fprintf(f,
                 "# Trees of the scenery, written by vt_forestbuild: a conifer (type 0) and a\n"
                 "# broadleaf tree (type 1), drawn from trees.tga.\n"
                 "texture_file = trees.tga\n"
                 "tile_rows = %d\n"
                 "tile_cols = %d\n"
                 "spread_range = 0.8\n",
                 tile_rows, tile_cols);
    for (int i = 0; i < atlas_cells; ++i)
        std::fprintf(f, "tree_type {\n  id = %d\n  model = %s.nyx\n  bb_model = %s_bb.nyx\n}\n", i, trees[i].name,
                     trees[i].name);
    struct Class {
        int code;
        char const* types;
        char const* prob;
    };
    // Types and probabilities pair up by position: broadleaf class 2 takes type 1 at 0.85 and type
    // 0 at 0.15. Code -1 is the entry for other codes.
    Class const classes[] = {{CONIFER, "0 1", "0.9 0.1"},
                             {BROADLEAF, "1 0", "0.85 0.15"},
                             {MIXED, "0 1", "0.5 0.5"},
                             {-1, "0 1", "0.5 0.5"}};
    for (Class const& c : classes)
        std::fprintf(f, "forest_class {\n  code = %d\n  tree_types = [%s]\n  tree_prob = [%s]\n}\n", c.code, c.types,
                     c.prob);
    // Read before fclose, after which the stream may not be used. The close itself can fail while
    // flushing, so both results count.
    bool const ok = !std::ferror(f);
    if (std::fclose(f) != 0 || !ok) {
        error = "cannot write " + cfg;
        return false;
    }
    return true;
}

}  // namespace TzxForestBuild
