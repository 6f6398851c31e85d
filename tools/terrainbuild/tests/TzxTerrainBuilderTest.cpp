// Terrain sets built from shapes with known answers and read back through
// the file readers: grid, index, TIN records, textures, forest and lists.

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "KbxFileUtil.h"
#include "KbxLogger.h"
#include "NyxImage.h"
#include "NyxImageDdsIO.h"
#include "TestSupport.h"
#include "TzxGridFile.h"
#include "TzxDemoField.h"
#include "TzxHeightField.h"
#include "TzxHeaderInfo.h"
#include "TzxTerrainBuilder.h"
#include "TzxTexConfig.h"
#include "TzxTinRecord.h"

namespace {

constexpr double lat_c = 44.2, lon_c = 5.9;

TzxBuildParams smallParams(int levels = 3, int tin = 3, int tex = 16) {
    TzxBuildParams s = TzxBuildParams::around(lat_c, lon_c, 8000.0, levels);
    s.tin_levels = tin;
    s.tex_size = tex;
    s.threads = 2;
    return s;
}

// A set read back whole.
struct Set {
    Tzx::HeaderInfo header;
    std::vector<Tzx::GridPoint> grid;
    std::vector<Tzx::TinRecord> cells;
};

bool readSet(std::string const& dir, Set& set) {
    FILE* grd = std::fopen((dir + "/terrain.grd").c_str(), "rb");
    if (!grd) return false;
    bool ok = set.header.read(grd) && Tzx::readGrid(grd, set.header, set.grid) && Kbx::bytesLeft(grd) == 0;
    std::fclose(grd);
    FILE* tin = std::fopen((dir + "/terrain.tin").c_str(), "rb");
    FILE* idx = std::fopen((dir + "/terrain.idx").c_str(), "rb");
    std::vector<std::uint32_t> offs;
    long const tin_size = tin ? Kbx::bytesLeft(tin) : -1;
    ok = ok && tin && idx && Tzx::readIndex(idx, set.header, tin_size, offs);
    bool const normals = Tzx::hasNormalBlock(set.header.version_major, set.header.version_minor);
    for (std::size_t i = 0; ok && i < offs.size(); ++i) {
        long const end = i + 1 < offs.size() ? static_cast<long>(offs[i + 1]) : tin_size;
        std::fseek(tin, static_cast<long>(offs[i]), SEEK_SET);
        set.cells.emplace_back();
        ok = set.cells.back().read(tin, normals, end - static_cast<long>(offs[i])) && std::ftell(tin) == end;
    }
    if (tin) std::fclose(tin);
    if (idx) std::fclose(idx);
    return ok;
}

std::string build(TzxHeightField const& f, TzxBuildParams const& params, vttest::TempDir const& tmp,
                  std::string const& name = "set") {
    std::string const dir = tmp.file(name);
    std::string error;
    EXPECT_TRUE(buildTerrain(f, params, dir, error)) << error;
    return dir;
}

// Triangles of an index array by its mode.
std::vector<std::array<int, 3>> triangles(TzxIndexArray const& a) {
    std::vector<std::array<int, 3>> t;
    auto const& p = a.indices_;
    int const n = a.getSize();
    for (int k = 2; k < n; ++k) {
        if (a.mode_ == TzxIndexArray::triangle_strip)
            t.push_back(k % 2 == 0 ? std::array<int, 3>{p[k - 2], p[k - 1], p[k]}
                                   : std::array<int, 3>{p[k - 1], p[k - 2], p[k]});
        else if (a.mode_ == TzxIndexArray::triangle_fan)
            t.push_back({p[0], p[k - 1], p[k]});
        else if (k % 3 == 2)
            t.push_back({p[k - 2], p[k - 1], p[k]});
    }
    return t;
}

double area2(Tzx::TinRecord const& r, std::array<int, 3> const& t) {
    auto x = [&](int i) { return double(r.lon[t[i]]); };
    auto y = [&](int i) { return double(r.lat[t[i]]); };
    return x(0) * (y(1) - y(2)) + x(1) * (y(2) - y(0)) + x(2) * (y(0) - y(1));
}

TEST(TzxTerrainBuilder, WritesACompleteSetThatReadsBack) {
    vttest::TempDir tmp;
    TzxFractalField const f(lat_c, lon_c, 7, 900.0, 300.0, 3000.0, 6);
    TzxBuildParams const params = smallParams();
    std::string const dir = build(f, params, tmp);
    Set set;
    ASSERT_TRUE(readSet(dir, set));
    EXPECT_EQ(set.header.version_major, 1);
    EXPECT_EQ(set.header.version_minor, 2);
    EXPECT_EQ(set.header.nlat, 4);
    EXPECT_EQ(set.header.num_levels, 3);
    EXPECT_DOUBLE_EQ(set.header.lat0, params.lat0);
    ASSERT_EQ(set.cells.size(), 16u);
    for (Tzx::TinRecord const& c : set.cells) {
        ASSERT_EQ(c.levels.size(), 3u);
        EXPECT_EQ(c.normals.size(), 3 * c.lat.size());
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(c.levels[k]->south_edges_.size(), 3u);
            EXPECT_EQ(c.levels[k]->west_edges_.size(), 3u);
            if (k > 0) {
                EXPECT_LE(c.level_errors[k], c.level_errors[k - 1]);
                EXPECT_GT(c.levels[k]->max_vertex_index_, c.levels[k - 1]->max_vertex_index_);
            }
        }
        EXPECT_EQ(c.levels[2]->max_vertex_index_ + 1, static_cast<int>(c.lat.size()));
    }

