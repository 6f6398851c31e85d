/*
 * Loads, refines and draws one grid cell as a triangle mesh with several levels of detail, and
 * answers height queries on it. On the reader thread load takes the record's head and loadLevel
 * the levels with their raw vertices; on the main thread takeReadLevels has calcVertices turn
 * those into drawable positions. In a frame activeTest picks the level and asks for finer ones,
 * then render draws it with borders that suit the neighbours. The threads meet in levels_read_,
 * load_state_ and the raw vertex arrays, whose growth mutex_ guards. A record that fails a check
 * sets broken_, which ends loading and drawing.
 */
#include "tiles/TzxTinTile.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include <GL/gl.h>

#include "Amx.h"
#include "KbxLogger.h"
#include "KbxUtil.h"
#include "NyxCamera.h"
#include "NyxContext.h"
#include "NyxFlushPace.h"
#include "NyxScene.h"
#include "TzxGeo.h"
#include "TzxSearchTriangle.h"
#include "TzxTerrain.h"
#include "forest/TzxTreeTile.h"
#include "objects/TzxShadowObject.h"
#include "objects/TzxTileModel.h"
#include "objects/TzxTileModelList.h"
#include "requests/TzxTileRequests.h"

namespace {

// Reading nothing succeeds without moving the file position; a short read counts as failure.
bool readAt(FILE* file, long pos, void* buf, int size, int count) {
    if (count == 0) return true;
    return std::fseek(file, pos, SEEK_SET) == 0 && Kbx::freadLE(buf, size, count, file) == count;
}

}  // namespace

TzxTinTile::TzxTinTile(TzxTerrain* terrain, TzxTile* parent, int dir) : TzxTile(terrain, parent, dir) {
    vertices_ = new NyxVertexArray3f;
    tex_coords_ = new NyxTexCoordArray2f;
    // Compiled into display lists or drawn from memory; they grow by level.
    vertices_->vbo_ = false;
    tex_coords_->vbo_ = false;
    // The centre lies on the earth-centred sphere at the mean height of the four corners. Vertices
    // are stored as floats relative to it, because a float near the earth's radius in metres moves
    // in steps of half a metre.
    double const phi = (latS() + latN()) / 2 * Amx::deg_to_rad;
    double const lam = (lonW() + lonE()) / 2 * Amx::deg_to_rad;
    double const r = Tzx::earth_radius + mean_height_;
    centre_ = AmxPoint3d(r * std::cos(phi) * std::cos(lam), r * std::cos(phi) * std::sin(lam), r * std::sin(phi));
    // Terrain vertices are relative to the terrain's origin, so the centre is brought into that
    // frame before measuring. This first radius reaches one corner only; calcVertices enlarges it
    // as vertices arrive.
    TzxVertex const& c0 = terrain->vertices_[corners_[0]];
    AmxVector3d const v = centre_ - terrain->origin_;
    AmxPoint3d const rel(v.x, v.y, v.z);
    radius_ = static_cast<float>((AmxPoint3d(c0.x, c0.y, c0.z) - rel).length());
    frame_stamp_ = terrain->frameNumber();
    // The grid lets neighbours find this tile by row and column through the terrain, without
    // walking the tree.
    std::size_t const cell = std::size_t(row_) * terrain->nlon_ + col_;
    if (cell < terrain->tin_grid_.size()) terrain->tin_grid_[cell] = this;
    access_time_ = Tzx::now();
    ++Tzx::num_tin_tiles;
    // Queued last, when the fields are set, since the reader may take up the tile from here on.
    // Level -1 names no level, and takeReadLevels makes no vertices for it.
    if (terrain->reader_) terrain->reader_->addRequest(this, -1);
}

TzxTinTile::~TzxTinTile() {
    levels_.clear();
    // mem_size_ must hold exactly what was added to the total on this tile's behalf, or the
    // terrain's count drifts with each tile that goes.
    TzxTerrain::memsize_ -= mem_size_;
    std::size_t const cell = std::size_t(row_) * terrain_->nlon_ + col_;
    // The entry is cleared only while it still points here, so a newer tile in the same cell stays
    // registered.
    if (cell < terrain_->tin_grid_.size() && terrain_->tin_grid_[cell] == this) terrain_->tin_grid_[cell] = nullptr;
    if (display_list_ != 0) glDeleteLists(display_list_, 1);
    --Tzx::num_tin_tiles;
}

// Gives -1 so that loadLevel can return it directly; load compares it with 0, which turns it into
// false. The tile stays broken for the rest of its life, as nothing here resets the flag.
int TzxTinTile::refuse(char const* why) {
    Kbx::logError() << "TIN tile (" << row_ << ", " << col_ << ") refused: " << why << Kbx::endl;
    broken_ = true;
    return -1;
}

bool TzxTinTile::isDeleteable() const {
    if (terrain_->closing_) return true;
    // The parent's reference is the one allowed; a second means somebody else still uses the tile.
    // Load state 2 means no level request is under way, and the other tests wait for texture and
    // tree work in the same manner.
    return numRef() < 2 && load_state_ == 2 && !(texture_ && texture_->state_ == TzxTexture::REQUESTED) &&
           forest_state_ != 1 && forest_state_ != 3 && tree_elev_requests_ == 0;
}

