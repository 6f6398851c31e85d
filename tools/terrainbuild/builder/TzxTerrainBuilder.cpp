/*
 * Samples a height field over a lattice of cells and writes what a tiled terrain is drawn from:
 * triangles per cell with an index of their offsets, a grid of tile errors and radii, textures,
 * forest files and model lists. buildTerrain checks the parameters before anything touches the
 * disk, then hands over to Builder::run. That fills the shared elevations and positions first,
 * because the TIN and grid steps read them. The TIN step must precede the grid step, since
 * gridErrors works upwards from the cell summaries that buildCell leaves in cells_. The texture,
 * forest and model writers go back to the field itself. The first step to fail sets the error text
 * and ends the run; files already written stay.
 */
#include "TzxTerrainBuilder.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "Amx.h"
#include "AmxPoint.h"
#include "AmxSimplePoly.h"
#include "KbxFileUtil.h"
#include "KbxUtil.h"
#include "NyxDXT.h"
#include "NyxImage.h"
#include "NyxImageDdsIO.h"
#include "TzxGeo.h"
#include "TzxGridFile.h"
#include "TzxHeaderInfo.h"
#include "TzxParallel.h"
#include "TzxTexConfig.h"
#include "TzxTinRecord.h"
#include "TzxTools.h"

namespace {

// The same pattern names the files, through tileTextureName, and goes into the texture config, so
// the two cannot drift apart.
constexpr char tex_pattern[] = "L%d/%03d_%03d.dds.gz";

// Rounds halves away from zero (2.5 gives 3, -2.5 gives -3) and pins what 16 bits cannot hold:
// 40000 becomes 32767. Grid elevations and TIN vertices both pass through here, which is what
// makes them agree at the cell corners.
std::int16_t toHeight(double h) {
    return static_cast<std::int16_t>(std::clamp(std::lround(h), -32768L, 32767L));
}

double dist(AmxPoint3d const& a, AmxPoint3d const& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// A file written whole or reported as failed.
class OutFile {
public:
    // A failed open leaves a null handle instead of throwing, so callers test get() before
    // writing. An existing file is emptied at once.
    explicit OutFile(std::string const& path) : path_(path), f_(std::fopen(path.c_str(), "wb")) {}
    // Closes the file when a caller leaves early; the result is lost here, so success has to be
    // confirmed through close().
    ~OutFile() {
        if (f_) std::fclose(f_);
    }
    FILE* get() const { return f_; }
    // The error flag is read before fclose because the stream is gone afterwards, and fclose
    // counts too, since it flushes the last buffered bytes and can fail on a full disk. Clearing
    // the handle keeps the destructor from closing twice; a second call returns false.
    bool close() {
        if (!f_) return false;
        bool const ok = !std::ferror(f_);
        int const rc = std::fclose(f_);
        f_ = nullptr;
        return ok && rc == 0;
    }
    std::string const& path() const { return path_; }

private:
    std::string path_;
    FILE* f_;
};

// Geometry of one cell's TIN and what the grid needs to know of it.
struct CellSummary {
    float coarse_error = 0.0f;  // level 0
    AmxPoint3d centre;
    // Reaches from centre to the farthest vertex used by any level of the cell.
    double radius = 0.0;
};

// Holds the field and the parameters by reference, so both must outlive it. buildCell and
// renderTile are const because worker threads call them on the one shared object.
class Builder {
public:
    // Members are initialised in the order of their declaration, so n_ has to stay declared before
    // w_, which is computed from it. Three TIN levels give N_ = 8 fine steps a cell side.
    Builder(TzxHeightField const& field, TzxBuildParams const& params, std::string const& dir)
        : f_(field), s_(params), dir_(dir), n_(params.cells()), w_(n_ + 1), N_(1 << params.tin_levels) {}

    bool run(std::string& error);

private:
    // Computed from the row number alone rather than by adding up steps, so the north side of one
    // cell and the south side of the next get the same value.
    double lat(int row) const { return row * s_.dlat + s_.lat0; }
    double lon(int col) const { return col * s_.dlon + s_.lon0; }

    bool writeTin(std::string& error);
    void buildCell(int row, int col, Tzx::TinRecord& rec, CellSummary& sum) const;
    void gridErrors();
    bool writeGrid(std::string& error);
    bool writeTextures(std::string& error);
    std::vector<unsigned char> renderTile(int level, int row, int col) const;
    bool writeForestAndModels(std::string& error);
    bool writeModelLists(std::string& error);
    int threads() const;
    bool writeForestMaps(std::string& error);

    TzxHeightField const& f_;
    TzxBuildParams const& s_;
    std::string dir_;
    int n_;  // cells each way
    int w_;  // points each way
    int N_;  // finest TIN steps a cell side
    // Row-major from the south-west corner, w_ values a row, already rounded by toHeight.
    std::vector<float> elev_;          // grid elevations
    std::vector<AmxPoint3d> pos_;      // grid points, earth-centred
    std::vector<Tzx::GridPoint> grid_;
    // Row-major, n_ a row. Each worker fills its own element during writeTin, and gridErrors reads
    // them afterwards.
    std::vector<CellSummary> cells_;
};

// Zero or a negative setting means as many as the machine reports. That report may itself be 0
// when unknown, which the lower bound turns into 1.
int Builder::threads() const {
    return std::clamp(s_.threads > 0 ? s_.threads : static_cast<int>(std::thread::hardware_concurrency()), 1, 16);
}

// ---- TIN cells --------------------------------------------------------------

struct Group {
    // Triangles, a triangle strip, or otherwise read by meshError as a fan about the first key.
    std::uint32_t mode;
    std::vector<int> keys;  // fine-grid points j * (N + 1) + i
};
using Coll = std::vector<Group>;

// The pieces of one cell at one level. A complete cell is the inner square plus one variant for
// each of the four sides; the variants of a side all join the same inner square and differ only in
// the points along the outer edge.
struct LevelMesh {
    Coll inner;
    std::vector<Coll> south, west;
    std::array<Coll, 2> north, east;
};

// Twice the signed area, positive anticlockwise (x east, y north).
long orient(std::pair<int, int> a, std::pair<int, int> b, std::pair<int, int> c) {
    // Integer arithmetic keeps this exact, so a zero really means three points in line. For
    // example (0,0), (2,0), (0,2) gives 4, twice the area of 2.
    return long(a.first) * (b.second - c.second) + long(b.first) * (c.second - a.second) +
           long(c.first) * (a.second - b.second);
}

// The band between a cell side drawn with m steps and the level's inner
// square (its points s apart, s in from the side), zipped into anticlockwise
// triangles. Sides: 0 south, 1 west, 2 north, 3 east.
Group sideBand(int N, int side, int m, int s) {
    // Turns a place along the side (p) and a depth into the cell (d) into x east, y north. With N
    // = 8, p = 2 and d = 0 on the north side is (2, 8).
    auto point = [&](int p, int d) -> std::pair<int, int> {
        switch (side) {
            case 0: return {p, d};
            case 1: return {d, p};
            case 2: return {p, N - d};
            default: return {N - d, p};
        }
    };
    std::vector<int> outer, inner;
    // The division must come out even. It does because both N and the step counts passed in are
    // powers of two, with m no larger than N.
    for (int a = 0; a <= m; ++a) outer.push_back(a * (N / m));
    // Starts and ends s in from the corners. At level 0, where s is N / 2, this is the centre
    // point alone and the band becomes a fan about it.
    for (int p = s; p <= N - s; p += s) inner.push_back(p);
    Group g{TzxIndexArray::triangles, {}};
    auto add = [&](std::pair<int, int> a, std::pair<int, int> b, std::pair<int, int> c) {
        long const o = orient(a, b, c);
        if (o == 0) return;
        // Walking along the side in rising p gives anticlockwise triangles on the south and east
        // but clockwise ones on the west and north, so those are turned here.
        if (o < 0) std::swap(b, c);
        for (auto q : {a, b, c}) g.keys.push_back(q.second * (N + 1) + q.first);
    };
    // The first and last triangles have an edge from a cell corner to the matching corner of the
    // inner square. The band of the adjoining side uses the same edge, so the four bands close
    // without a gap.
    std::size_t a = 0, b = 0;
    while (a + 1 < outer.size() || b + 1 < inner.size()) {
        // Advances whichever row has the nearer next point, the outer one on a tie. With N = 8, m
        // = 2, s = 2 the rows are 0 4 8 and 2 4 6: the steps go outer to 4, inner to 4, inner to
        // 6, outer to 8, four triangles that fill the band. Once one row is used up the other runs
        // to its end.
        bool const step_outer = b + 1 == inner.size() || (a + 1 < outer.size() && outer[a + 1] <= inner[b + 1]);
        if (step_outer) {
            add(point(outer[a], 0), point(outer[a + 1], 0), point(inner[b], s));
            ++a;
        } else {
            add(point(outer[a], 0), point(inner[b + 1], s), point(inner[b], s));
            ++b;
        }
    }
    return g;
}

LevelMesh levelMesh(int N, int K, int k) {
    // Each level halves the step: for N = 8 it is 4, 2 and 1 at levels 0, 1 and 2, which cuts a
    // side into 2, 4 and 8. k must stay below log2(N) or the step would reach zero.
    int const s = N >> (k + 1);
    int const own = N / s;
    LevelMesh mesh;
    // Interior rows as strips: (x, j + s), (x, j), ... keeps them anticlockwise.
    for (int j = s; j + s <= N - s; j += s) {
        // Not reached at level 0, where the inner square is a single point and the four side bands
        // are the whole mesh.
        Group g{TzxIndexArray::triangle_strip, {}};
        for (int i = s; i <= N - s; i += s) {
            g.keys.push_back((j + s) * (N + 1) + i);
            g.keys.push_back(j * (N + 1) + i);
        }
        mesh.inner.push_back(std::move(g));
    }
    // Variant v of the south and west sides meets a neighbour showing level v;
    // level 0 is the straight line between the corners, as the quad tiles draw
    // a cell. North and east: 0 straight, 1 at this level's steps.
    auto steps = [](int v) { return v == 0 ? 1 : 2 << v; };
    // For v of 1 and more, 2 << v is the number of steps level v itself uses on its north and east
    // sides. Both cells therefore put the same points on the shared side, and no crack opens
    // between different levels.
    for (int v = 0; v < K; ++v) {
        mesh.south.push_back({sideBand(N, 0, steps(v), s)});
        mesh.west.push_back({sideBand(N, 1, steps(v), s)});
    }
    mesh.north = {Coll{sideBand(N, 2, 1, s)}, Coll{sideBand(N, 2, own, s)}};
    mesh.east = {Coll{sideBand(N, 3, 1, s)}, Coll{sideBand(N, 3, own, s)}};
    return mesh;
}

// Largest difference between the ground (truth, on the lattice of half
// fine steps) and the triangles of the collections, interpolating the
// stored fine heights; each lattice point is taken by the first triangle
// that holds it.
double meshError(int N, std::vector<double> const& hfine, std::vector<double> const& truth,
                 std::initializer_list<Coll const*> colls) {
    // Coordinates are doubled, so fine point i lies at 2 * i and the odd places fall halfway
    // between. N = 8 gives 17 points each way.
    int const L = 2 * N + 1;
    std::vector<char> done(L * L, 0);
    double worst = 0.0;
    auto tri = [&](int a, int b, int c) {
        if (a == b || b == c || a == c) return;
        std::pair<int, int> const p[3] = {{2 * (a % (N + 1)), 2 * (a / (N + 1))},
                                          {2 * (b % (N + 1)), 2 * (b / (N + 1))},
                                          {2 * (c % (N + 1)), 2 * (c / (N + 1))}};
        // The weights below are divided by this signed area, so triangles of either winding work.
        double const d = double(orient(p[0], p[1], p[2]));
        if (d == 0.0) return;
        int const x0 = std::min({p[0].first, p[1].first, p[2].first}), x1 = std::max({p[0].first, p[1].first, p[2].first});
        int const y0 = std::min({p[0].second, p[1].second, p[2].second}), y1 = std::max({p[0].second, p[1].second, p[2].second});
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                if (done[y * L + x]) continue;
                std::pair<int, int> const q{x, y};
                // Each weight is the share of the area opposite its corner; the three add up to 1
                // and a negative one puts the point outside. The areas are exact integers, so a
                // point on a shared edge gets exactly 0 there and cannot slip between two
                // triangles.
                double const w0 = orient(p[1], p[2], q) / d, w1 = orient(p[2], p[0], q) / d, w2 = orient(p[0], p[1], q) / d;
                if (w0 < 0 || w1 < 0 || w2 < 0) continue;
                done[y * L + x] = 1;
                // The corner heights are the rounded ones that get stored while the truth is
                // unrounded, so the rounding error is part of the result.
                double const h = w0 * hfine[a] + w1 * hfine[b] + w2 * hfine[c];
                worst = std::max(worst, std::fabs(truth[y * L + x] - h));
            }
    };
    for (Coll const* coll : colls)
        for (Group const& g : *coll) {
            auto const& k = g.keys;
            int const n = static_cast<int>(k.size());
            // Strip triangles alternate in winding, so every second one swaps its first two keys.
            if (g.mode == TzxIndexArray::triangles)
                for (int j = 0; j + 2 < n; j += 3) tri(k[j], k[j + 1], k[j + 2]);
            else if (g.mode == TzxIndexArray::triangle_strip)
                for (int j = 2; j < n; ++j) j % 2 == 0 ? tri(k[j - 2], k[j - 1], k[j]) : tri(k[j - 1], k[j - 2], k[j]);
            else
                for (int j = 2; j < n; ++j) tri(k[0], k[j - 1], k[j]);
        }
    return worst;
}

// Runs on several threads at once, so it only reads members and writes solely through rec and sum,
// which belong to one cell per call. elev_ must be filled beforehand.
void Builder::buildCell(int row, int col, Tzx::TinRecord& rec, CellSummary& sum) const {
    int const N = N_, K = s_.tin_levels;
    double const latS = lat(row), latN = lat(row + 1), lonW = lon(col), lonE = lon(col + 1);
    // Places inside the cell are stored as 16-bit fractions with both ends exact. The middle of an
    // 8-step side is 32767.5 and becomes 32768, so inner points shift by a hair.
    auto frac = [N](int i) { return static_cast<std::uint16_t>(std::lround(i * 65535.0 / N)); };
    // Corners exactly on the grid, so neighbours and the grid agree.
    auto latOf = [&](std::uint16_t u) { return u == 0 ? latS : u == 65535 ? latN : latS + (latN - latS) * (u / 65535.0); };
    auto lonOf = [&](std::uint16_t v) { return v == 0 ? lonW : v == 65535 ? lonE : lonW + (lonE - lonW) * (v / 65535.0); };

    std::vector<double> hfine((N + 1) * (N + 1));
    // Sampled where the rounded fraction decodes to, not at the ideal lattice point, so each
    // stored height belongs to its stored place.
    for (int j = 0; j <= N; ++j)
        for (int i = 0; i <= N; ++i) hfine[j * (N + 1) + i] = toHeight(f_.height(latOf(frac(j)), lonOf(frac(i))));

    // Level errors: each level's mesh, as the ground queries search it (its
    // own south and west variant, north and east straight at level 0 and at
    // its own steps above), against the ground on a lattice of half fine
    // steps; never growing with the level.
    std::vector<LevelMesh> meshes;
    // Built once and used twice: for the level errors, then for the index arrays.
    for (int k = 0; k < K; ++k) meshes.push_back(levelMesh(N, K, k));
    std::vector<double> truth((2 * N + 1) * (2 * N + 1));
    for (int j = 0; j <= 2 * N; ++j)
        for (int i = 0; i <= 2 * N; ++i)
            truth[j * (2 * N + 1) + i] = f_.height(latS + (latN - latS) * j / (2.0 * N), lonW + (lonE - lonW) * i / (2.0 * N));
    std::vector<float> errors(K);
    // Finest level first, because each level takes the error of the next finer one into account.
    for (int k = K - 1; k >= 0; --k) {
        LevelMesh const& m = meshes[k];
        int const alt = k == 0 ? 0 : 1;
        double const e = meshError(N, hfine, truth, {&m.inner, &m.south[k], &m.west[k], &m.north[alt], &m.east[alt]});
        // Raw errors of 12, 3 and 4 for levels 0 to 2 become 12, 4 and 4. The floor of 0.5 is the
        // most that rounding a height within the 16-bit range can be off.
        errors[k] = static_cast<float>(std::max({e, 0.5, k + 1 < K ? double(errors[k + 1]) : 0.0}));
    }

    // Vertices numbered in the order the levels first use them.
    std::vector<int> index((N + 1) * (N + 1), -1);
    std::vector<int> keys;
    auto toArrays = [&](Coll const& coll, TzxTriStripColl& out) {
        for (Group const& g : coll) {
            KbxRef<TzxIndexArray> a = new TzxIndexArray(0, g.mode);
            for (int key : g.keys) {
                if (index[key] < 0) {
                    index[key] = static_cast<int>(keys.size());
                    keys.push_back(key);
                }
                // Sixteen bits are enough: the limit of 7 TIN levels gives N = 128 and at most 129
                // * 129 = 16641 vertices.
                a->indices_.push_back(static_cast<std::uint16_t>(index[key]));
            }
            // Has to follow the last index added to this array, as it works from the indices.
            a->calcMinMax();
            out.arrays_.push_back(a);
        }
    };
    rec.levels.clear();
    // The order matters for the numbering: coarse levels come first, so their vertices take the
    // lowest numbers. Every level carries all south and west variants, so level 0 also brings in
    // the finer points along those two sides.
    for (int k = 0; k < K; ++k) {
        LevelMesh const& mesh = meshes[k];
        auto level = std::make_unique<TzxLevel>(k);
        toArrays(mesh.inner, level->inner_strips_);
        level->south_edges_.resize(K);
        level->west_edges_.resize(K);
        for (int v = 0; v < K; ++v) toArrays(mesh.south[v], level->south_edges_[v]);
        for (int v = 0; v < K; ++v) toArrays(mesh.west[v], level->west_edges_[v]);
        for (int a = 0; a < 2; ++a) toArrays(mesh.north[a], level->north_edge_[a]);
        for (int a = 0; a < 2; ++a) toArrays(mesh.east[a], level->east_edge_[a]);
        rec.levels.push_back(std::move(level));
    }

    // Centre as the terrain computes it; radius over every vertex.
    double const mean = (elev_[row * w_ + col] + elev_[row * w_ + col + 1] + elev_[(row + 1) * w_ + col] +
                         elev_[(row + 1) * w_ + col + 1]) / 4.0;
    sum.centre = TzxTools::geoToXYZ((latS + latN) / 2, (lonW + lonE) / 2, mean);
    sum.radius = 0.0;
    // Level 0 has the largest error of all levels by the rule above, so this one value bounds the
    // whole cell for gridErrors.
    sum.coarse_error = errors[0];

    rec.level_errors = errors;
    // writeTin uses its records again from batch to batch, so the previous cell's values must go
    // before the appends below.
    rec.lat.clear();
    rec.lon.clear();
    rec.height.clear();
    rec.normals.clear();
    // Half a fine step on the ground, in metres; slopes are taken over this distance to either
    // side of a vertex.
    double const step_m = (latN - latS) * Amx::deg_to_rad * Tzx::earth_radius / N / 2;
    for (int key : keys) {
        int const i = key % (N + 1), j = key / (N + 1);
        std::uint16_t const u = frac(j), v = frac(i);
        double const la = latOf(u), lo = lonOf(v);
        rec.lat.push_back(u);
        rec.lon.push_back(v);
        // Loses nothing, since hfine already holds values rounded and limited by toHeight.
        rec.height.push_back(static_cast<std::int16_t>(hfine[key]));
        sum.radius = std::max(sum.radius, dist(TzxTools::geoToXYZ(la, lo, hfine[key]), sum.centre));
        // Ground normal, north-east-down, from the field's slope.
        double const dla = step_m / (Amx::deg_to_rad * Tzx::earth_radius);
        // Degrees of longitude shrink with the cosine of the latitude, so the angle is widened to
        // cover the same metres. At 60 degrees it is twice the latitude step.
        double const dlo = dla / std::cos(la * Amx::deg_to_rad);
        // At the cell's border one sample lies in the neighbouring cell. Asking the field instead
        // of the cell's own heights keeps the shading from breaking along shared sides.
        double const dn = (f_.height(la + dla, lo) - f_.height(la - dla, lo)) / (2 * step_m);
        double const de = (f_.height(la, lo + dlo) - f_.height(la, lo - dlo)) / (2 * step_m);
        double const len = std::sqrt(dn * dn + de * de + 1.0);
        // Down is the third axis, so upward normals have a negative last part: flat ground gives
        // 0, 0, -127, and ground rising northward at 45 degrees gives -90, 0, -90. A unit vector
        // times 127 stays within a signed byte.
        for (double c : {-dn / len, -de / len, -1.0 / len})
            rec.normals.push_back(static_cast<std::int8_t>(std::lround(c * 127.0)));
    }
}

bool Builder::writeTin(std::string& error) {
    OutFile tin(dir_ + "/" + s_.base + ".tin");
    OutFile idx(dir_ + "/" + s_.base + ".idx");
    if (!tin.get() || !idx.get()) {
        error = "cannot create " + (tin.get() ? idx.path() : tin.path());
        return false;
    }
    std::vector<std::uint32_t> offsets;
    // Sized before the workers start, since they write to elements by index and the vector must
    // not move under them.
    cells_.assign(n_ * n_, CellSummary());
    // Cells in batches on several threads, written in order.
    int const batch = 256;
    // Only one batch of records is in memory at a time, whatever the size of the grid.
    std::vector<Tzx::TinRecord> recs(batch);
    bool ok = true;
    for (int first = 0; ok && first < n_ * n_; first += batch) {
        int const count = std::min(batch, n_ * n_ - first);
        // The writing loop below relies on every call having finished when this returns.
        tzxParallel(threads(), count, [&](int i) {
            int const cell = first + i;
            buildCell(cell / n_, cell % n_, recs[i], cells_[cell]);
        });
        for (int i = 0; ok && i < count; ++i) {
            // Taken just before the record is written, so entry row * n_ + col of the index is
            // where that cell begins. Writing on one thread in cell order makes the files
            // independent of the thread count.
            offsets.push_back(static_cast<std::uint32_t>(std::ftell(tin.get())));
            ok = recs[i].write(tin.get(), true);
        }
    }
    // Closing is part of the test because buffered data may fail only then. The first failure
    // skips the rest, and the destructors close what is still open.
    if (!ok || !Tzx::writeIndex(idx.get(), offsets) || !idx.close() || !tin.close()) {
        error = "cannot write " + tin.path() + " or " + idx.path();
        return false;
    }
    return true;
}

// ---- grid -------------------------------------------------------------------

// Errors and radii of the quad tiles at their centre points, and at the
// midpoints of their edges the largest of the tiles that share the edge, so
// an edge is split whenever a tile beside it is refined.
void Builder::gridErrors() {
    int const L = s_.levels;
    // Fresh points, so the maxima taken below start from the defaults. The four outer corners of
    // the grid are neither a tile's centre nor the middle of a tile's edge, so they get an
    // elevation and nothing more.
    grid_.assign(w_ * w_, Tzx::GridPoint());
    for (int i = 0; i < w_ * w_; ++i) grid_[i].elevation = elev_[i];

    struct Tile {
        double error = 0.0, radius = 0.0;
        AmxPoint3d centre;
    };
    std::vector<Tile> finer;  // the level below, row-major
    // From the finest tiles up to the single top tile, as each needs its children's results. With
    // 4 levels a tile at l = 2 spans 2 cells and there are 4 each way; at l = 0 one tile spans all
    // 8.
    for (int l = L - 2; l >= 0; --l) {
        int const span = 1 << (L - 1 - l), half = span / 2, tiles = 1 << l;
        std::vector<Tile> here(tiles * tiles);
        for (int tr = 0; tr < tiles; ++tr)
            for (int tc = 0; tc < tiles; ++tc) {
                int const r0 = tr * span, c0 = tc * span, zr = r0 + half, zc = c0 + half;
                Tile& t = here[tr * tiles + tc];
                t.centre = pos_[zr * w_ + zc];
                // Its own children and the neighbours' children along its
                // edges: a tile must be refined before any of those is, so
                // drawn neighbours never differ by more than one level.
                for (int dr = -1; dr < 3; ++dr)
                    for (int dc = -1; dc < 3; ++dc) {
                        // Offsets 0 and 1 are the tile's own children, -1 and 2 those just across
                        // its edges. Tile (1, 1) looks at child rows and columns 1 to 4.
                        int const cr = 2 * tr + dr, cc = 2 * tc + dc;
                        // The diagonal neighbours share only a corner with the tile, not an edge.
                        if ((dr == -1 || dr == 2) && (dc == -1 || dc == 2)) continue;
                        if (cr < 0 || cc < 0 || cr >= 2 * tiles || cc >= 2 * tiles) continue;
                        double e, r;
                        AmxPoint3d c;
                        if (l == L - 2) {
                            // The children of the finest quad tiles are the TIN cells themselves;
                            // at this level 2 * tiles equals n_.
                            CellSummary const& cs = cells_[cr * n_ + cc];
                            e = cs.coarse_error, r = cs.radius, c = cs.centre;
                        } else {
                            Tile const& ct = finer[cr * 2 * tiles + cc];
                            e = ct.error, r = ct.radius, c = ct.centre;
                        }
                        t.error = std::max(t.error, e);
                        // Distance between centres plus the child's radius: the tile's sphere
                        // encloses the child's whole sphere, not just its points. Together with
                        // the error maximum this makes a tile's values at least as large as those
                        // of the children it covers.
                        t.radius = std::max(t.radius, dist(c, t.centre) + r);
                    }
                // The fan of the tile: centre and eight border points.
                int const ring[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};
                auto h = [&](int x, int y) { return double(elev_[(zr + y * half) * w_ + zc + x * half]); };
                for (int r = r0; r <= r0 + span; ++r)
                    for (int c = c0; c <= c0 + span; ++c) {
                        double const x = double(c - zc) / half, y = double(r - zr) / half;
                        double best = h(0, 0);
                        for (int k = 0; k < 8; ++k) {
                            int const* a = ring[k];
                            int const* b = ring[(k + 1) % 8];
                            double const det = a[0] * b[1] - a[1] * b[0];
                            // Solves (x, y) = wa * a + wb * b. The point (0.5, 0.25) lies between
                            // a = (1, 0) and b = (1, 1) with both weights 0.25, which leaves 0.5
                            // for the centre.
                            double const wa = (x * b[1] - y * b[0]) / det, wb = (a[0] * y - a[1] * x) / det;
                            if (wa < -1e-9 || wb < -1e-9 || wa + wb > 1 + 1e-9) continue;
                            best = h(0, 0) + wa * (h(a[0], a[1]) - h(0, 0)) + wb * (h(b[0], b[1]) - h(0, 0));
                            break;
                        }
                        // How far the grid point lies above or below the tile drawn as a plain
                        // fan.
                        t.error = std::max(t.error, std::fabs(elev_[r * w_ + c] - best));
                        t.radius = std::max(t.radius, dist(pos_[r * w_ + c], t.centre));
                    }
                Tzx::GridPoint& z = grid_[zr * w_ + zc];
                z.error = static_cast<float>(t.error);
                z.radius = static_cast<float>(t.radius);
                for (auto [mr, mc] : {std::pair{r0, zc}, {r0 + span, zc}, {zr, c0}, {zr, c0 + span}}) {
                    Tzx::GridPoint& m = grid_[mr * w_ + mc];
                    m.error = std::max(m.error, static_cast<float>(t.error));
                    // The sphere moves from the tile's centre to the edge's midpoint, so it grows
                    // by the distance between them and still holds all the tile's sphere did.
                    m.radius = std::max(m.radius, static_cast<float>(t.radius + dist(t.centre, pos_[mr * w_ + mc])));
                }
            }
        finer = std::move(here);
    }
}

bool Builder::writeGrid(std::string& error) {
    Tzx::HeaderInfo h;
    h.lat0 = s_.lat0;
    h.lon0 = s_.lon0;
    h.dlat = s_.dlat;
    h.dlon = s_.dlon;
    // Counted in cells, while the points that follow the header are one more each way.
    h.nlat = h.nlon = n_;
    h.num_levels = s_.levels;
    h.text1 = "vt_terrainbuild";
    h.text2 = f_.describe();
    OutFile grd(dir_ + "/" + s_.base + ".grd");
    if (!grd.get() || !h.write(grd.get()) || !Tzx::writeGrid(grd.get(), grid_) || !grd.close()) {
        error = "cannot write " + grd.path();
        return false;
    }
    return true;
}

// ---- textures ---------------------------------------------------------------

void heightColor(double h, double rgb[3]) {
    // Each row is a height followed by red, green and blue, and the heights must rise from row to
    // row. Colours are blended in between: 250 is halfway from 0 to 500 and gives 82.5, 132.5,
    // 62.5. Heights beyond either end take the end colour.
    static double const ramp[][4] = {{0, 70, 125, 60},      {500, 95, 140, 65},   {900, 125, 145, 75},
                                     {1300, 140, 130, 95},  {1700, 135, 125, 115}, {2100, 160, 160, 160},
                                     {2600, 240, 240, 245}};
    int const n = static_cast<int>(std::size(ramp));
    if (h <= ramp[0][0]) h = ramp[0][0];
    for (int i = 1; i < n; ++i)
        if (h <= ramp[i][0] || i == n - 1) {
            double const t = std::clamp((h - ramp[i - 1][0]) / (ramp[i][0] - ramp[i - 1][0]), 0.0, 1.0);
            for (int c = 0; c < 3; ++c) rgb[c] = ramp[i - 1][c + 1] + t * (ramp[i][c + 1] - ramp[i - 1][c + 1]);
            return;
        }
}

// The picture of a tile, its texels lit by the sun over the field's slopes.
std::vector<unsigned char> Builder::renderTile(int level, int row, int col) const {
    int const S = s_.tex_size;
    int const span = 1 << (s_.levels - 1 - level);
    double const latS = lat(row * span), latN = lat((row + 1) * span);
    double const lonW = lon(col * span), lonE = lon((col + 1) * span);
    // Texel centres, row 0 in the south. Rows -1 and S fall half a texel outside the tile.
    auto texLat = [&](int y) { return latS + (latN - latS) * (y + 0.5) / S; };
    auto texLon = [&](int x) { return lonW + (lonE - lonW) * (x + 0.5) / S; };
    // One texel of margin all round, so slopes at the rim come from the field as they do inside,
    // and the shading of neighbouring tiles meets without a seam.
    std::vector<double> h((S + 2) * (S + 2));
    for (int y = -1; y <= S; ++y)
        for (int x = -1; x <= S; ++x) h[(y + 1) * (S + 2) + x + 1] = f_.height(texLat(y), texLon(x));
    double const dy = (latN - latS) / S * Amx::deg_to_rad * Tzx::earth_radius;
    // Towards the sun: the sky's azimuth runs from south towards west.
    double const el = s_.sun_elevation * Amx::deg_to_rad, az = s_.sun_azimuth * Amx::deg_to_rad;
    // East, north and up parts of the direction: azimuth 0 points south, 90 degrees points west.
    // The upward part is kept at 0.05 or more because the shade is divided by it.
    double const lx = -std::sin(az) * std::cos(el), ly = -std::cos(az) * std::cos(el), lz = std::max(std::sin(el), 0.05);
    std::vector<unsigned char> img(S * S * 3);
    for (int y = 0; y < S; ++y) {
        // Worked out for each row, as the width of a texel shrinks with the cosine of its
        // latitude.
        double const dx = (lonE - lonW) / S * Amx::deg_to_rad * Tzx::earth_radius * std::cos(texLat(y) * Amx::deg_to_rad);
        for (int x = 0; x < S; ++x) {
            auto H = [&](int xx, int yy) { return h[(yy + 1) * (S + 2) + xx + 1]; };
            double const gx = (H(x + 1, y) - H(x - 1, y)) / (2 * dx), gy = (H(x, y + 1) - H(x, y - 1)) / (2 * dy);
            double const len = std::sqrt(gx * gx + gy * gy + 1.0);
            // Cosine between the ground normal and the sun, relative to level ground. Level ground
            // gets exactly 1 and so a light factor of 0.42 + 0.58 = 1, which leaves its colour
            // unchanged; slopes turned away from the sun drop to 0.42.
            double const shade = std::max(0.0, (-gx * lx - gy * ly + lz) / len) / lz;
            double rgb[3];
            // Where the field offers no colour of its own, the height picks one.
            if (!f_.groundColor(texLat(y), texLon(x), dy, rgb)) heightColor(H(x, y), rgb);
            double const light = std::clamp(0.42 + 0.58 * shade, 0.0, 1.3);
            for (int c = 0; c < 3; ++c)
                img[(y * S + x) * 3 + c] = static_cast<unsigned char>(std::clamp(std::lround(rgb[c] * light), 0L, 255L));
        }
    }
    return img;
}

bool saveTexture(std::vector<unsigned char> const& rgb, int S, std::string const& path) {
    // Counts the mip levels down to a single texel: 256 gives 9.
    int levels = 1;
    while ((S >> (levels - 1)) > 1) ++levels;
    NyxImage img;
    img.setFormat(NyxImage::RGBA_32);
    img.setSize(S, S, levels);
    if (!img.allocData()) return false;
    unsigned char* p = img.getData(0);
    for (int i = 0; i < S * S; ++i) {
        p[4 * i] = rgb[3 * i];
        p[4 * i + 1] = rgb[3 * i + 1];
        p[4 * i + 2] = rgb[3 * i + 2];
        p[4 * i + 3] = 255;
    }
    // Each level is averaged from the one before it, so they must be made in this order. Halving
    // works out evenly because the side is a power of two.
    for (int l = 1; l < levels; ++l) {
        unsigned char const* src = img.getData(l - 1);
        unsigned char* dst = img.getData(l);
        int const sw = img.levelWidth(l - 1), dw = img.levelWidth(l);
        for (int y = 0; y < dw; ++y)
            for (int x = 0; x < dw; ++x)
                for (int c = 0; c < 4; ++c) {
                    int const sum = src[((2 * y) * sw + 2 * x) * 4 + c] + src[((2 * y) * sw + 2 * x + 1) * 4 + c] +
                                    src[((2 * y + 1) * sw + 2 * x) * 4 + c] + src[((2 * y + 1) * sw + 2 * x + 1) * 4 + c];
                    // Adding 2 before the division rounds to nearest: 10, 10, 11, 11 sum to 42 and
                    // give 11.
                    dst[(y * dw + x) * 4 + c] = static_cast<unsigned char>((sum + 2) / 4);
                }
    }
    NyxImage dxt;
    // Compression comes after all levels are built, so the averages are taken from the original
    // texels and not from block-compressed ones.
    if (!Nyx::compressDXTC(img, dxt, NyxImage::RGBA_DXT1)) return false;
    NyxImageDdsIO io(path.c_str());
    return dxt.save(io);
}

// A tile's picture from its four children's, each averaged down.
std::vector<unsigned char> averageChildren(std::vector<unsigned char> const* const child[4], int S) {
    std::vector<unsigned char> img(S * S * 3, 0);
    for (int q = 0; q < 4; ++q) {
        // Children are ordered south-west, south-east, north-west, north-east, since rows run
        // north. Each fills its quarter of the picture at half size.
        int const dy = q / 2, dx = q % 2;
        std::vector<unsigned char> const& c = *child[q];
        for (int y = 0; y < S / 2; ++y)
            for (int x = 0; x < S / 2; ++x)
                for (int k = 0; k < 3; ++k) {
                    auto at = [&](int xx, int yy) { return c[(yy * S + xx) * 3 + k]; };
                    int const sum = at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1);
                    img[((dy * S / 2 + y) * S + dx * S / 2 + x) * 3 + k] = static_cast<unsigned char>((sum + 2) / 4);
                }
    }
    return img;
}