    // Textures of every tile of every level, DXT1 with all mip levels.
    for (int l = 0; l < 3; ++l)
        for (int r = 0; r < (1 << l); ++r)
            for (int c = 0; c < (1 << l); ++c)
                EXPECT_TRUE(std::filesystem::exists(dir + "/" + tileTextureName(l, r, c))) << l << r << c;
    Tzx::TexConfig tex;
    {
        vttest::StderrCapture quiet;
        ASSERT_TRUE(Tzx::readTexConfig(dir + "/terrain.tex", tex));
    }
    EXPECT_EQ(tex.size, 16);
    std::string name;
    ASSERT_TRUE(Tzx::formatTexPath(tex.path, 2, 3, 1, name));
    EXPECT_EQ(name, dir + "/L2/003_001.dds.gz");
    NyxImage img;
    NyxImageDdsIO io(name.c_str());
    ASSERT_TRUE(img.load(io));
    EXPECT_EQ(img.format(), NyxImage::RGBA_DXT1);
    EXPECT_EQ(img.width(), 16);
    EXPECT_EQ(img.numMipmaps(), 5);

    EXPECT_TRUE(std::filesystem::exists(dir + "/forest/forest.cfg"));
    EXPECT_TRUE(std::filesystem::exists(dir + "/forest/trees.dds"));
    EXPECT_TRUE(std::filesystem::exists(dir + "/models/tm003002.dat"));
}

TEST(TzxTerrainBuilder, SameArgumentsSameBytes) {
    vttest::TempDir tmp;
    TzxFractalField const a(lat_c, lon_c, 11, 700.0, 250.0, 2500.0, 6);
    TzxFractalField const b(lat_c, lon_c, 12, 700.0, 250.0, 2500.0, 6);
    TzxBuildParams params = smallParams();
    std::string const one = build(a, params, tmp, "one");
    params.threads = 3;  // the texture threads change nothing
    std::string const two = build(a, params, tmp, "two");
    std::string const other = build(b, params, tmp, "other");
    int files = 0;
    for (auto const& e : std::filesystem::recursive_directory_iterator(one)) {
        if (!e.is_regular_file()) continue;
        std::string const rel = std::filesystem::relative(e.path(), one).string();
        EXPECT_EQ(vttest::readFile(e.path().string()), vttest::readFile(two + "/" + rel)) << rel;
        ++files;
    }
    EXPECT_EQ(files, 4 + 21 + 2 + 16);  // set, textures, forest, lists
    EXPECT_NE(vttest::readFile(one + "/terrain.tin"), vttest::readFile(other + "/terrain.tin"));
}