void TzxTinTile::cleanup(std::uint32_t t) { TzxTreeTile::dropTrees(*this, t); }

AmxVector3d TzxTinTile::vertexNormal(int vertex) const {
    std::lock_guard<KbxMutex> lock(mutex_);
    // Without a normal block loadVertices still fills the array, with zeros, so the block size has
    // to be tested as well as the index.
    if (vertex < 0 || normals_size_ <= 0 || 3 * std::size_t(vertex) + 2 >= vtx_normals_.size())
        return AmxVector3d(0.0, 0.0, -1.0);
    std::int8_t const* n = &vtx_normals_[3 * std::size_t(vertex)];
    // Each component is a signed byte with 127 standing for 1: the bytes 0, 0, 127 give the normal
    // (0, 0, 1).
    return AmxVector3d(n[0] / 127.0, n[1] / 127.0, n[2] / 127.0);
}

// ---- loading (reader thread) ------------------------------------------------

bool TzxTinTile::load(FILE* file, long offset, long size) {
    // The record starts with a one-byte level count n and n four-byte errors, followed by the
    // vertex count and the vertex data. With n = 3 the vertex count stands at offset + 13 and the
    // data at offset + 17. The smallest record, with no levels, is the 5 bytes tested for here.
    if (broken_) return false;
    std::int8_t n = 0;
    if (offset < 0 || size < 5 || std::fseek(file, offset, SEEK_SET) != 0 || std::fread(&n, 1, 1, file) != 1)
        return refuse("record head cannot be read") == 0;
    if (n < 0) return refuse("negative level count") == 0;
    if (1L + 4L * n + 4L > size) return refuse("level errors beyond the record") == 0;
    std::vector<float> errors(n);
    if (n > 0 && Kbx::freadLE(errors.data(), 4, n, file) != n) return refuse("level errors cut short") == 0;
    // activeTest and chooseLevel compare these errors with the allowed one. A NaN would fail each
    // comparison and so upset the choice of level.
    for (float e : errors)
        if (!std::isfinite(e) || e < 0.0f) return refuse("level error not a finite length") == 0;
    // Members change only after the whole head has passed, so a refused one leaves no half-filled
    // list of levels.
    level_errors_ = std::move(errors);
    levels_.clear();
    for (int i = 0; i < n; ++i) levels_.push_back(std::make_unique<TzxLevel>(i));
    record_end_ = offset + size;
    // This points at the vertex count until the first loadLevel, and afterwards at the end of the
    // last level read.
    next_level_pos_ = offset + 1 + 4L * n;
    vertex_data_pos_ = next_level_pos_ + 4;
    return true;
}

// Reads all levels from the first unread one up to level, as their records follow one another
// without an index, then the vertices they need. Returns the bytes added to the tile, or -1 when
// the record is refused. A level read before adds nothing and gives 0.
int TzxTinTile::loadLevel(FILE* file, int level) {
    if (broken_) return -1;
    if (level < 0 || level >= static_cast<int>(levels_.size())) return refuse("level beyond the record");
    int const before = mem_size_;
    if (std::fseek(file, next_level_pos_, SEEK_SET) != 0) return refuse("cannot seek");
    // The reader's own count: loaded_level_ belongs to the main thread.
    int const first = levels_read_;
    // Only the first call passes over the vertex and normal blocks to reach the levels; it notes
    // their sizes so that loadVertices can come back for parts of them.
    if (levels_read_ == 0) {
        std::int32_t count = 0;
        if (Kbx::freadLE(&count, 4, 1, file) != 1) return refuse("vertex count cut short");
        // 16-bit indices address at most 65536 vertices.
        if (count < 0 || count > 65536) return refuse("vertex count out of range");
        // Latitude, longitude and height take two bytes each. With 100 vertices the block is 600
        // bytes; a normal block adds its 4-byte size and 300 bytes, so the levels start 904 bytes
        // after vertex_data_pos_.
        long pos = vertex_data_pos_ + 6L * count;
        if (pos > record_end_) return refuse("vertices beyond the record");
        if (Tzx::hasNormalBlock(terrain_->version_major_, terrain_->version_minor_)) {
            std::int32_t s = 0;
            if (pos + 4 > record_end_ || !readAt(file, pos, &s, 4, 1)) return refuse("normal block size cut short");
            // Normals are there for all vertices or for none; loadVertices relies on three bytes
            // per vertex to find its place.
            if (s != 0 && s != 3 * count) return refuse("normal block does not fit the vertices");
            pos += 4 + s;
            if (pos > record_end_) return refuse("normals beyond the record");
            normals_size_ = s;
        }
        num_vertices_ = count;
        if (std::fseek(file, pos, SEEK_SET) != 0) return refuse("cannot seek");
        if (Tzx::use_tile_models) loadTileModels();
    }
    // A damaged level refuses the whole call: the levels read before it in
    // this call are dropped again, so that mem_size_ keeps only what the
    // terrain's total has been given.
    auto fail = [&](char const* why) {
        for (int l = first; l <= level; ++l) levels_[l] = std::make_unique<TzxLevel>(l);
        mem_size_ = before;
        return refuse(why);
    };
    // -1 stands for a level that needs no vertices yet. Starting from the last level of the
    // earlier call keeps the order check unbroken across calls.
    int prev_max = -1;
    if (first > 0) prev_max = std::max(-1, levels_[first - 1]->max_vertex_index_);
    for (int l = first; l <= level; ++l) {
        TzxLevel& lv = *levels_[l];
        int const bytes = lv.load(file);
        if (bytes < 0) return fail("damaged level record");
        if (std::ftell(file) > record_end_) return fail("level beyond the record");
        int const largest = lv.largestIndex();
        int const max_index = std::max(-1, lv.max_vertex_index_);
        // Each level draws only vertices read for it, and a finer level never
        // needs fewer than a coarser one.
        if (lv.max_vertex_index_ >= num_vertices_ || largest > max_index || max_index < prev_max)
            return fail("index beyond the level's vertices");
        prev_max = max_index;
        mem_size_ += bytes;
    }
    // Taken before loadVertices, which moves the file position back into the vertex data.
    long const levels_end = std::ftell(file);
    // Only -2 is a failure; -1 and 0 say that the vertices were already there.
    if (loadVertices(file, levels_[level]->max_vertex_index_) == -2) return fail("vertices cut short");
    // Raised only after the vertices are in, because calcVertices takes it as the sign that a
    // level is complete. The maximum keeps a repeated call for a coarser level from lowering it.
    levels_read_ = std::max(levels_read_.load(), level + 1);
    next_level_pos_ = levels_end;
    return mem_size_ - before;
}

