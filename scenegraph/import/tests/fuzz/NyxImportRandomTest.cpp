// Damaged 3DS and LightWave files: sound files built here with lengths,
// counts and indices overwritten, bytes flipped, pieces cut or spliced in.
// Whatever the bytes, an import ends without a crash or a huge allocation,
// every index it returns lies inside its mesh and the normals are finite.
// Seeded, so every run covers the same files.

#include <GL/gl.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AllocationWatch.h"
#include "ImportTestFiles.h"
#include "Nyx3dsIO.h"
#include "NyxLightWaveIO.h"
#include "NyxScene.h"
#include "NyxTextureManager.h"
#include "NyxVertexArrayGroup.h"
#include "TestSupport.h"

using namespace importtest;

namespace {

// Values that lengths, counts and indices are most often wrong by.
std::uint32_t const extremes[] = {0, 1, 5, 6, 7, 0xFF, 0xFF00, 0xFFFF, 0x10000, 0x7FFFFFFF, 0xFFFFFFFF, 0xFF00FFFF};

// Applies one to four random edits to its own copy of s. They build on each other: each position
// is drawn from the length the previous edit left, and a string cut to nothing ends the loop
// early. others must not be empty, because a splice indexes it without a check.
std::string damaged(std::string s, std::vector<std::string> const& others, std::mt19937& gen) {
    // For n = 0 the bound n - 1 would wrap to the largest size_t, so 0 is returned without a draw.
    auto below = [&](size_t n) { return n ? std::uniform_int_distribution<size_t>(0, n - 1)(gen) : size_t(0); };
    for (int edit = std::uniform_int_distribution<int>(1, 4)(gen); edit > 0 && !s.empty(); --edit) {
        size_t const at = below(s.size());
        switch (below(6)) {
        case 0:
            s[at] = static_cast<char>(s[at] ^ (1 << below(8)));
            break;
        // Two of the six draws land here, so numbers are overwritten twice as often as any other
        // edit is made.
        case 1:
        case 2: {  // a number overwritten, in either byte order
            std::uint32_t const v = extremes[below(std::size(extremes))];
            size_t const width = below(2) ? 4 : 2;
            bool const big = below(2);
            // 0xFF00 at width 2 becomes the bytes FF 00 in big order and 00 FF in little. Only the
            // low 16 bits fit that width, so 0x10000 writes two zeros. Near the end the number is
            // cut off rather than the string lengthened.
            for (size_t i = 0; i < width && at + i < s.size(); ++i)
                s[at + i] = static_cast<char>(v >> (8 * (big ? width - 1 - i : i)));
            break;
        }
        case 3:
            s.resize(at);
            break;
        case 4:
            s.erase(at, below(32) + 1);
            break;
        default: {  // a piece of some valid file
            std::string const& from = others[below(others.size())];
            size_t const start = below(from.size());
            s.insert(at, from.substr(start, below(64) + 1));
            break;
        }
        }
    }
    return s;
}

// Every index array inside its mesh, every normal finite.
void expectSound(NyxGroup* top, int round) {
    // A failed ASSERT returns from this function only, not from the test that called it, so the
    // round number in the message is what identifies the damaged file.
    std::vector<KbxRef<NyxNode>> meshes;
    top->findType(NyxVertexArrayGroup::Type(), meshes);
    for (auto const& node : meshes) {
        auto* g = static_cast<NyxVertexArrayGroup*>(node.get());
        // Without a vertex array n is 0: normals and texture coordinates must then be empty, and
        // even index 0 fails the check below.
        long const n = g->vertex_array_ ? g->vertex_array_->getSize() : 0;
        if (g->normal_array_) {
            ASSERT_EQ(g->normal_array_->getSize(), n) << "round " << round;
            for (int i = 0; i < n; ++i) {
                AmxVector3d const v = g->normal_array_->getVector3d(i);
                ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) << "round " << round;
            }
        }
        for (auto const& t : g->texcoord_arrays_) {
            if (t) {
                ASSERT_EQ(t->getSize(), n) << "round " << round;
            }
        }
        // Parts are searched below their own mesh, so the indices are held against that mesh's
        // vertex count: with n = 6 the highest index allowed is 5.
        std::vector<KbxRef<NyxNode>> parts;
        g->findType(NyxIndexRender::Type(), parts);
        for (auto const& p : parts)
            for (auto const& a : static_cast<NyxIndexRender*>(p.get())->getIndexArrays())
                ASSERT_LT(a->maxIndex(), n) << "round " << round;
    }
}