// Every combination of neighbour levels covers the cell once, anticlockwise.
TEST(TzxTerrainBuilder, EveryLevelAndEdgeVariantCoversTheCell) {
    vttest::TempDir tmp;
    TzxConeField const f(lat_c, lon_c, 400.0, 900.0, 3000.0);
    Set set;
    ASSERT_TRUE(readSet(build(f, smallParams(2, 4, 0), tmp), set));
    Tzx::TinRecord const& c = set.cells[0];
    double const full = 65535.0 * 65535.0;
    auto area = [&](TzxTriStripColl const& coll, bool& ccw) {
        double sum = 0.0;
        for (auto const& a : coll.arrays_)
            for (auto const& t : triangles(*a)) {
                double const a2 = area2(c, t);
                ccw = ccw && a2 > 0;
                sum += a2 / 2;
            }
        return sum;
    };
    for (int k = 0; k < 4; ++k) {
        TzxLevel const& l = *c.levels[k];
        EXPECT_TRUE(l.hidden_strips_.arrays_.empty());
        for (int s = 0; s < 4; ++s)
            for (int w = 0; w < 4; ++w)
                for (int n = 0; n < 2; ++n)
                    for (int e = 0; e < 2; ++e) {
                        bool ccw = true;
                        double const sum = area(l.inner_strips_, ccw) + area(l.south_edges_[s], ccw) +
                                           area(l.west_edges_[w], ccw) + area(l.north_edge_[n], ccw) +
                                           area(l.east_edge_[e], ccw);
                        EXPECT_TRUE(ccw) << k << s << w << n << e;
                        EXPECT_NEAR(sum, full, 1e-6 * full) << k << s << w << n << e;
                    }
    }
}

// The points along a shared side, as (position along it, height).
std::set<std::pair<int, int>> sidePoints(Tzx::TinRecord const& r, TzxTriStripColl const& coll, bool lat_side,
                                         int at) {
    std::set<std::pair<int, int>> pts;
    for (auto const& a : coll.arrays_)
        for (std::uint16_t i : a->indices_)
            if ((lat_side ? r.lat[i] : r.lon[i]) == at) pts.insert({lat_side ? r.lon[i] : r.lat[i], r.height[i]});
    return pts;
}

TEST(TzxTerrainBuilder, NeighboursMeetOnTheSameEdgePoints) {
    vttest::TempDir tmp;
    TzxFractalField const f(lat_c, lon_c, 3, 800.0, 400.0, 2000.0, 7);
    Set set;
    ASSERT_TRUE(readSet(build(f, smallParams(3, 3, 0), tmp), set));
    int const n = 4;
    for (int row = 0; row < n; ++row)
        for (int col = 0; col < n; ++col) {
            Tzx::TinRecord const& me = set.cells[row * n + col];
            for (int a = 0; a < 3; ++a) {
                TzxLevel const& mine = *me.levels[a];
                // My north side at level a (alternative 1, or 0 at level 0)
                // against the northern neighbour's south variant a, at any of
                // its levels; likewise east and west.
                int const alt = a == 0 ? 0 : 1;
                if (row + 1 < n) {
                    Tzx::TinRecord const& up = set.cells[(row + 1) * n + col];
                    for (int b = 0; b < 3; ++b)
                        EXPECT_EQ(sidePoints(me, mine.north_edge_[alt], true, 65535),
                                  sidePoints(up, up.levels[b]->south_edges_[a], true, 0))
                            << row << "," << col << " levels " << a << "/" << b;
                }
                if (col + 1 < n) {
                    Tzx::TinRecord const& right = set.cells[row * n + col + 1];
                    for (int b = 0; b < 3; ++b)
                        EXPECT_EQ(sidePoints(me, mine.east_edge_[alt], false, 65535),
                                  sidePoints(right, right.levels[b]->west_edges_[a], false, 0));
                }
                // Straight sides, as a quad tile draws the cell: corners only.
                EXPECT_EQ(sidePoints(me, mine.north_edge_[0], true, 65535).size(), 2u);
                EXPECT_EQ(sidePoints(me, mine.south_edges_[0], true, 0).size(), 2u);
            }
        }
}