bool Builder::writeTextures(std::string& error) {
    std::string const tex = dir_ + "/" + s_.base + ".tex";
    // Size 0 means no textures. A config left in the folder by another run is removed, and its
    // absence is no error.
    if (s_.tex_size == 0) {
        std::error_code ec;
        std::filesystem::remove(tex, ec);
        return true;
    }
    int const L = s_.levels, S = s_.tex_size;
    // Which tiles get a texture: every tile of a level whose parents' texels
    // are all fine enough for the field, else those where they are not.
    auto texel = [&](int level) { return s_.dlat * Amx::deg_to_rad * Tzx::earth_radius * (1 << (L - 1 - level)) / S; };
    std::vector<std::vector<char>> wanted(L);
    int full = -1;  // the deepest level down to which every tile has one
    for (int l = 0; l < L; ++l) {
        int const tiles = 1 << l, span = 1 << (L - 1 - l);
        wanted[l].assign(tiles * tiles, 0);
        bool all = true;
        for (int r = 0; r < tiles; ++r)
            for (int c = 0; c < tiles; ++c) {
                // A tile is wanted where its parent's texels are coarser than the field asks for.
                // With 1000 m cells, 4 levels and 256 texels, a texel at level 0 is 1000 * 8 / 256
                // = 31.25 m, so level 1 is painted where the field wants less than that. Level 0
                // has no parent and is always made.
                bool const w = l == 0 || f_.texelWanted(lat(r * span), lat((r + 1) * span), lon(c * span),
                                                        lon((c + 1) * span)) < texel(l - 1);
                wanted[l][r * tiles + c] = w;
                all = all && w;
            }
        // Counts a level only if the one above it was complete too, so there is no gap. Level 0
        // always qualifies, which keeps full at 0 or more for the shifts below.
        if (all && full == l - 1) full = l;
    }
    // Those down to that level and the finer ones are painted, each from
    // its own part of the field on several threads; the coarser levels are
    // averaged from them. Every file depends on its own tile only.
    std::vector<std::array<int, 3>> painted;
    for (int l = full; l < L; ++l)
        for (int i = 0; i < (1 << l) * (1 << l); ++i)
            if (wanted[l][i]) painted.push_back({l, i >> l, i & ((1 << l) - 1)});
    // One slot for each tile of level full, 4 to the power of full. Each worker writes only its
    // own slot, so no lock is needed.
    std::vector<std::vector<unsigned char>> images(std::size_t(1) << (2 * full));
    std::atomic<bool> ok{true};
    auto save = [&](int level, int row, int col, std::vector<unsigned char> const& img) {
        std::string const name = dir_ + "/" + tileTextureName(level, row, col);
        std::error_code ec;
        // The error code is not looked at here; without the folder the save that follows fails and
        // is reported.
        std::filesystem::create_directories(std::filesystem::path(name).parent_path(), ec);
        if (!saveTexture(img, S, name)) ok = false;
    };
    tzxParallel(threads(), static_cast<int>(painted.size()), [&](int i) {
        auto const [l, r, c] = painted[i];
        // After one failure the remaining tiles are passed over quickly.
        if (!ok) return;
        std::vector<unsigned char> img = renderTile(l, r, c);
        save(l, r, c, img);
        // Only this level is kept in memory, as the coarser ones are averaged from it. Finer
        // pictures are dropped once saved.
        if (l == full) images[(r << l) + c] = std::move(img);
    });
    for (int l = full - 1; l >= 0 && ok; --l) {
        int const tiles = 1 << l;
        std::vector<std::vector<unsigned char>> up(std::size_t(tiles) * tiles);
        tzxParallel(threads(), tiles * tiles, [&](int i) {
            int const r = i / tiles, c = i % tiles;
            std::vector<unsigned char> const* child[4];
            // The next finer level is row-major with 2 << l tiles a row. For l = 1, tile (1, 0),
            // child 3 is row 3, column 1: 3 * 4 + 1 = 13.
            for (int q = 0; q < 4; ++q) child[q] = &images[((2 * r + q / 2) << (l + 1)) + 2 * c + q % 2];
            up[i] = averageChildren(child, S);
            save(l, r, c, up[i]);
        });
        // Replaces the finer pictures only after all their parents are done, since child holds
        // pointers into them.
        images = std::move(up);
    }
    // Written last, so the config is not produced when a picture has failed.
    if (!ok || !Tzx::writeTexConfig(tex, tex_pattern, "DXT1", S)) {
        error = "cannot write the tile textures under " + dir_;
        return false;
    }
    return true;
}