void TzxTinTile::loadTileModels() {
    model_entries_ = tzxReadTileModelList(tzxTileModelListPath(terrain_->data_dir_, row_, col_));
}

// Appends vertices up to max_index to those already held. Returns the bytes added, 0 when there
// are enough, -1 when the record has no more, and -2 when max_index is out of range or a read
// fails.
int TzxTinTile::loadVertices(FILE* file, int max_index) {
    int const k = num_loaded_vertices_;
    if (k == num_vertices_) return -1;
    if (max_index + 1 <= k) return 0;
    if (max_index >= num_vertices_) return -2;
    int const c = max_index - k + 1;
    long const n = num_vertices_;
    std::vector<std::uint16_t> lat(c), lon(c);
    std::vector<std::int16_t> h(c);
    std::vector<std::int8_t> nrm(normals_size_ > 0 ? 3 * c : 0);
    // The file keeps each attribute in its own array, so the new range is read from separate
    // places. With n = 100, k = 40 and max_index = 59, 20 entries are read at 80 for latitude, 280
    // for longitude, 480 for height and 724 for normals, counted from vertex_data_pos_.
    if (!readAt(file, vertex_data_pos_ + 2L * k, lat.data(), 2, c) ||
        !readAt(file, vertex_data_pos_ + 2 * n + 2L * k, lon.data(), 2, c) ||
        !readAt(file, vertex_data_pos_ + 4 * n + 2L * k, h.data(), 2, c))
        return -2;
    // Only a record with a normal block has normals to read.
    if (!nrm.empty() && !readAt(file, vertex_data_pos_ + 6 * n + 4 + 3L * k, nrm.data(), 1, 3 * c)) return -2;
    // File reading is over by now, so the lock is held just while the arrays grow, and a failed
    // read has changed none of them.
    std::lock_guard<KbxMutex> lock(mutex_);
    vtx_lat_.insert(vtx_lat_.end(), lat.begin(), lat.end());
    vtx_lon_.insert(vtx_lon_.end(), lon.begin(), lon.end());
    vtx_height_.insert(vtx_height_.end(), h.begin(), h.end());
    // Resized with or without normals, so that vertex i keeps its place at 3 * i. The 9 bytes
    // counted per vertex are six for position and three for the normal.
    vtx_normals_.resize(3 * std::size_t(k + c));
    std::copy(nrm.begin(), nrm.end(), vtx_normals_.begin() + 3 * std::size_t(k));
    num_loaded_vertices_ += c;
    mem_size_ += 9 * c;
    return 9 * c;
}

// ---- main thread ------------------------------------------------------------