TEST(TzxTerrainBuilder, AnalyticShapesGiveTheirHeights) {
    vttest::TempDir tmp;
    TzxBuildParams const params = smallParams(3, 3, 0);
    TzxPlaneField const plane(lat_c, lon_c, 600.0, 0.05, -0.02);
    TzxRidgeField const ridge(lat_c, lon_c, 300.0, 1000.0, 2000.0);
    TzxConeField const cone(lat_c, lon_c, 200.0, 1500.0, 3000.0);
    struct Case {
        TzxHeightField const* f;
        double coarse_error_max;  // m
    } const cases[] = {{&plane, 0.5}, {&ridge, 1000.0}, {&cone, 1500.0}};
    for (Case const& c : cases) {
        Set set;
        ASSERT_TRUE(readSet(build(*c.f, params, tmp, "s"), set)) << c.f->describe();
        // Grid points and every TIN vertex: the shape's height in whole metres.
        for (int r = 0; r <= 4; ++r)
            for (int col = 0; col <= 4; ++col)
                EXPECT_EQ(set.grid[r * 5 + col].elevation,
                          std::lround(c.f->height(params.lat0 + r * params.dlat, params.lon0 + col * params.dlon)));
        for (int cell = 0; cell < 16; ++cell) {
            Tzx::TinRecord const& t = set.cells[cell];
            double const latS = params.lat0 + (cell / 4) * params.dlat, lonW = params.lon0 + (cell % 4) * params.dlon;
            for (std::size_t i = 0; i < t.lat.size(); ++i) {
                double const lat = latS + params.dlat * t.lat[i] / 65535.0;
                double const lon = lonW + params.dlon * t.lon[i] / 65535.0;
                EXPECT_NEAR(t.height[i], c.f->height(lat, lon), 0.5 + 1e-6);
            }
            EXPECT_LE(t.level_errors[0], c.coarse_error_max + 0.5) << c.f->describe();
            EXPECT_GE(t.level_errors[2], 0.5f);
        }
        std::filesystem::remove_all(tmp.file("s"));
    }
    // The plane is exact at every level; the cone's apex is a grid point.
    Set set;
    ASSERT_TRUE(readSet(build(plane, params, tmp, "p"), set));
    for (auto const& t : set.cells) EXPECT_LE(t.level_errors[0], 1.0f);
    ASSERT_TRUE(readSet(build(cone, params, tmp, "c"), set = Set()));
    EXPECT_EQ(set.grid[2 * 5 + 2].elevation, 1700.0f);
    float highest = 0;
    for (auto const& t : set.cells)
        for (std::int16_t h : t.height) highest = std::max<float>(highest, h);
    EXPECT_EQ(highest, 1700.0f);
}

TEST(TzxTerrainBuilder, TileErrorsNestAndSplitEdgesBesideRefinedTiles) {
    vttest::TempDir tmp;
    TzxFractalField const f(lat_c, lon_c, 5, 800.0, 500.0, 2500.0, 7);
    Set set;
    ASSERT_TRUE(readSet(build(f, smallParams(4, 2, 0), tmp), set));
    int const w = 9;  // 8 cells
    auto g = [&](int r, int c) { return set.grid[r * w + c]; };
    // Quad tiles of level 2 have single cells below: at least the cells' coarsest error.
    for (int tr = 0; tr < 4; ++tr)
        for (int tc = 0; tc < 4; ++tc) {
            Tzx::GridPoint const z = g(2 * tr + 1, 2 * tc + 1);
            for (int dr = 0; dr < 2; ++dr)
                for (int dc = 0; dc < 2; ++dc)
                    EXPECT_GE(z.error, set.cells[(2 * tr + dr) * 8 + 2 * tc + dc].level_errors[0]);
            for (auto [mr, mc] : {std::pair{0, 1}, {2, 1}, {1, 0}, {1, 2}}) {
                Tzx::GridPoint const m = g(2 * tr + mr, 2 * tc + mc);
                EXPECT_GE(m.error, z.error);
                EXPECT_GT(m.radius, z.radius);
            }
        }
    // Level 1 tiles over level 2 ones, and the root over those.
    for (int tr = 0; tr < 2; ++tr)
        for (int tc = 0; tc < 2; ++tc)
            for (int dr = 0; dr < 2; ++dr)
                for (int dc = 0; dc < 2; ++dc) {
                    EXPECT_GE(g(4 * tr + 2, 4 * tc + 2).error, g(4 * tr + 2 * dr + 1, 4 * tc + 2 * dc + 1).error);
                    EXPECT_GE(g(4, 4).error, g(4 * tr + 2, 4 * tc + 2).error);
                }
    EXPECT_GT(g(4, 4).radius, 5000.0f);  // the root reaches the corners of 8 km
    // A tile is refined before the neighbours' children along its edges, so
    // drawn tiles side by side never differ by two levels (a crack where the
    // coarser fan passes a finer corner).
    auto besides = [](int t, int d) { return d < 0 ? 2 * t - 1 : d > 1 ? 2 * t + 2 : 2 * t + d; };
    for (int tr = 0; tr < 4; ++tr)
        for (int tc = 0; tc < 4; ++tc)
            for (auto [dr, dc] : {std::pair{-1, 0}, {-1, 1}, {2, 0}, {2, 1}, {0, -1}, {1, -1}, {0, 2}, {1, 2}}) {
                int const cr = besides(tr, dr), cc = besides(tc, dc);
                if (cr < 0 || cc < 0 || cr >= 8 || cc >= 8) continue;
                EXPECT_GE(g(2 * tr + 1, 2 * tc + 1).error, set.cells[cr * 8 + cc].level_errors[0]) << tr << tc;
            }
    for (int tr = 0; tr < 2; ++tr)
        for (int tc = 0; tc < 2; ++tc)
            for (auto [dr, dc] : {std::pair{-1, 0}, {-1, 1}, {2, 0}, {2, 1}, {0, -1}, {1, -1}, {0, 2}, {1, 2}}) {
                int const cr = besides(tr, dr), cc = besides(tc, dc);
                if (cr < 0 || cc < 0 || cr >= 4 || cc >= 4) continue;
                EXPECT_GE(g(4 * tr + 2, 4 * tc + 2).error, g(2 * cr + 1, 2 * cc + 1).error) << tr << tc;
            }
}