// ---- forest and tile models -------------------------------------------------

bool Builder::writeForestAndModels(std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(dir_ + "/forest", ec);
    fs::create_directories(dir_ + "/models", ec);
    {
        OutFile cfg(dir_ + "/forest/forest.cfg");
        if (!cfg.get()) {
            error = "cannot write " + cfg.path();
            return false;
        }
        // The tree tiles match the forest maps' cut, so that vt_forestbuild's
        // models can be added without building the maps again.
        std::fprintf(cfg.get(),
                     "# No trees: no tree types, no forest classes.\ntexture_file = trees.dds\ntile_rows = %d\ntile_cols = %d\n",
                     s_.forest_tiles, s_.forest_tiles);
        if (!cfg.close()) {
            error = "cannot write " + cfg.path();
            return false;
        }
    }
    // One 4 x 4 block, the smallest unit of DXT compression, with every channel 0 and therefore
    // fully transparent.
    NyxImage leaf(std::vector<unsigned char>(4 * 4 * 4, 0), 4, 4, NyxImage::RGBA_32);
    NyxImage dxt;
    NyxImageDdsIO io((dir_ + "/forest/trees.dds").c_str());
    if (!Nyx::compressDXTC(leaf, dxt, NyxImage::RGBA_DXT1) || !dxt.save(io)) {
        error = "cannot write the forest texture";
        return false;
    }
    return writeModelLists(error);
}