void TzxTinTile::calcVertices(int from, int to) {
    // Levels are converted once, in rising order; a call for one already done is logged and
    // ignored.
    if (to <= loaded_level_) {
        Kbx::logError() << "TzxTinTile::calcVertices(" << from << ", " << to << "), tile = (" << row_ << ", " << col_
                        << "), loaded_level = " << static_cast<int>(loaded_level_) << Kbx::endl;
        return;
    }
    // The reader has not finished this level yet, so its largest index and vertices cannot be
    // used.
    if (to >= levels_read_ || from < 0) return;
    int const first = from < 1 ? 0 : std::max(0, levels_[from - 1]->max_vertex_index_);
    int loaded_vertices;
    {
        std::lock_guard<KbxMutex> lock(mutex_);
        loaded_vertices = num_loaded_vertices_;
    }
    int const last = std::min(levels_[to]->max_vertex_index_, loaded_vertices - 1);
    if (last >= 0) {
        // The reader thread's triangle search (tree elevations) reads the
        // positions under the lock: growing the array may move them.
        std::lock_guard<KbxMutex> lock(mutex_);
        vertices_->setSize(last + 1);
        tex_coords_->setSize(last + 1);
        double const s = latS(), n = latN(), w = lonW(), e = lonE();
        // The earlier mean enters as one more height: a mean of 100 with new heights 110 and 120
        // gives 330 / 3 = 110.
        double sum = mean_height_;
        int count = 1;
        for (int i = first; i <= last; ++i) {
            // The values 0 and 65535 fall exactly on the tile's borders, so border vertices of
            // neighbours meet at the same latitude or longitude.
            double const u = vtx_lat_[i] / 65535.0, v = vtx_lon_[i] / 65535.0;
            double const h = vtx_height_[i];
            sum += h;
            ++count;
            double const phi = (s + (n - s) * u) * Amx::deg_to_rad;
            double const lam = (w + (e - w) * v) * Amx::deg_to_rad;
            double const r = h + Tzx::earth_radius;
            AmxPoint3d const p(r * std::cos(phi) * std::cos(lam), r * std::cos(phi) * std::sin(lam), r * std::sin(phi));
            vertices_->setPoint(i, static_cast<float>(p.x - centre_.x), static_cast<float>(p.y - centre_.y),
                                static_cast<float>(p.z - centre_.z));
            // The sphere takes in every vertex drawn, peaks above the
            // corners too, so that a tile in view is never culled.
            radius_ = std::max(radius_, static_cast<float>((p - centre_).length()));
            tex_coords_->setPoint3d(i, AmxPoint3d(static_cast<float>(v), static_cast<float>(u), 0.0));
        }
        mean_height_ = static_cast<float>(sum / count);
        // Three floats of position and two of texture coordinates make 20 bytes per vertex.
        int const bytes = 20 * (last - first + 1);
        mem_size_ += bytes;
        TzxTerrain::memsize_ += bytes;
    }
    // Set after the arrays are filled, since activeTest, render and findTriangle take levels up to
    // this one to have their vertices.
    loaded_level_ = static_cast<std::int8_t>(to);
}

void TzxTinTile::takeReadLevels(int level, int bytes) {
    // loadLevel has already added these bytes to mem_size_, on the reader thread; the shared total
    // gets them here, on the main thread.
    TzxTerrain::memsize_ += bytes;
    // Starts after the last converted level, so a request that skipped levels has the ones between
    // converted too.
    if (level >= 0 && level > loaded_level_) calcVertices(loaded_level_ + 1, level);
}

double TzxTinTile::cameraDistance() const {
    // Measured to the sphere's surface, and 0 with the camera inside it, which makes activeTest
    // allow no error and choose the finest level.
    double const d = (TzxTerrain::cam_pos_ - centre_).length() - radius_;
    return d > 0.0 ? d : 0.0;
}

// Finds the first level with an error below e, then takes it or the one before, whichever is
// nearer, the coarser on a tie. With errors 40, 20, 10 and 5, e = 12 gives level 2, while e = 16
// lies nearer to 20 and gives level 1. If no level gets below e, the finest is used.
int TzxTinTile::chooseLevel(double e) const {
    int const n = static_cast<int>(level_errors_.size());
    for (int i = 1; i < n; ++i)
        if (level_errors_[i] < e) return level_errors_[i - 1] - e <= e - level_errors_[i] ? i - 1 : i;
    return n - 1;
}

bool TzxTinTile::activeInFrame(int frame) const {
    std::lock_guard<KbxMutex> lock(mutex_);
    return frame_stamp_ == frame;
}

bool TzxTinTile::activeTest(NyxCamera const& camera, AmxTransform3f const& view, float k) {
    // The load state first: levels_ is the reader's while the head loads.
    int const state = load_state_;
    if (state == 0 || (state == 1 && loaded_level_ < 0) || broken_ || levels_.empty()) return false;
    // The allowed error grows with distance: at 5000 m and k = 1000 it is 5 m. When even that
    // exceeds the error of level 0, the tile is not needed and its parent covers the ground.
    double const e = cameraDistance() / k;
    if (e > level_errors_[0]) return false;
    // A parent wholly inside or outside the view settles the matter for its children, so only a
    // crossing parent costs a sphere test. The parent's state must be this frame's.
    if (parent_ && parent_->frustum_state_ == NyxCamera::INTERSECTING) {
        AmxVector3d const c = centre_ - TzxTerrain::curr_origin_;
        frustum_state_ = Tzx::sphereState(
            camera, view, AmxPoint3f(static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(c.z)), radius_);
    } else if (parent_) {
        frustum_state_ = parent_->frustum_state_;
    }
    if (frustum_state_ == 0) return false;
    wanted_level_ = static_cast<std::int8_t>(chooseLevel(e));
    if (wanted_level_ > loaded_level_) {
        // Just one level request runs at a time: the state drops to 1 here and holds back others
        // until it rises again. Meanwhile the tile is drawn at the finest level it has.
        if (load_state_ > 1 && terrain_->reader_) {
            load_state_ = 1;
            terrain_->reader_->addRequest(this, wanted_level_);
        }
        // The request may have been served at once.
        wanted_level_ = std::min(wanted_level_, loaded_level_);
    }
    if (wanted_level_ < 0) return false;
    std::lock_guard<KbxMutex> lock(mutex_);
    // Stamped only when the tile will be drawn. Neighbours read the stamp through activeInFrame,
    // so a tile left out above does not pass for active.
    frame_stamp_ = terrain_->frameNumber();
    return true;
}

