/*
 * Plants one tile's trees from its forest maps, then places and draws them for the moving camera.
 * buildTrees tests a jittered grid against the maps through isForest and deals the hits at random
 * into equal levels, so that drawing more levels thickens the forest evenly. Each frame queueTrees
 * requests or queues tiles by distance, and redraw chooses levels, asks for ground elevations,
 * refreshes the matrices and draws. The ground tile's forest_state_ steers this: 0 lets trees be
 * requested, 1 waits for them, 2 allows elevation requests and dropping, and 3 marks elevations
 * under way while drawing goes on.
 */
#include "forest/TzxTreeTile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include <GL/gl.h>

#include "Amx.h"
#include "KbxFileUtil.h"
#include "KbxLogger.h"
#include "KbxThread.h"
#include "KbxUtil.h"
#include "NyxCamera.h"
#include "NyxContext.h"
#include "TzxGeo.h"
#include "TzxSearchTriangle.h"
#include "TzxTerrain.h"
#include "TzxTools.h"
#include "forest/TzxForestGen.h"
#include "requests/TzxTileRequests.h"
#include "requests/TzxTreeElevRequest.h"
#include "tiles/TzxTinTile.h"

namespace {

// -1: the file is left at no record start.
int rasterFailed(char const* why) {
    Kbx::log.logPrintf(Kbx::LOG_ERROR, "TzxTreeTile::loadMaps() failed - %s", why);
    return -1;
}

// A draw of random() as 0..1 in single precision.
float unitRandom() { return static_cast<float>(random() & 0x7FFF) / 32767.0f; }

// Degrees to earth-centred coordinates: x points to latitude 0, longitude 0, and z to the north
// pole.
AmxPoint3d onSphere(double lat, double lon, double r) {
    double const phi = lat * Amx::deg_to_rad, lam = lon * Amx::deg_to_rad;
    return AmxPoint3d(r * std::cos(phi) * std::cos(lam), r * std::cos(phi) * std::sin(lam), r * std::sin(phi));
}

}  // namespace

TzxTreeTile::TzxTreeTile(TzxForestGen* gen, TzxTinTile* tile, double lat0, double lon0, double lat1, double lon1)
    : lat0_(lat0), lon0_(lon0), lat1_(lat1), lon1_(lon1), forest_gen_(gen), tin_tile_(tile) {}

TzxTreeTile::~TzxTreeTile() = default;

// ---- forest maps (reader thread) ---------------------------------------------

bool TzxTreeTile::loadPolyMap(FILE* file) {
    if (!file) return false;
    std::uint32_t count = 0;
    if (Kbx::freadLE(&count, 4, 1, file) != 1) return false;
    // Each polygon either reads on or ends the payload: a cut file never
    // keeps the loop going for the rest of a 32-bit count.
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint16_t code = 0;
        if (Kbx::freadLE(&code, 2, 1, file) != 1) return false;
        PolyData data;
        data.code = code;
        if (!data.poly.read(file)) return false;
        // Polygons read before a failure stay in polys_, even though the caller gets false.
        polys_.push_back(std::move(data));
        KbxThread::yield();
    }
    return true;
}

// An empty raster, 0 from readRasterMap, counts as not loaded here, just like a failure.
bool TzxTreeTile::loadRasterMap(FILE* file) { return readRasterMap(file) > 0; }

int TzxTreeTile::readRasterMap(FILE* file) {
    if (!file) return -1;
    std::uint16_t rows = 0, cols = 0;
    if (Kbx::freadLE(&rows, 2, 1, file) != 1) return rasterFailed("missing map_rows!");
    if (Kbx::freadLE(&cols, 2, 1, file) != 1) return rasterFailed("missing map_cols!");
    // The added 1 turns the -1 into 0: the empty record was read whole, so the file stands at its
    // end and reading can go on, unlike after the other failures.
    if (rows == 0 || cols == 0) return rasterFailed("empty tile!") + 1;
    // Widened before multiplying, since two 16-bit sizes can reach 65535 * 65535, beyond the range
    // of int.
    std::size_t const n = std::size_t(rows) * cols;
    // Sizes from the file decide an allocation: they must fit what is left of it.
    // Of a stream of unknown size (-1) only the read itself can tell.
    std::int64_t const left = Kbx::bytesLeft(file);
    if (left >= 0 && static_cast<std::uint64_t>(left) < n) return rasterFailed("raster beyond the file!");
    std::unique_ptr<std::uint8_t[]> cells(new std::uint8_t[n]);
    if (std::fread(cells.get(), 1, n, file) != n) return rasterFailed("raster cut short!");
    // The members change only after the whole raster is in, so a failed read leaves the earlier
    // map and its sizes matching.
    map_ = std::move(cells);
    map_rows_ = rows;
    map_cols_ = cols;
    return 1;
}