// Each cell's list names the models standing in it, numbered across the
// field in its order (those off the grid keep their numbers unused).
bool Builder::writeModelLists(std::string& error) {
    std::vector<std::string> lists(n_ * n_);
    std::vector<TzxPlacedModel> const models = f_.tileModels();
    for (std::size_t i = 0; i < models.size(); ++i) {
        TzxPlacedModel const& m = models[i];
        // Rounded down rather than cut towards zero: a model 0.3 cells south of the grid gets row
        // -1 and is left out, where a plain cast would put it in row 0.
        int const row = static_cast<int>(std::floor((m.lat - s_.lat0) / s_.dlat));
        int const col = static_cast<int>(std::floor((m.lon - s_.lon0) / s_.dlon));
        // Tested before the position, so a bad name stops the build even when its model lies
        // outside the grid.
        if (!Kbx::isPlainName(m.file)) {
            error = "tile model " + m.file + " is not a plain file name";
            return false;
        }
        // The grid may be a window onto a larger field.
        if (row < 0 || col < 0 || row >= n_ || col >= n_) continue;
        char text[512];
        std::snprintf(text, sizeof text,
                      "model {\n  id = %zu\n  file = %s\n  coosys = surface\n  lat = %.9f\n  lon = %.9f\n"
                      "  alt = %.3f\n  rx = %.3f\n  ry = %.3f\n  rz = %.3f\n  rel_gnd = true\n}\n",
                      i + 1, m.file.c_str(), m.lat, m.lon, m.alt, m.roll, m.pitch, m.heading);
        lists[row * n_ + col] += text;
    }
    for (int row = 0; row < n_; ++row)
        for (int col = 0; col < n_; ++col) {
            char name[64];
            std::snprintf(name, sizeof name, "/models/tm%03d%03d.dat", row, col);
            std::string const& text = lists[row * n_ + col];
            OutFile list(dir_ + name);
            // A cell without models still gets its file, holding just a comment line, which also
            // replaces any list of an earlier run.
            if (!list.get() || std::fputs(text.empty() ? "# No tile models.\n" : text.c_str(), list.get()) < 0 ||
                !list.close()) {
                error = "cannot write " + list.path();
                return false;
            }
        }
    return true;
}