// Empties the list that shadow() fills, so refine has to run before the shadows are handed out in
// a frame.
void TzxTinTile::refine(NyxCamera const&, AmxTransform3f const&, float) { shadows_.clear(); }

void TzxTinTile::shadow(TzxShadowObject* so, int state, int& count) {
    if (frustum_state_ == NyxCamera::OUTSIDE) return;
    // For any other state the caller's decision about the larger area already holds for this tile,
    // and the sphere test is spared.
    if (state == NyxCamera::INTERSECTING) {
        AmxVector3d const c = centre_ - TzxTerrain::curr_origin_;
        AmxPoint3f const p(static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(c.z));
        if (Tzx::sphereState(*so->camera_, so->camera_->view_matrix_, p, radius_) == NyxCamera::OUTSIDE) return;
    }
    shadows_.push_back(so);
    ++count;
}

// A level is an inner part plus four border pieces. South and west have one variant per level of
// the neighbour there, so this tile fits its edge to theirs; north and east have two, for a
// neighbour that is drawn or not. An index without a variant adds no piece.
int TzxTinTile::drawnCollections(int lv, int south, int west, bool north_active, bool east_active,
                                 TzxTriStripColl const* (&out)[max_drawn_colls]) const {
    TzxLevel const& l = *levels_[lv];
    int n = 0;
    out[n++] = &l.inner_strips_;
    if (south >= 0 && south < static_cast<int>(l.south_edges_.size())) out[n++] = &l.south_edges_[south];
    if (west >= 0 && west < static_cast<int>(l.west_edges_.size())) out[n++] = &l.west_edges_[west];
    out[n++] = &l.north_edge_[north_active ? 1 : 0];
    out[n++] = &l.east_edge_[east_active ? 1 : 0];
    return n;
}

void TzxTinTile::drawLevel(int lv, int south, int west, bool north_active, bool east_active) const {
    TzxTriStripColl const* colls[max_drawn_colls];
    int const n = drawnCollections(lv, south, west, north_active, east_active, colls);
    for (int i = 0; i < n; ++i) TzxLevel::renderStrips(*colls[i]);
}

void TzxTinTile::drawSkirts(int lv, int south, int west, bool north_active, bool east_active) const {
    TzxTriStripColl const* colls[max_drawn_colls];
    int const n = drawnCollections(lv, south, west, north_active, east_active, colls);
    std::vector<int> tris;
    auto add = [&](int a, int b, int c) {
        // A triangle with a repeated corner has no area but would spoil the edge count in
        // tzxDrawSkirts: a, b, b adds edge a-b twice, and a border there would lose its band.
        if (a != b && b != c && a != c) tris.insert(tris.end(), {a, b, c});
    };
    // Strips and fans are spelled out as triples, keeping the winding: strip 0 1 2 3 becomes 0 1 2
    // and 2 1 3.
    for (int i = 0; i < n; ++i)
        for (auto const& ref : colls[i]->arrays_) {
            if (!ref) continue;
            auto const& k = ref->indices_;
            int const m = static_cast<int>(k.size());
            if (ref->mode_ == TzxIndexArray::triangles)
                for (int j = 0; j + 2 < m; j += 3) add(k[j], k[j + 1], k[j + 2]);
            else if (ref->mode_ == TzxIndexArray::triangle_strip)
                // Every second triangle of a strip turns the other way.
                for (int j = 2; j < m; ++j) j % 2 == 0 ? add(k[j - 2], k[j - 1], k[j]) : add(k[j - 1], k[j - 2], k[j]);
            else
                for (int j = 2; j < m; ++j) add(k[0], k[j - 1], k[j]);
        }
    // Coordinates are earth-centred, so the direction from the origin to the tile's centre is up,
    // and one direction serves the whole tile.
    AmxVector3d up = centre_ - AmxPoint3d(0, 0, 0);
    up.normalize();
    tzxDrawSkirts(tris, *vertices_, *tex_coords_, AmxVector3f(float(-up.x), float(-up.y), float(-up.z)));
}