bool TzxTreeTile::isForest(double lat, double lon, int& model) const {
    // Polygon points take longitude as x and latitude as y.
    AmxPoint2d const p(lon, lat);
    for (PolyData const& d : polys_) {
        if (!d.poly.pointInside(p)) continue;
        // The first polygon around the point decides. If its code has no tree type the answer is
        // no, and the raster is not asked.
        model = forest_gen_->getModel(d.code);
        return model >= 0;
    }
    if (!map_) return false;
    // With 4 rows, a point halfway up falls in row 2. One exactly on lat1_ computes row 4, which
    // the clamp brings back to 3.
    int row = static_cast<int>(map_rows_ * (lat - lat0_) / (lat1_ - lat0_));
    int col = static_cast<int>(map_cols_ * (lon - lon0_) / (lon1_ - lon0_));
    row = std::clamp(row, 0, map_rows_ - 1);
    col = std::clamp(col, 0, map_cols_ - 1);
    int const code = map_[std::size_t(row) * map_cols_ + col];
    // Raster code 0 means no forest, so it never reaches getModel, where a class with code -1
    // would serve it.
    if (code == 0) return false;
    model = forest_gen_->getModel(code);
    return model >= 0;
}

bool TzxTreeTile::buildTrees(TzxTinTile*) {
    TzxForestGen const& g = *forest_gen_;
    double const mid_lat = (lat0_ + lat1_) / 2, mid_lon = (lon0_ + lon1_) / 2;
    double const dphi = g.spread_distance_ * Tzx::meters_to_deg;
    // Degrees of longitude shrink towards the poles: at latitude 60 the step in degrees doubles to
    // keep the same spacing in metres.
    double const dlam = dphi / std::cos(mid_lat * Amx::deg_to_rad);
    double const e_lat = lat1_ - lat0_, e_lon = lon1_ - lon0_;
    // These count whole spacings, and the loops below include both ends: 100 m at 20 m spacing
    // gives 5, hence 6 rows. A spacing of zero leaves a single row instead of dividing by zero.
    int const n_r = dphi > 0.0 ? static_cast<int>(e_lat / dphi) : 0;
    int const n_c = dlam > 0.0 ? static_cast<int>(e_lon / dlam) : 0;

    TzxTools::calcEarthToLocal(mid_lat, mid_lon, transform_);
    transform_.transposeRot();  // a rotation: the inverse is the transpose

    levels_.clear();
    int const num_levels = std::max(0, g.num_levels_);
    levels_.resize(num_levels);
    // With both at -1, redraw asks for the elevations of the new trees from level 0 on.
    elev_stamp_ = -1;
    elev_level_ = -1;

    float const s = static_cast<float>(g.spread_range_);
    std::vector<TzxTree> candidates;
    for (int j = 0; j <= n_r; ++j) {
        for (int k = 0; k <= n_c; ++k) {
            // The jitter runs from -s to +s spacings: with a spread_range_ of 0.8 and 20 m
            // spacing, up to 16 m either way.
            double lat = lat0_ + j * dphi + dphi * (unitRandom() * 2 * s - s);
            double lon = lon0_ + k * dlam + dlam * (unitRandom() * 2 * s - s);
            // A tree pushed over one edge comes in at the opposite one, which keeps it in the tile
            // without thinning the border.
            if (lat < lat0_) lat += e_lat;
            if (lat > lat1_) lat -= e_lat;
            if (lon < lon0_) lon += e_lon;
            if (lon > lon1_) lon -= e_lon;
            int model = -1;
            if (!isForest(lat, lon, model)) continue;
            TzxTree t(model);
            // The clamp keeps the value within 16 bits, as a conversion from a double out of range
            // would be undefined.
            t.lat_pos = static_cast<std::uint16_t>(std::clamp((lat - lat0_) * 65535.0 / e_lat, 0.0, 65535.0));
            t.lon_pos = static_cast<std::uint16_t>(std::clamp((lon - lon0_) * 65535.0 / e_lon, 0.0, 65535.0));
            t.setScale(static_cast<std::uint8_t>(unitRandom() * 255));
            t.setRotation(static_cast<std::uint8_t>(unitRandom() * 255));
            candidates.push_back(t);
        }
    }
    std::vector<std::size_t> order(candidates.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // A Fisher-Yates shuffle: entry i trades places with one of 0..i. Without it the levels would
    // be strips of the grid, not samples of the whole tile.
    for (std::size_t i = 1; i < order.size(); ++i) std::swap(order[i], order[std::size_t(rand()) % (i + 1)]);
    // Must come before the division by num_levels.
    if (num_levels == 0) return true;
    // The remainder is dropped: 103 candidates in 5 levels make 20 each and leave 3 unused. Fewer
    // candidates than levels leave every level empty.
    std::size_t const per = candidates.size() / num_levels;
    for (int l = 0; l < num_levels; ++l) {
        std::vector<TzxTree>& trees = levels_[l].trees;
        trees.reserve(per);
        for (std::size_t i = l * per; i < (l + 1) * per; ++i) trees.push_back(candidates[order[i]]);
    }
    return true;
}

// ---- main thread ----------------------------------------------------------------

AmxPoint3d const& TzxTreeTile::center() {
    // Computed on first use and then reused. Without a ground triangle under the middle, the
    // centre lies on the bare sphere.
    if (center_ == AmxPoint3d::undef) {
        double const lat = (lat0_ + lat1_) / 2, lon = (lon0_ + lon1_) / 2;
        TzxSearchTriangle search(0.0f);
        double r = Tzx::earth_radius;
        if (tin_tile_ && tin_tile_->findTriangle(lat, lon, search)) r += search.height_;
        center_ = onSphere(lat, lon, r);
    }
    return center_;
}

double TzxTreeTile::cellSize() const {
    double const radius = tin_tile_ ? tin_tile_->radius_ : 0.0;
    int const cols = std::max(1, forest_gen_->tile_cols_), rows = std::max(1, forest_gen_->tile_rows_);
    // The larger quotient serves as the bounding radius: a ground radius of 1000 with 2 columns
    // and 4 rows gives 500.
    return std::max(radius / cols, radius / rows);
}

// Queues a request for the ground heights under one level's trees and returns at once. False means
// nothing was queued: no such level, no ground tile or no reader.
bool TzxTreeTile::calcElevations(int level) {
    if (level < 0 || level >= static_cast<int>(levels_.size()) || !tin_tile_) return false;
    TzxTileRequests* reader = tin_tile_->terrain_->reader_;
    if (!reader) return false;
    KbxRef<TzxTreeElevRequest> request(new TzxTreeElevRequest(tin_tile_, this, level));
    std::vector<TzxTree> const& trees = levels_[level].trees;
    request->points_.reserve(trees.size());
    for (TzxTree const& t : trees) request->points_.emplace_back(treeLon(t), treeLat(t), 0.0);
    // State and count are set before the request is handed over, as the reader may take it up
    // straight away.
    tin_tile_->forest_state_ = 3;
    ++tin_tile_->tree_elev_requests_;
    reader->addTreeElevRequest(request.get());
    return true;
}

// Refreshes the matrices of levels 0..n for the camera position. Each level remembers where it was
// last computed, so levels that join later are caught up separately.
void TzxTreeTile::calcTrees(int n, double cam_lat, double cam_lon) {
    TzxForestGen const& g = *forest_gen_;
    AmxPoint3d const& c = center();
    n = std::min(n, static_cast<int>(levels_.size()) - 1);
    for (int l = 0; l <= n; ++l) {
        TzxTreeLevel& level = levels_[l];
        // A last_lat of -999 or less marks a level not placed yet, which skips the distance test.
        if (level.last_lat > -999.0) {
            double const d2r = Amx::deg_to_rad;
            // The spherical law of cosines. Rounding can push cc just outside -1..1, where acos
            // has no result, so both ends are caught.
            double const cc = std::sin(level.last_lat * d2r) * std::sin(cam_lat * d2r) +
                              std::cos(cam_lat * d2r) * std::cos(level.last_lat * d2r) *
                                  std::cos((cam_lon - level.last_lon) * d2r);
            double const dist = cc >= 1.0 ? 0.0 : std::acos(std::max(cc, -1.0)) * Amx::rad_to_deg * 111195.0;
            // Within 50 m the old matrices stay, along with their choice of billboard or model.
            // The stored position stays too, so small moves add up until they pass the limit.
            if (dist < 50.0) continue;
        }
        for (TzxTree& t : level.trees) {
            double const lat = treeLat(t), lon = treeLon(t);
            AmxPoint3d const p = onSphere(lat, lon, Tzx::earth_radius + t.elevation);
            // Subtracted in double first: at the size of the earth radius a float steps by half a
            // metre, while offsets from the centre stay small.
            AmxVector3f const v(static_cast<float>(p.x - c.x), static_cast<float>(p.y - c.y),
                                static_cast<float>(p.z - c.z));
            t.recalcMatrix(transform_, v, lat, lon, cam_lat, cam_lon, g.impostor_distance_, g.has_vertex_program_);
        }
        level.last_lat = cam_lat;
        level.last_lon = cam_lon;
        // The batch holds copies of these matrices and must be rebuilt.
        batch_.invalidate();
    }
}

int TzxTreeTile::isVisible(NyxCamera const& camera, AmxTransform3f const& view) {
    AmxVector3d const o = center() - TzxTerrain::curr_origin_;
    return Tzx::sphereState(camera, view,
                            AmxPoint3f(static_cast<float>(o.x), static_cast<float>(o.y), static_cast<float>(o.z)),
                            static_cast<float>(cellSize()));
}

// Returns false only when the trees are not requested yet and the tile is still too far away for
// it; otherwise true, whether or not anything was queued.
bool TzxTreeTile::queueTrees(TzxTinTile& tile, TzxForestGen* gen, NyxCamera const& camera, AmxTransform3f const& view) {
    if (!gen || !Tzx::draw_forest) return true;
    double const d = tile.cameraDistance();
    if (tile.forest_state_ == 0) {
        // Requests start 10 percent beyond the drawing distance, at 3300 m for 3000 m, which gives
        // the reader time before the trees are due.
        if (d >= 1.1 * gen->far_distance_) return false;
        if (TzxTileRequests* reader = tile.terrain_->reader_) {
            tile.forest_state_ = 1;
            reader->addTreeRequest(&tile);
        }
    }
    // State 3 passes as well, so trees stay on screen while their elevations are being fetched.
    if (tile.forest_state_ > 1 && d < gen->far_distance_) {
        // Keeps dropTrees from releasing trees that are in use.
        tile.tree_time_ = tile.access_time_;
        for (KbxRef<TzxTreeTile> const& tt : tile.tree_tiles_)
            if (tile.frustum_state_ == NyxCamera::INSIDE || tt->isVisible(camera, view)) gen->tiles_.push_back(tt);
    }
    return true;
}

void TzxTreeTile::dropTrees(TzxTinTile& tile, std::uint32_t t) {
    // In states 1 and 3 a request is still under way, so the trees are kept until the state is
    // back at 2.
    if (tile.forest_state_ != 2 || tile.tree_time_ >= t) return;
    tile.tree_tiles_.clear();
    tile.forest_state_ = 0;
}

// Maps distance to levels 0..full-1 drawn solid and perhaps one more fading in. With near 50, far
// 3000 and 5 levels, a distance of 1289 gives t = 0.58 and lp = 1.9, so full is 2 and level 2
// fades at alpha 0.67. At 1525, lp is 1.5 and nothing fades.
void TzxTreeTile::chooseLevels(double d, double near_d, double far_d, int num_levels, int& full, int& fading,
                               float& alpha) {
    // When far_d does not exceed near_d the ramp becomes a step: all levels up to near_d, none
    // beyond.
    double t = far_d > near_d ? 1.0 - (d - near_d) / (far_d - near_d) : (d <= near_d ? 1.0 : 0.0);
    t = std::clamp(t, 0.0, 1.0);
    double const lp = num_levels * t - 1.0;
    int i = 0;
    while (i < num_levels && !(i > lp)) ++i;
    full = i;
    fading = -1;
    alpha = 1.0f;
    // A level fades in over the last 0.3 of a step before it counts as full.
    if (i < num_levels && i - lp < 0.3) {
        fading = i;
        alpha = static_cast<float>(1.0 - (i - lp) / 0.3);
    }
}

void TzxTreeTile::redraw(NyxCamera const&, AmxTransform3f const& view, double cam_lat, double cam_lon) {
    TzxForestGen const& g = *forest_gen_;
    AmxPoint3d const& c = center();
    AmxVector3d const o = c - TzxTerrain::curr_origin_;
    AmxTransform3f t;
    t.setTranslate(static_cast<float>(o.x), static_cast<float>(o.y), static_cast<float>(o.z));
    AmxTransform3f l;
    l.setMult(view, t);
    float const w = l.m_[15];
    // Scales the matrix so its last element is 1; a zero is left alone to avoid dividing by it.
    if (w != 1.0f && w != 0.0f)
        for (float& m : l.m_) m /= w;

    // Measured to the edge of the bounding sphere, so it is 0 anywhere inside.
    double const d = std::max(0.0, (TzxTerrain::cam_pos_ - c).length() - cellSize());
    int const num_levels = static_cast<int>(levels_.size());
    int full = 0, fading = -1;
    float alpha = 1.0f;
    chooseLevels(d, g.near_distance_, g.far_distance_, num_levels, full, fading, alpha);
    // The highest level to be drawn, or -1 when there is none.
    int const top = std::max(full - 1, fading);

    int const drawn_level = tin_tile_ ? tin_tile_->wanted_level_ : 0;
    // The ground is now wanted at a finer level than when the elevations were requested, so all
    // levels are asked for again.
    if (elev_stamp_ < drawn_level) elev_level_ = -1;
    // The state is tested once, before the loop, because the first calcElevations moves it to 3
    // and a test per level would stop the rest.
    if (top > elev_level_ && tin_tile_ && tin_tile_->forest_state_ == 2) {
        for (int lv = elev_level_ + 1; lv <= top; ++lv) calcElevations(lv);
        elev_level_ = top;
        elev_stamp_ = drawn_level;
    }
    // Must precede the batch check below, since new matrices invalidate the batch.
    calcTrees(top, cam_lat, cam_lon);

    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadMatrixf(l.m_);
    NyxContext* ctx = NyxContext::getCurrent();
    if (ctx) ctx->setColor(NyxColor4f(1, 1, 1, 1));
    num_billboards_ = 0;
    num_models_ = 0;
    int fade_billboards = 0, fade_models = 0;
    TzxForestGen& gen = *forest_gen_;
    // A stale batch reports -1 levels and is rebuilt; one holding more levels than needed is
    // reused as it is.
    if (gen.batching() && top >= 0) {
        // Levels above top have no matrices for this camera yet.
        if (batch_.levels() < top + 1) batch_.build(levels_, top + 1, gen);
        gen.bindBatch(batch_);
        if (full > 0) {
            batch_.draw(0, full);
            gen.countDraw();
        }
        for (int lv = 0; lv < full; ++lv) {
            num_billboards_ += batch_.billboards(lv);
            num_models_ += batch_.models(lv);
        }
    } else {
        for (int lv = 0; lv < full; ++lv)
            for (TzxTree const& tree : levels_[lv].trees) {
                tree.redraw(g, num_billboards_, num_models_, 0.0f);
                gen.countDraw();
            }
    }
    if (fading >= 0) {
        // The threshold falls with the level's alpha, 0.2 at alpha 0.5; at a fixed 0.4 a faint
        // level would be cut away entirely.
        glAlphaFunc(GL_GREATER, 0.4f * alpha);
        // Half-transparent trees must not hide what is drawn behind them later.
        glDepthMask(GL_FALSE);
        if (ctx) ctx->setColor(NyxColor4f(1, 1, 1, alpha));
        // The batch is already bound here, because a fading level makes top at least 0.
        if (gen.batching()) {
            batch_.draw(fading, fading + 1);
            gen.countDraw();
            fade_billboards = batch_.billboards(fading);
            fade_models = batch_.models(fading);
        } else {
            for (TzxTree const& tree : levels_[fading].trees) {
                tree.redraw(g, fade_billboards, fade_models, 0.0f);
                gen.countDraw();
            }
        }
        // Depth writes and threshold go back to what the next tile's solid levels need.
        glDepthMask(GL_TRUE);
        glAlphaFunc(GL_GREATER, 0.4f);
    }
    // Added up over the tiles, whereas num_billboards_ and num_models_ hold this tile's solid
    // levels without the fading one.
    Tzx::num_trees_l0 += num_billboards_ + fade_billboards;
    Tzx::num_trees_l1 += num_models_ + fade_models;
    glPopMatrix();
}