// ---- forest maps --------------------------------------------------------------

namespace {

// Writes the low 16 bits in little-endian order on any host and tells whether they were taken.
bool put16(FILE* f, unsigned v) {
    std::uint16_t const x = static_cast<std::uint16_t>(v);
    return Kbx::fwriteLE(&x, 2, 1, f) == 1;
}

}  // namespace

bool Builder::writeForestMaps(std::string& error) {
    int const k = s_.forest_tiles, m = s_.forest_raster;
    // Woods as polygons, each with its box (x longitude, y latitude).
    std::vector<std::pair<int, AmxSimplePoly>> woods;
    for (TzxForestArea const& a : f_.forestAreas()) {
        // The ring number is passed along with each point, so the rings of an area stay apart
        // within one polygon.
        AmxSimplePoly p;
        for (std::size_t r = 0; r < a.rings.size(); ++r)
            for (AmxPoint2d const& q : a.rings[r]) p.append(static_cast<int>(r), AmxPoint3d(q.x, q.y, 0.0));
        woods.emplace_back(a.code, std::move(p));
    }
    // The rasters of every cell, the bulk of the work, on several threads.
    std::size_t const per_cell = std::size_t(k) * k * m * m;
    // Laid out by cell, then sub-tile, then raster row and column. The loops below fill it in just
    // this order, and the writer finds sub-tile st at st * m * m within its cell.
    std::vector<std::uint8_t> cells(std::size_t(n_) * n_ * per_cell, 0);
    tzxParallel(threads(), n_ * n_, [&](int cell) {
        int const row = cell / n_, col = cell % n_;
        // Each cell has its own slice of the array, so the workers never write to the same bytes.
        std::uint8_t* out = &cells[cell * per_cell];
        for (int st = 0; st < k * k; ++st)
            for (int r = 0; r < m; ++r)
                for (int c = 0; c < m; ++c) {
                    // Samples at the centre of a raster square. With k = 2 and m = 4, sub-tile 3
                    // and r = 0 give (1 + 0.125) / 2 = 0.5625 of the way up the cell.
                    double const la = lat(row) + s_.dlat * ((st / k) + (r + 0.5) / m) / k;
                    double const lo = lon(col) + s_.dlon * ((st % k) + (c + 0.5) / m) / k;
                    *out++ = static_cast<std::uint8_t>(std::clamp(f_.forestClass(la, lo), 0, 255));
                }
    });

    for (int row = 0; row < n_; ++row)
        for (int col = 0; col < n_; ++col) {
            char name[64];
            // Polygon records: each sub-tile with the woods whose box reaches into it.
            std::vector<std::vector<int>> in(k * k);
            bool any = false;
            for (int st = 0; st < k * k; ++st) {
                double const la0 = lat(row) + s_.dlat * (st / k) / k, la1 = la0 + s_.dlat / k;
                double const lo0 = lon(col) + s_.dlon * (st % k) / k, lo1 = lo0 + s_.dlon / k;
                for (std::size_t w = 0; w < woods.size(); ++w) {
                    double const* b = woods[w].second.bbox_;
                    // The box is ordered least and greatest longitude, then least and greatest
                    // latitude. Touching counts as overlap, and since only boxes are compared, a
                    // sub-tile may list a wood whose outline stays outside it.
                    if (b[0] <= lo1 && b[1] >= lo0 && b[2] <= la1 && b[3] >= la0) {
                        in[st].push_back(static_cast<int>(w));
                        any = true;
                    }
                }
            }
            if (any) {
                std::snprintf(name, sizeof name, "/forest/trees%03d%03d.pmap", row, col);
                OutFile f(dir_ + name);
                bool ok = f.get() != nullptr;
                for (int st = 0; ok && st < k * k; ++st) {
                    // Empty sub-tiles leave no record, which is why each record starts with its
                    // own row and column.
                    if (in[st].empty()) continue;
                    std::uint32_t const count = static_cast<std::uint32_t>(in[st].size());
                    ok = put16(f.get(), st / k) && put16(f.get(), st % k) && Kbx::fwriteLE(&count, 4, 1, f.get()) == 1;
                    // A wood reaching into several sub-tiles is written whole in each of them, not
                    // cut at their borders.
                    for (int w : in[st])
                        ok = ok && put16(f.get(), woods[w].first) && woods[w].second.write(f.get(), true);
                }
                if (!ok || !f.close()) {
                    error = "cannot write " + f.path();
                    return false;
                }
            }
            // Raster records: each sub-tile with forest somewhere.
            std::uint8_t const* cell = &cells[(std::size_t(row) * n_ + col) * per_cell];
            // This skips to the next cell, so anything to be done for every cell has to come
            // before it.
            if (std::all_of(cell, cell + per_cell, [](std::uint8_t v) { return v == 0; })) continue;
            std::snprintf(name, sizeof name, "/forest/trees%03d%03d.map", row, col);
            OutFile f(dir_ + name);
            bool ok = f.get() != nullptr;
            for (int st = 0; ok && st < k * k; ++st) {
                std::uint8_t const* r = cell + std::size_t(st) * m * m;
                if (std::all_of(r, r + m * m, [](std::uint8_t v) { return v == 0; })) continue;
                ok = put16(f.get(), st / k) && put16(f.get(), st % k) && put16(f.get(), m) && put16(f.get(), m) &&
                     std::fwrite(r, 1, std::size_t(m) * m, f.get()) == std::size_t(m) * m;
            }
            if (!ok || !f.close()) {
                error = "cannot write " + f.path();
                return false;
            }
        }
    return true;
}