// Gives two sound files made of the same pieces. The second leaves out the material "both"
// although its mesh still assigns faces to that name, so a name without a definition occurs even
// before any damage.
std::vector<std::string> valid3ds() {
    C3 red(0xAFFF);
    red.add(C3(0xA000).str("red")).add(C3(0xA020).add(rgbFloat(1, 0, 0))).add(percent(0xA050, 30));
    red.add(C3(0xA200).add(C3(0xA300).str("Skin.PNG")).add(C3(0xA351).u16(0x10)));
    C3 both(0xAFFF);
    both.add(C3(0xA000).str("both")).add(C3(0xA081)).add(C3(0xA010).add(C3(0x0011).u8(9).u8(8).u8(7)));
    std::vector<float> xyz = squareXYZ();
    xyz.insert(xyz.end(), {0.5f, 0.5f, 1, 0.5f, 0.5f, -1});
    C3 uv(0x4140);
    uv.u16(6);
    for (int i = 0; i < 12; ++i) uv.f32(0.1f * i);
    C3 f = faces({{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}, {1, 0, 5}, {2, 1, 5}});
    f.add(faceMaterial("red", {0, 1, 2})).add(faceMaterial("both", {3, 4, 5})).add(C3(0x4150).u32(1).u32(1));
    C3 mesh(0x4100);
    mesh.add(vertices(xyz)).add(uv).add(f);
    C3 plain(0x4100);
    // Faces come before vertices here, the reverse of the order in mesh, so a reader cannot check
    // these indices against the vertices at the moment it meets them.
    plain.add(faces({{0, 1, 2}})).add(vertices({0, 0, 0, 1, 0, 0, 0, 1, 0}));
    return {file3ds({red, both, object("tent", mesh), object("flag", plain)}),
            file3ds({red, object("a", plain), object("b", mesh), object("c", plain)})};
}

// Gives an LWO2 and an LWOB file, in that order: DamagedLightWaveFilesLoadSafely takes element 0
// as the model it loads and saves again.
std::vector<std::string> validLwo() {
    Iff uv("VMAP");
    uv.id("TXUV").u2(2).s0("uv");
    for (unsigned p = 0; p < 5; ++p) uv.vx(p).f4(0.2f * p).f4(0.1f);
    Iff seam("VMAD");
    seam.id("TXUV").u2(2).s0("uv").vx(0).vx(1).f4(0.9f).f4(0.9f).vx(2).vx(0).f4(0.5f).f4(0.5f);
    Iff const layr = Iff("LAYR").u2(0).u2(0).vec(0, 0, 0).s0("");
    std::vector<float> const xyz = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0.5f, 0.5f, 1};
    // Two layers, each with its own points, so the indices of the second start again at 0. Polygon
    // tags are positions in the tag list: 1 is glass.
    std::string const lwo2 = lwoFile(
        "LWO2", {tags({"wood", "glass", "plain"}), layr, points(xyz), uv, polygons({{0, 1, 4}, {1, 2, 4}, {2, 3, 4, 0}, {3, 0}}),
                 seam, polygonTags({0, 1, 2, 0}), stillClip(1, "C:\\maps\\wood.png"), stillClip(2, "glass.tga"), layr,
                 points({5, 0, 0, 6, 0, 0, 5, 1, 0}), polygons({{0, 1, 2}}), polygonTags({1}),
                 surface("wood", 1, 1, 1, {imageBlock(5, 0, 1, 1, 1, "uv")}),
                 surface("glass", 0, 0, 1, {value("TRAN", 0.5f), imageBlock(0, 1, 2, 3, 2)}),
                 surface("plain", 0, 1, 0, {imageBlock(0, 2, 1)})});
    Iff pols("POLS");
    // Each polygon is a point count, its points and a surface number counted from 1. 0xFFFE read
    // as signed is -2: surface 2, with the sign announcing detail polygons, of which one follows.
    pols.u2(3).u2(0).u2(1).u2(2).u2(1).u2(4).u2(0).u2(1).u2(3).u2(2).u2(0xFFFE).u2(1).u2(3).u2(1).u2(2).u2(3).u2(2);
    Iff red("SURF");
    red.s0("red").sub(Iff("COLR").u1(255).u1(0).u1(0).u1(0)).sub(Iff("CTEX").s0("Planar Image Map"));
    red.sub(Iff("TIMG").s0("maps/red.png")).sub(Iff("TFLG").u2(2)).sub(Iff("TWRP").u2(1).u2(2));
    std::string const lwob = lwoFile(
        "LWOB", {Iff("SRFS").s0("red").s0("blue"), points({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}), pols, red});
    return {lwo2, lwob};
}

}  // namespace