TEST(TzxTerrainBuilder, RefusesParametersOutOfRange) {
    vttest::TempDir tmp;
    TzxPlaneField const f(lat_c, lon_c, 100, 0, 0);
    TzxBuildParams bad[6] = {smallParams(1),       smallParams(11),        smallParams(3, 0),
                             smallParams(3, 8),    smallParams(3, 3, 24),  smallParams()};
    bad[5].base = "../up";
    Kbx::log.setLogLevel(Kbx::LOG_FATAL);
    for (TzxBuildParams const& s : bad) {
        std::string error;
        EXPECT_FALSE(buildTerrain(f, s, tmp.file("x"), error));
        EXPECT_FALSE(error.empty());
    }
    Kbx::log.setLogLevel(Kbx::LOG_INFO);
    EXPECT_FALSE(std::filesystem::exists(tmp.file("x/terrain.grd")));
}

// A plane that wants fine texels near one point only, and stands models on
// its ground.
class SpotField : public TzxPlaneField {
public:
    SpotField(double lat, double lon) : TzxPlaneField(lat_c, lon_c, 600.0, 0.0, 0.0), lat_(lat), lon_(lon) {}
    double texelWanted(double s, double n, double w, double e) const override {
        return lat_ >= s && lat_ <= n && lon_ >= w && lon_ <= e ? 100.0 : 300.0;
    }
    std::vector<TzxPlacedModel> tileModels() const override { return models; }
    std::vector<TzxPlacedModel> models;

private:
    double lat_, lon_;
};

TEST(TzxTerrainBuilder, FinerTexturesOnlyWhereTheFieldWantsThem) {
    vttest::TempDir tmp;
    // 8 km on 4 x 4 cells and 16 texels a tile: 500, 250 and 125 m texels
    // by level. 300 m everywhere needs level 1; 100 m at the spot level 2
    // there alone.
    TzxBuildParams const params = smallParams();
    double const lat = params.lat0 + 0.5 * params.dlat, lon = params.lon0 + 2.5 * params.dlon;  // cell (0, 2)
    std::string const dir = build(SpotField(lat, lon), params, tmp);
    std::set<std::string> have;
    for (auto const& e : std::filesystem::recursive_directory_iterator(dir))
        if (e.path().extension() == ".gz") have.insert(std::filesystem::relative(e.path(), dir).string());
    EXPECT_EQ(have, (std::set<std::string>{tileTextureName(0, 0, 0), tileTextureName(1, 0, 0), tileTextureName(1, 0, 1),
                                           tileTextureName(1, 1, 0), tileTextureName(1, 1, 1),
                                           tileTextureName(2, 0, 2)}));
    // Painted and averaged ones read back alike.
    for (std::string const& name : {tileTextureName(2, 0, 2), tileTextureName(0, 0, 0)}) {
        NyxImage img;
        NyxImageDdsIO io((dir + "/" + name).c_str());
        ASSERT_TRUE(img.load(io)) << name;
        EXPECT_EQ(img.width(), 16) << name;
    }
}