bool Builder::run(std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(dir_, ec);
    elev_.resize(w_ * w_);
    pos_.resize(w_ * w_);
    for (int r = 0; r < w_; ++r)
        for (int c = 0; c < w_; ++c) {
            // The same rounding as for the TIN corners, and the position below uses the rounded
            // value, so both describe one point.
            elev_[r * w_ + c] = toHeight(f_.height(lat(r), lon(c)));
            pos_[r * w_ + c] = TzxTools::geoToXYZ(lat(r), lon(c), elev_[r * w_ + c]);
        }
    // Fills cells_, without which gridErrors would have nothing to start from.
    if (!writeTin(error)) return false;
    gridErrors();
    return writeGrid(error) && writeTextures(error) && writeForestAndModels(error) && writeForestMaps(error);
}

}  // namespace

TzxBuildParams TzxBuildParams::around(double lat_c, double lon_c, double size_m, int levels) {
    TzxBuildParams s;
    // Has to be set before cells() is asked, as the number of cells follows from the levels.
    s.levels = levels;
    double const cell = size_m / s.cells();
    s.dlat = cell / (Amx::deg_to_rad * Tzx::earth_radius);
    // Makes cells square on the ground at the centre latitude: at 60 degrees the longitude step is
    // twice the latitude step. Nearer the pole they come out narrower, nearer the equator wider.
    s.dlon = s.dlat / std::cos(lat_c * Amx::deg_to_rad);
    // The origin is the south-west corner, half the grid away from the centre.
    s.lat0 = lat_c - s.cells() * s.dlat / 2;
    s.lon0 = lon_c - s.cells() * s.dlon / 2;
    return s;
}