// Describes the four neighbours as drawnCollections wants them. A tile drawn at level 3 beside a
// southern neighbour at level 1 gets s = 1; an inactive one gives 0, and at the terrain's edge the
// tile's own level is used. It reads levels and stamps of this frame, so activeTest must have run
// on the neighbours before any tile is rendered.
void TzxTinTile::neighbourLevels(int f, int& s, int& w, bool& n_act, bool& e_act) const {
    auto neighbour = [&](int r, int c) -> TzxTinTile* {
        if (r < 0 || c < 0 || r >= terrain_->nlat_ || c >= terrain_->nlon_) return nullptr;
        return terrain_->tinTile(r, c);
    };
    auto sideLevel = [&](TzxTinTile* t) {
        if (!t) return static_cast<int>(wanted_level_);
        return t->activeInFrame(f) ? static_cast<int>(t->wanted_level_) : 0;
    };
    s = sideLevel(neighbour(row_ - 1, col_));
    w = sideLevel(neighbour(row_, col_ - 1));
    n_act = false;
    e_act = false;
    // At level 0 both flags stay false, whatever the neighbours do.
    if (wanted_level_ != 0) {
        TzxTinTile* nt = neighbour(row_ + 1, col_);
        TzxTinTile* et = neighbour(row_, col_ + 1);
        n_act = !nt || nt->activeInFrame(f);
        e_act = !et || et->activeInFrame(f);
    }
}

void TzxTinTile::render(NyxCamera const& camera, AmxTransform3f const& view) {
    access_time_ = Tzx::now();
    if (wanted_level_ < 0 || wanted_level_ > loaded_level_) return;
    int const f = terrain_->frameNumber();
    int s, w;
    bool n_act, e_act;
    neighbourLevels(f, s, w, n_act, e_act);
    TzxTile* tt = this;
    double const d = cameraDistance();
    bool noise = false;
    if (Tzx::use_textures) {
        float const vh = camera.viewport_[3] > 0 ? static_cast<float>(camera.viewport_[3]) : 1.0f;
        // Metres covered by one pixel at distance d: the height of the view there over the
        // viewport's rows. With top / near = 0.5, d = 1000, 1000 rows and a scale of 1 it is 1 m.
        float const px = static_cast<float>(camera.lod_scale_ * d * (2.0f * camera.getTop() / camera.getNear()) / vh);
        tt = calcTextureTile(px);
        // The noise program samples unit 0 whether or not a texture is bound
        // there: without one it would draw the tile black. A tile wholly
        // beyond the noise's fade (a margin for rounding) draws the same
        // picture without the program's second texture.
        double const fade = tile_noise_fade_spacings * std::max(2.0 * terrain_->half_spacing_, 1.0);
        if (tzxTileTextureLoaded(tt) && d <= fade * 1.01) noise = tzxApplyTileNoise(terrain_->group_);
        if (!noise) tzxRemoveTileNoise();
        // Texture matrix calls act on the active unit, so unit 0 must be selected before
        // setTextureMatrix.
        if (NyxContext* ctx = NyxContext::getCurrent()) ctx->setActiveTextureUnit(0);
        tzxBindTileTexture(tt);
    }
    // Subtracted in double precision first; only the small difference is rounded to float.
    AmxVector3d const o = centre_ - TzxTerrain::curr_origin_;
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glTranslatef(static_cast<float>(o.x), static_cast<float>(o.y), static_cast<float>(o.z));
    // Without display lists the geometry goes out in every frame, whatever
    // list an earlier setting left.
    bool const same = Tzx::use_display_lists && display_list_ != 0 && dl_texture_tile_ == tt &&
                      dl_level_ == wanted_level_ && dl_west_level_ == w && dl_south_level_ == s && dl_north_active_ == n_act &&
                      dl_east_active_ == e_act;
    // The list holds the texture matrix, the strips and the skirts, so a change in the texture
    // tile, the level or a neighbour's state makes it stale. The texture binding stays outside it.
    if (!same) {
        if (Tzx::use_display_lists) {
            if (display_list_ != 0) glDeleteLists(display_list_, 1);
            display_list_ = glGenLists(1);
            dl_texture_tile_ = tt;
            dl_level_ = wanted_level_;
            dl_west_level_ = static_cast<std::int8_t>(w);
            dl_south_level_ = static_cast<std::int8_t>(s);
            dl_north_active_ = n_act;
            dl_east_active_ = e_act;
            glNewList(display_list_, GL_COMPILE);
        }
        // GL does not store array pointers in a list; they take effect at once, and the draw calls
        // compiled next copy the vertices they refer to.
        tzxApplyTileArrays(vertices_.get(), tex_coords_.get());
        setTextureMatrix(tt, terrain_->dlon_, terrain_->dlat_);
        glMatrixMode(GL_MODELVIEW);
        drawLevel(wanted_level_, s, w, n_act, e_act);
        drawSkirts(wanted_level_, s, w, n_act, e_act);
        // Back to identity inside the list, so that models and shadows drawn afterwards do not
        // inherit the tile's texture mapping.
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        if (Tzx::use_display_lists) glEndList();
    }
    // GL_COMPILE only records, so the call is needed in the frame that builds the list as well.
    if (Tzx::use_display_lists && display_list_ != 0) glCallList(display_list_);
    glPopMatrix();
    // The tile models and shadows draw without it; the next tile may keep it.
    if (noise && (!tile_models_.empty() || !shadows_.empty())) tzxRemoveTileNoise();
    NyxContext* ctx = NyxContext::getCurrent();
    for (auto const& m : tile_models_) m->render(camera, view, TzxTerrain::curr_origin_, f);
    if (!tile_models_.empty() && ctx) {
        ctx->applyNormalArray(nullptr);
        ctx->applyColorArray(nullptr);
    }
    if (!shadows_.empty()) {
        TzxShadowObject::beginTilePass();
        // Each shadow draws the tile's surface once more, with the same strips and offset as above
        // so that the triangles coincide. Skirts are left out.
        for (auto const& so : shadows_) {
            so->applyShadowTexture();
            if (ctx) {
                ctx->applyVertexArray(KbxRef<NyxVertexArray>(vertices_.get()));
            } else {
                glEnableClientState(GL_VERTEX_ARRAY);
                vertices_->apply();
            }
            glPushMatrix();
            glTranslatef(static_cast<float>(o.x), static_cast<float>(o.y), static_cast<float>(o.z));
            drawLevel(wanted_level_, s, w, n_act, e_act);
            glPopMatrix();
            for (auto const& m : tile_models_) m->renderShadow(camera, view, TzxTerrain::curr_origin_, f);
        }
        TzxShadowObject::endTilePass();
    }
    // The tile's triangles start on the renderer's threads while the next
    // tiles are issued.
    NyxFlushPace::tick();
    for (auto const& m : tile_models_) m->frame_stamp_ = f;
    // Merged models are not drawn here but are stamped as in use along with the tile's own.
    for (auto const& m : merged_models_) m->frame_stamp_ = f;
    TzxTreeTile::queueTrees(*this, terrain_->forest_, camera, view);
}