TEST(TzxTerrainBuilder, TileModelsGoToTheListsOfTheirCells) {
    vttest::TempDir tmp;
    TzxBuildParams const params = smallParams();
    SpotField f(lat_c, lon_c);
    auto model = [&](char const* file, double row, double col, double heading) {
        TzxPlacedModel m;
        m.file = file;
        m.lat = params.lat0 + row * params.dlat;
        m.lon = params.lon0 + col * params.dlon;
        m.heading = heading;
        return m;
    };
    f.models = {model("hangar.nyx", 1.5, 2.5, 100.0), model("house.nyx", 3.2, 0.1, 45.0),
                model("runway.nyx", 1.1, 2.9, 280.0)};
    std::string const dir = build(f, params, tmp);
    // Numbered across the terrain in the field's order, each in its cell.
    std::string const a = vttest::readFile(dir + "/models/tm001002.dat");
    std::string const b = vttest::readFile(dir + "/models/tm003000.dat");
    EXPECT_NE(a.find("id = 1\n  file = hangar.nyx"), std::string::npos) << a;
    EXPECT_NE(a.find("id = 3\n  file = runway.nyx"), std::string::npos) << a;
    EXPECT_NE(a.find("rz = 280.000"), std::string::npos) << a;
    EXPECT_NE(b.find("id = 2\n  file = house.nyx"), std::string::npos) << b;
    EXPECT_NE(a.find("rel_gnd = true"), std::string::npos) << a;
    EXPECT_EQ(vttest::readFile(dir + "/models/tm000000.dat").find("model {"), std::string::npos);
    // One off the grid (a window onto a larger field) is left out; one
    // that is no plain file name of the models directory is refused, as
    // the reader would refuse it.
    f.models = {model("hangar.nyx", 1.5, 2.5, 100.0), model("house.nyx", 4.01, 1.0, 0.0)};
    std::string const window = build(f, params, tmp, "window");
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            char name[64];
            std::snprintf(name, sizeof name, "/models/tm%03d%03d.dat", row, col);
            EXPECT_EQ(vttest::readFile(window + name).find("house.nyx"), std::string::npos) << name;
        }
    Kbx::log.setLogLevel(Kbx::LOG_FATAL);
    for (TzxPlacedModel const& bad :
         {model("../house.nyx", 1.0, 1.0, 0.0), model("sub/house.nyx", 1.0, 1.0, 0.0), model(".", 1.0, 1.0, 0.0)}) {
        f.models = {bad};
        std::string error;
        EXPECT_FALSE(buildTerrain(f, params, tmp.file("bad"), error)) << bad.file;
        EXPECT_NE(error.find(bad.file), std::string::npos) << error;
    }
    Kbx::log.setLogLevel(Kbx::LOG_INFO);
}

// The demo landscape is costly to make: once for all its tests.
class TzxDemoFieldTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { demo = new TzxDemoField(lat_c, lon_c, 1); }
    static void TearDownTestSuite() {
        delete demo;
        demo = nullptr;
    }
    static double lat(double n) { return lat_c + n / 111194.9; }
    static double lon(double e) { return lon_c + e / (111194.9 * std::cos(lat_c * M_PI / 180.0)); }
    static double h(double n, double e) { return demo->height(lat(n), lon(e)); }
    static TzxDemoField* demo;
};
TzxDemoField* TzxDemoFieldTest::demo = nullptr;

TEST_F(TzxDemoFieldTest, FlatAirfieldALongRidgeAndLowValleys) {
    for (double d : {0.0, 300.0, 900.0})
        for (double az : {0.0, 1.6, 3.1, 4.7})
            EXPECT_NEAR(h(d * std::cos(az), d * std::sin(az)), TzxDemoField::airfield_elevation, 0.01);
    // The main ridge stands high across the whole area, the valley is low.
    for (double e : {-25000.0, -10000.0, 0.0, 15000.0, 25000.0}) {
        double best = 0, low = 1e9;
        for (double n = -29000; n <= 29000; n += 250) {
            if (n > 7000) best = std::max(best, h(n, e));
            if (n > -8000 && n < 6000) low = std::min(low, h(n, e));
        }
        EXPECT_GT(best, 1300.0) << e;
        EXPECT_LT(low, 700.0) << e;
    }
    // Its crest line stands highest over about 12 km, with summits and
    // saddles along it.
    double high = 0.0, top = 0.0, saddle = 1e9;
    for (double e = -29000.0; e <= 29000.0; e += 200.0) {
        double crest = 0.0;
        for (double dn = -1500.0; dn <= 1500.0; dn += 100.0) crest = std::max(crest, h(TzxDemoField::crestNorth(e) + dn, e));
        high += crest > 1800.0 ? 200.0 : 0.0;
        top = std::max(top, crest);
        if (std::fabs(e) < 4000.0) saddle = std::min(saddle, crest);
    }
    EXPECT_GT(high, 9000.0);
    EXPECT_LT(high, 20000.0);
    EXPECT_GT(top - saddle, 60.0);
    for (double e : {-25000.0, 25000.0}) {
        double crest = 0.0;
        for (double dn = -1500.0; dn <= 1500.0; dn += 100.0) crest = std::max(crest, h(TzxDemoField::crestNorth(e) + dn, e));
        EXPECT_LT(crest, top - 300.0) << e;
    }
    TzxDemoField const other(lat_c, lon_c, 2);
    EXPECT_NE(demo->height(lat_c + 0.1, lon_c + 0.1), other.height(lat_c + 0.1, lon_c + 0.1));
}