// The path is relative to the output folder; writeTextures puts the folder in front.
std::string tileTextureName(int level, int row, int col) {
    std::string name;
    Tzx::formatTexPath(tex_pattern, level, row, col, name);
    return name;
}

bool buildTerrain(TzxHeightField const& field, TzxBuildParams const& params, std::string const& dir,
                  std::string& error) {
    // A power of two has a single bit set, so 256 & 255 is 0. The mip levels and averageChildren
    // need it, because both halve the side without remainder.
    bool const pow2 = params.tex_size == 0 || (params.tex_size >= 4 && params.tex_size <= 1024 &&
                                             (params.tex_size & (params.tex_size - 1)) == 0);
    // gridErrors starts at levels - 2, hence at least two levels. The upper TIN limit keeps vertex
    // numbers within 16 bits.
    if (params.levels < 2 || params.levels > 10 || params.tin_levels < 1 || params.tin_levels > 7 || !pow2) {
        error = "levels 2..10, TIN levels 1..7 and a texture size of 0 or a power of two 4..1024 please";
        return false;
    }
    if (params.forest_tiles < 1 || params.forest_tiles > 16 || params.forest_raster < 1 || params.forest_raster > 255) {
        error = "forest tiles 1..16 and forest raster 1..255 please";
        return false;
    }
    // Holds the same values writeGrid later puts in the file, so a header that fails the check is
    // turned down before any work is done.
    Tzx::HeaderInfo h;
    h.lat0 = params.lat0;
    h.lon0 = params.lon0;
    h.dlat = params.dlat;
    h.dlon = params.dlon;
    h.nlat = h.nlon = params.cells();
    h.num_levels = params.levels;
    if (!Tzx::checkGridHeader(h)) {
        error = "grid out of range";
        return false;
    }
    // The name becomes part of several output paths, so it must not carry folders of its own.
    if (!Kbx::isPlainName(params.base)) {
        error = "the base name must be one plain file name";
        return false;
    }
    return Builder(field, params, dir).run(error);
}