void TzxTinTile::traverseMap2D(double lat_min, double lon_min, double lat_max, double lon_max, int, int) {
    // Two boxes overlap when neither begins beyond the other's end; touching borders count.
    if (latS() <= lat_max && lonW() <= lon_max && lat_min <= latN() && lon_min <= lonE()) drawMap2D();
}

// ---- triangle search ----------------------------------------------------------

double TzxTinTile::evalTriang(int x, int y, int x1, int y1, double z1, int x2, int y2, double z2, int x3, int y3,
                              double z3, double& w1, double& w2, double& w3) {
    // Gives each corner a weight that is 1 at that corner and 0 on the opposite side. For corners
    // (0,0), (10,0), (0,10) with heights 100, 200, 300, the point (2,3) has weights 0.5, 0.2, 0.3
    // and height 180. Products are formed in double because 65535 squared overflows an int. A
    // triangle without area gives 0 and leaves the weights as they were.
    double const d = double(y1 - y3) * (x3 - x2) - double(x1 - x3) * (y3 - y2);
    if (d == 0.0) return 0.0;
    w1 = (double(x3 - x2) * (y - y2) - double(y3 - y2) * (x - x2)) / d;
    w2 = (double(x1 - x3) * (y - y1) - double(y1 - y3) * (x - x1)) / d;
    w3 = (double(x2 - x1) * (y - y1) - double(y2 - y1) * (x - x1)) / d;
    return w1 * z1 + w2 * z2 + w3 * z3;
}

// Returns 1.0 with the corners in i0, i1 and i2, or 0.0 leaving them untouched. Points on an edge
// count as inside, so no gap opens between triangles. Indices of vertices not yet read are passed
// over.
double TzxTinTile::findTriangle(TzxTriStripColl const& coll, int x, int y, int& i0, int& i1, int& i2) const {
    std::lock_guard<KbxMutex> lock(mutex_);
    int const nv = static_cast<int>(vtx_lat_.size());
    auto inside = [&](int a, int b, int c) {
        if (a == b || b == c || a == c || a >= nv || b >= nv || c >= nv) return false;
        int const ax = vtx_lon_[a], ay = vtx_lat_[a], bx = vtx_lon_[b], by = vtx_lat_[b];
        int const cx = vtx_lon_[c], cy = vtx_lat_[c];
        return iorient(ax, ay, bx, by, x, y) >= 0 && iorient(bx, by, cx, cy, x, y) >= 0 &&
               iorient(cx, cy, ax, ay, x, y) >= 0;
    };
    for (auto const& ref : coll.arrays_) {
        if (!ref) continue;
        std::vector<std::uint16_t> const& p = ref->indices_;
        int const n = static_cast<int>(p.size());
        auto hit = [&](int a, int b, int c) {
            if (!inside(a, b, c)) return false;
            i0 = a, i1 = b, i2 = c;
            return true;
        };
        // The test needs one fixed winding, so odd strip triangles have their first two corners
        // exchanged.
        switch (ref->mode_) {
            case TzxIndexArray::triangle_strip:
                for (int k = 2; k < n; ++k)
                    if (k % 2 == 0 ? hit(p[k - 2], p[k - 1], p[k]) : hit(p[k - 1], p[k - 2], p[k])) return 1.0;
                break;
            case TzxIndexArray::triangle_fan:
                for (int k = 2; k < n; ++k)
                    if (hit(p[0], p[k - 1], p[k])) return 1.0;
                break;
            case TzxIndexArray::triangles:
                for (int k = 2; k < n; k += 3)
                    if (hit(p[k - 2], p[k - 1], p[k])) return 1.0;
                break;
            default: break;
        }
    }
    return 0.0;
}