TEST_F(TzxDemoFieldTest, LandCoverByPlaceAndSlope) {
    using C = TzxDemoField::Cover;
    struct Place {
        double n, e;
        C cover;
    };
    // The runway, the lake's middle and a house of the village.
    ASSERT_FALSE(demo->houses().empty());
    auto const& house = demo->houses().front();
    for (Place const& p : {Place{0.0, 0.0, C::RUNWAY}, Place{-4300.0, -7800.0, C::WATER},
                           Place{house.north, house.east, C::BUILDING}})
        EXPECT_EQ(demo->cover(p.n, p.e), p.cover) << p.n << " " << p.e;
    // Across the country: fields and meadows on the valley floor, woods on
    // the slopes below the tree line, rock and scree above it on the ridge.
    std::map<C, int> floor, slopes, summits;
    for (double n = -28000.0; n <= 28000.0; n += 700.0)
        for (double e = -28000.0; e <= 28000.0; e += 700.0) {
            double const g = std::hypot(h(n + 20, e) - h(n - 20, e), h(n, e + 20) - h(n, e - 20)) / 40.0;
            double const here = h(n, e);
            C const c = demo->cover(n, e);
            if (here > 1950.0) ++summits[c];
            else if (g > 0.35 && here < 1400.0) ++slopes[c];
            else if (g < 0.05 && here < 800.0 && std::hypot(n, e) > 3000.0) ++floor[c];
        }
    auto share = [](std::map<C, int>& m, std::initializer_list<C> cs) {
        int all = 0, some = 0;
        for (auto [c, k] : m) all += k;
        for (C c : cs) some += m[c];
        return all ? double(some) / all : 0.0;
    };
    EXPECT_GT(share(floor, {C::FIELD, C::MEADOW}), 0.6);
    EXPECT_GT(floor[C::FIELD], 50);
    EXPECT_GT(share(slopes, {C::WOOD}), 0.6);
    EXPECT_GT(share(summits, {C::ROCK, C::SCREE, C::ALPINE}), 0.9);
    EXPECT_GT(summits[C::ROCK] + summits[C::SCREE], 0);
    // Woods are where the forest maps put trees, and only there.
    for (double n = -6000.0; n <= 12000.0; n += 1500.0)
        for (double e = -9000.0; e <= 9000.0; e += 1500.0)
            EXPECT_EQ(demo->forestClass(lat(n), lon(e)) != 0,
                      demo->cover(demo->north(lat(n)), demo->east(lon(e))) == C::WOOD) << n << " " << e;
}

// Fields keep their shape however far from the scenery's middle: a lattice
// turned about one point by a slowly changing angle sweeps them into ever
// thinner arcs with distance, whorls of stripes seen from above.
TEST_F(TzxDemoFieldTest, FieldsAsWideFarOutAsNearTheMiddle) {
    // The mean width of the fields through points on a ring: each field's
    // shortest chord through the point among eight directions.
    auto meanWidth = [](double r) {
        double sum = 0.0;
        int const points = 48;
        for (int i = 0; i < points; ++i) {
            double const a = i * 2.0 * M_PI / points;
            double const n = r * std::sin(a), e = r * std::cos(a);
            TzxDemoField::Field const f = demo->field(n, e);
            double width = 1e9;
            for (int d = 0; d < 8; ++d) {
                double const dn = 4.0 * std::sin(d * M_PI / 8), de = 4.0 * std::cos(d * M_PI / 8);
                double len = 0.0;
                for (double s : {-1.0, 1.0})
                    for (int k = 1; k < 250; ++k) {
                        TzxDemoField::Field const g = demo->field(n + s * k * dn, e + s * k * de);
                        if (g.u != f.u || g.v != f.v) break;
                        len += 4.0;
                    }
                width = std::min(width, len);
            }
            sum += width;
        }
        return sum / points;
    };
    double const near = meanWidth(3000.0);
    EXPECT_GT(near, 40.0);
    EXPECT_LT(near, 200.0);
    for (double r : {10000.0, 18000.0, 26000.0}) EXPECT_GT(meanWidth(r), 0.8 * near) << r << " m out";
}