TEST(NyxImportRandom, Damaged3dsFilesLoadSafely) {
    vttest::TempDir tmp;
    NyxScene scene;
    NyxTextureManager manager;
    vttest::StderrCapture err;  // the refusals are written there
    std::vector<std::string> const valid = valid3ds();
    std::mt19937 gen(vttest::fuzzSeed(2616));
    int const rounds = vttest::fuzzRounds(1500);
    for (int r = 0; r < rounds; ++r) {
        std::string const path = tmp.write("d.3ds", damaged(valid[size_t(r) % valid.size()], valid, gen));
        Nyx3dsIO io;
        KbxRef<NyxGroup> top = io.load(&scene, path.c_str(), tmp.path().c_str(), &manager);
        // A group is demanded for each damaged file, however little could be read; the LightWave
        // test accepts null instead.
        ASSERT_TRUE(top) << "round " << r;
        expectSound(top.get(), r);
    }
}

TEST(NyxImportRandom, DamagedLightWaveFilesLoadSafely) {
    vttest::TempDir tmp;
    NyxScene scene;
    NyxTextureManager manager;
    vttest::StderrCapture err;
    std::vector<std::string> valid = validLwo();
    // And one of our own writing.
    {
        NyxLightWaveIO in;
        KbxRef<NyxGroup> model = in.load(&scene, tmp.write("v.lwo", valid[0]).c_str(), nullptr, nullptr);
        ASSERT_TRUE(model);
        NyxLightWaveIO out;
        ASSERT_TRUE(out.save(model.get(), tmp.file("ours.lwo").c_str(), nullptr));
        // From here on a third of the rounds start from a file laid out by our own writer.
        valid.push_back(vttest::readFile(tmp.file("ours.lwo")));
    }
    std::mt19937 gen(vttest::fuzzSeed(2615));
    int const rounds = vttest::fuzzRounds(1500);
    int loaded = 0;
    for (int r = 0; r < rounds; ++r) {
        std::string const path = tmp.write("d.lwo", damaged(valid[size_t(r) % valid.size()], valid, gen));
        NyxLightWaveIO io;
        KbxRef<NyxGroup> top = io.load(&scene, path.c_str(), tmp.path().c_str(), &manager);
        if (!top) continue;
        ++loaded;
        expectSound(top.get(), r);
        // What we read, we can write again.
        NyxLightWaveIO out;
        // The result is not tested, since the writer may refuse a damaged model; the call only has
        // to come back without a crash.
        out.save(top.get(), tmp.file("again.lwo").c_str(), nullptr);
    }
    // Keeps the test from passing on refusals alone, when expectSound would hardly run: of 1500
    // rounds at least 751 must load.
    EXPECT_GT(loaded, rounds / 2);
}

// Each valid file (all under 1 KB) with a huge count written over each of
// its bytes in turn: wherever a chunk takes a length or a count, a file
// announces a huge content there. None may cost more than a small budget.
TEST(NyxImportRandom, HugeCountsAnywhereCostLittle) {
    vttest::TempDir tmp;
    NyxScene scene;
    NyxTextureManager manager;
    vttest::StderrCapture err;
    int n = 0;
    for (std::string const& ext : {std::string("3ds"), std::string("lwo")}) {
        for (std::string const& bytes : ext == "3ds" ? valid3ds() : validLwo()) {
            ASSERT_LT(bytes.size(), 1024u);
            vttest::Costliest const worst = vttest::costliestHugeCount(bytes, [&](std::string const& file) {
                std::string const path = tmp.write("h" + std::to_string(n++) + "." + ext, file);
                if (ext == "3ds")
                    Nyx3dsIO().load(&scene, path.c_str(), tmp.path().c_str(), &manager);
                else
                    NyxLightWaveIO().load(&scene, path.c_str(), tmp.path().c_str(), &manager);
            });
            // The budget is 16 << 20 = 16777216; a count of 0x7FFFFFFF believed for single bytes
            // would ask for about 128 times that.
            EXPECT_LE(worst.total, 16u << 20) << ext << ": a count of " << worst.value << " at byte " << worst.offset;
        }
    }
    err.text();
}