bool TzxTinTile::findTriangle(double lat, double lon, TzxSearchTriangle& search) {
    int const loaded = loaded_level_;
    if (!contains(lat, lon) || loaded < 0 || broken_) return false;
    access_time_ = Tzx::now();
    // The point is moved into the tile's own 0 to 65535 grid, where the raw vertices can be tested
    // with integers.
    int const x = static_cast<int>((lon - lonW()) * 65535.0 / (lonE() - lonW()));
    int const y = static_cast<int>((lat - latS()) * 65535.0 / (latN() - latS()));
    int L = 0;
    if (search.level_ >= 0) {
        // Only loaded levels have their vertices.
        L = std::min(search.level_, loaded);
    } else if (loaded > 0 && search.resolution_ <= level_errors_[0]) {
        // Goes to the first level whose error is below the wanted resolution: with errors 40, 20
        // and 10 and a resolution of 15 that is level 2. It stops at the finest loaded level, even
        // if that is still too coarse.
        L = 1;
        while (L < loaded && search.resolution_ <= level_errors_[L]) ++L;
    }
    auto corner = [&](int i, int& cx, int& cy, double& h) {
        cx = vtx_lon_[i];
        cy = vtx_lat_[i];
        h = vtx_height_[i];
    };
    // Tries the previous answer first, which pays when successive points lie close together. On a
    // hit only height and weights change; corners and normal still belong to the same triangle.
    if (search.tile_.get() == this && search.strip_level_ == L) {
        std::lock_guard<KbxMutex> lock(mutex_);
        int const nv = static_cast<int>(vtx_lat_.size());
        int const a = search.v0_, b = search.v1_, c = search.v2_;
        if (a >= 0 && b >= 0 && c >= 0 && a < nv && b < nv && c < nv) {
            int ax, ay, bx, by, cx, cy;
            double ha, hb, hc;
            corner(a, ax, ay, ha);
            corner(b, bx, by, hb);
            corner(c, cx, cy, hc);
            if (iorient(ax, ay, bx, by, x, y) >= 0 && iorient(bx, by, cx, cy, x, y) >= 0 &&
                iorient(cx, cy, ax, ay, x, y) >= 0) {
                search.height_ =
                    evalTriang(x, y, ax, ay, ha, bx, by, hb, cx, cy, hc, search.w0_, search.w1_, search.w2_);
                return true;
            }
        }
    }
    TzxLevel const& lv = *levels_[L];
    int i0 = -1, i1 = -1, i2 = -1;
    // The borders are taken as if the neighbours stood at this same level, not as they are drawn
    // now, so the answer does not depend on the frame. Hidden strips are searched although
    // drawnCollections leaves them out.
    bool found = findTriangle(lv.inner_strips_, x, y, i0, i1, i2) != 0.0 ||
                 findTriangle(lv.hidden_strips_, x, y, i0, i1, i2) != 0.0;
    if (!found && !lv.south_edges_.empty())
        found = findTriangle(lv.south_edges_[std::min<std::size_t>(L, lv.south_edges_.size() - 1)], x, y, i0, i1, i2) != 0.0;
    if (!found && !lv.west_edges_.empty())
        found = findTriangle(lv.west_edges_[std::min<std::size_t>(L, lv.west_edges_.size() - 1)], x, y, i0, i1, i2) != 0.0;
    int const alt = L == 0 ? 0 : 1;
    if (!found) found = findTriangle(lv.north_edge_[alt], x, y, i0, i1, i2) != 0.0;
    if (!found) found = findTriangle(lv.east_edge_[alt], x, y, i0, i1, i2) != 0.0;
    if (!found) return false;
    // The lock was released after the search, but the arrays only grow at their end, so the
    // indices found still name the same vertices.
    std::lock_guard<KbxMutex> lock(mutex_);
    int ax, ay, bx, by, cx, cy;
    double ha, hb, hc;
    corner(i0, ax, ay, ha);
    corner(i1, bx, by, hb);
    corner(i2, cx, cy, hc);
    search.tile_ = this;
    search.strip_level_ = L;
    search.tile_error_ = level_errors_[L];
    search.v0_ = i0, search.v1_ = i1, search.v2_ = i2;
    search.height_ = evalTriang(x, y, ax, ay, ha, bx, by, hb, cx, cy, hc, search.w0_, search.w1_, search.w2_);
    int const nv = vertices_->getSize();
    AmxPoint3d* out[3] = {&search.p0_, &search.p1_, &search.p2_};
    int const idx[3] = {i0, i1, i2};
    for (int i = 0; i < 3; ++i) {
        // A corner without a drawable position yet is placed at the tile's centre by the sum
        // below.
        AmxPoint3d const p = idx[i] < nv ? vertices_->getPoint3d(idx[i]) : AmxPoint3d(0, 0, 0);
        *out[i] = AmxPoint3d(p.x + centre_.x, p.y + centre_.y, p.z + centre_.z);
    }
    // The triangle has changed, so a normal worked out for the last one no longer applies.
    search.normal_dirty_ = true;
    return true;
}