TEST_F(TzxDemoFieldTest, AirfieldPaintedSharpAndModelsOnIt) {
    // On the runway: white threshold stripes and centre line dashes on dark
    // asphalt, green grass beside it; at 2 m texels the edge of a stripe is
    // a texel wide, at 30 m it is a blend.
    double n, e;
    auto colour = [&](double along, double across, double texel) {
        TzxDemoField::fromRunway(along, across, n, e);
        std::array<double, 3> rgb{};
        EXPECT_TRUE(demo->groundColor(lat(n), lon(e), texel, rgb.data()));
        return rgb;
    };
    EXPECT_GT(colour(-482.0, 5.4, 1.0)[0], 200.0);   // a threshold stripe
    EXPECT_LT(colour(-482.0, 3.9, 1.0)[0], 100.0);   // asphalt between two
    EXPECT_GT(colour(-422.0, 0.0, 1.0)[0], 200.0);   // the centre line
    auto const grass = colour(0.0, 40.0, 1.0);
    EXPECT_GT(grass[1], grass[0] + 20.0);
    EXPECT_GT(grass[1], grass[2] + 20.0);
    // The painted runway ends a few metres inside the model's edges and
    // ends, so no blend of asphalt into grass shows beside the model.
    for (auto [along, across] : {std::pair{200.0, 14.0}, {200.0, -14.0}, {-499.0, 0.0}, {499.0, 3.0}}) {
        auto const under = colour(along, across, 2.0);
        EXPECT_GT(under[1], under[0] + 20.0) << along << " " << across;
    }
    double const stripe = colour(-482.0, 5.4, 30.0)[0];
    EXPECT_GT(stripe, 100.0);
    EXPECT_LT(stripe, 200.0);
    // Fine texels within 3 km of the runway, 8 m far off.
    EXPECT_LE(demo->texelWanted(lat(2900.0), lat(2950.0), lon(0.0), lon(50.0)), 2.0);
    EXPECT_LE(demo->texelWanted(lat(-20000.0), lat(-19000.0), lon(20000.0), lon(21000.0)), 8.0);
    EXPECT_GT(demo->texelWanted(lat(-20000.0), lat(-19000.0), lon(20000.0), lon(21000.0)), 2.0);

    // The runway, hangar, three gliders and the windsock first, then the
    // houses, each on ground painted as a building.
    std::vector<TzxPlacedModel> const models = demo->tileModels();
    ASSERT_EQ(models.size(), 6 + demo->houses().size());
    EXPECT_EQ(models[0].file, "runway.nyx");
    EXPECT_NEAR(models[0].lat, lat_c, 1e-9);
    EXPECT_NEAR(models[0].heading, TzxDemoField::runway_heading, 1e-9);
    EXPECT_EQ(models[1].file, "hangar.nyx");
    for (int i = 2; i < 5; ++i) EXPECT_EQ(models[i].file, "glider.nyx");
    // The windsock on the airfield's grass, clear of the runway, turned to
    // north so that its sock's bearing is the wind's.
    EXPECT_EQ(models[5].file, "windsock.nyx");
    EXPECT_EQ(demo->cover(demo->north(models[5].lat), demo->east(models[5].lon)), TzxDemoField::AIRFIELD_GRASS);
    EXPECT_EQ(models[5].heading, 0.0);
    EXPECT_GE(demo->houses().size(), 20u);
    for (std::size_t i = 6; i < models.size(); ++i) {
        double const mn = demo->north(models[i].lat), me = demo->east(models[i].lon);
        EXPECT_EQ(demo->cover(mn, me), TzxDemoField::BUILDING) << models[i].file << " " << mn << " " << me;
    }
}

}  // namespace
