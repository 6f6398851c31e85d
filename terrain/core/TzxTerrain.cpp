/*
 * Keeps one terrain: a grid of vertices around a local origin, a tree of tiles over it, and the
 * textures, tile models and forest that hang on that tree. A frame runs through redraw, which
 * refines the tree for the camera, updates shadows, takes in what the reader thread has finished,
 * draws, and then trims the cache. Ground queries search the same tree and start from the tile
 * that answered last. Where a query needs finer data than is loaded, the synchronous loads lock
 * the reader thread out, withdraw the tile's queued request and read on the calling thread. The
 * variants named "Beside" and "LettingGo" also release the caller's mutex during the read, so that
 * the frame can go on; the result is parked in the tile until a thread takes it over.
 */
#include "TzxTerrain.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>

#include <sys/stat.h>

#include <GL/gl.h>

#include "Amx.h"
#include "KbxLogger.h"
#include "KbxMutex.h"
#include "NyxAlphaFunc.h"
#include "NyxBlendFunc.h"
#include "NyxCamera.h"
#include "NyxContext.h"
#include "NyxGL.h"
#include "NyxNativeIO.h"
#include "NyxProgram.h"
#include "NyxScene.h"
#include "NyxTextureManager.h"
#include "NyxTransform.h"
#include "TzxDataReaderThread.h"
#include "TzxGeo.h"
#include "TzxSearchTriangle.h"
#include "TzxTerrainGroup.h"
#include "TzxTexConfig.h"
#include "TzxTools.h"
#include "forest/TzxForestGen.h"
#include "objects/TzxShadowObject.h"
#include "objects/TzxTileModel.h"
#include "objects/TzxTileModelBatch.h"
#include "objects/TzxTileModelFactory.h"
#include "objects/TzxTileModelList.h"
#include "requests/TzxTerrainReader.h"
#include "requests/TzxTexDataRequest.h"
#include "requests/TzxTileDataRequest.h"
#include "tiles/TzxQuadTile.h"
#include "tiles/TzxTinTile.h"

TzxTerrain::TzxTerrain(NyxScene* scene) : NyxRenderNode(scene), search_triangle_(new TzxSearchTriangle(0.0f)) {
    name_ = "(Terrain)";
}

TzxTerrain::~TzxTerrain() {
    // Closes the reader before the tiles go, since its requests refer to tiles of this tree.
    stopReader();
    closing_ = true;
    // They hold their tiles, which must go with the tree.
    models_to_place_.clear();
    // The search record holds a tile; it must go before the tree.
    search_triangle_.reset();
    if (auto* root = dynamic_cast<TzxQuadTile*>(root_tile_.get())) root->releaseChildren();
    root_tile_ = nullptr;
    // Tree tiles point at the generator: it goes after the tiles.
    delete forest_;
    forest_ = nullptr;
}

// ---- the file set -------------------------------------------------------------

bool TzxTerrain::initialize(std::string const& base, TzxDataReaderThread* thread) {
    data_dir_ = "./";
    std::string const grd = base + ".grd";
    FILE* file = std::fopen(grd.c_str(), "rb");
    if (!file) {
        Kbx::logError() << "couldn't open Grid file: " << grd << Kbx::endl;
        return false;
    }
    // The counts in this header decide how many records are read, so a header that fails ends the
    // set-up before the grid is touched.
    Tzx::HeaderInfo h;
    if (!h.read(file)) {
        std::fclose(file);
        Kbx::logError() << "TzxTerrain: read file header failed: " << base << Kbx::endl;
        return false;
    }
    std::vector<Tzx::GridPoint> points;
    // The header's counts are checked against the file before anything is
    // allocated for them; a grid cut short is no terrain.
    bool const grid_ok = Tzx::checkGridHeader(h) && Tzx::readGrid(file, h, points);
    std::fclose(file);
    if (!grid_ok) {
        Kbx::logError() << "TzxTerrain: grid records cannot be read: " << base << Kbx::endl;
        return false;
    }
    // Passes false because the TIN file has not been opened yet: has_tin_ and the cell table are
    // filled in further down. It has to come before the texture step, which needs the root tile
    // built here.
    if (!initGrid(h, points, false)) return false;
    Kbx::logDebug() << "Limits: N = [" << lat_min_ << ", " << lat_max_ << "]" << Kbx::endl;
    Kbx::logDebug() << "        E = [" << lon_min_ << ", " << lon_max_ << "]" << Kbx::endl;
    Kbx::logDebug() << "Grid: " << rows_ << " x " << cols_ << Kbx::endl;

    KbxRef<TzxTerrainReader> reader(new TzxTerrainReader(this));
    // Without index or TIN file the tree stops at quad tiles.
    has_tin_ = reader->openTinFile(base);
    data_reader_ = reader;
    // A plain pointer to the object data_reader_ owns. stopReader clears it when the two are the
    // same, so that it does not outlive the reader.
    reader_ = reader.get();

    // The switch belongs to the namespace, not to this terrain: it goes off here and back on when
    // the texture config can be read.
    Tzx::use_textures = false;
    if (!initTextures(base + ".tex")) Kbx::logWarning() << "warning: couldn't read texture config!" << Kbx::endl;

    // The root's texture is what every tile falls back on: never evicted.
    if (TzxTexture* tex = root_tile_->getCreateTexture()) tex->resident_ = true;

    // A caller can hand in a thread so that several readers share it; otherwise this terrain makes
    // its own.
    reader_thread_ = thread ? thread : new TzxDataReaderThread;
    reader_thread_->addReader(reader.get());

    // Directory part of the base path: "scn/b1/terrain.grd" gives "scn/b1". Without a slash "./"
    // stays. The forest and model paths are built from it, so it must be set before either is
    // used.
    std::size_t const slash = grd.rfind('/');
    if (slash != std::string::npos) data_dir_ = grd.substr(0, slash);
    Kbx::logDebug() << "data_dir = " << data_dir_ << Kbx::endl;
    if (has_tin_) {
        Kbx::logDebug() << "initializing TIN grid" << Kbx::endl;
        // One slot per cell, not per vertex: 3 x 4 cells take 12 slots, though the grid has 4 x 5
        // = 20 vertices.
        tin_grid_.assign(std::size_t(nlat_) * nlon_, nullptr);
    }

    KbxRef<NyxState> state(new NyxState);
    state->disable(GL_FOG);
    state->disable(0x809D);  // GL_MULTISAMPLE
    state->enable(GL_BLEND);
    KbxRef<NyxBlendFunc> blend(new NyxBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA));
    state->addAttribute(blend.get());
    // Together with the function below this drops fragments of zero alpha, which would otherwise
    // still write depth while blending adds nothing to the colour.
    state->enable(GL_ALPHA_TEST);
    KbxRef<NyxAlphaFunc> alpha(new NyxAlphaFunc(GL_GREATER, 0.0f));
    state->addAttribute(alpha.get());
    state_ = state;

    // Both checks turn the global switch off, so terrains set up later skip the forest too,
    // without a second warning.
    if (Tzx::use_forest && !NyxGL::hasARBVertexProgram()) {
        Kbx::logWarning() << "Disabling forest rendering (Missing ARB_vertex_program)" << Kbx::endl;
        Tzx::use_forest = false;
    }
    if (Tzx::use_forest && NyxGL::getNumTextureUnits() < 4) {
        Kbx::logWarning() << "Disabling forest rendering (# texture units = " << NyxGL::getNumTextureUnits() << ")"
                          << Kbx::endl;
        Tzx::use_forest = false;
    }
    std::string const forest_cfg = data_dir_ + "/forest/forest.cfg";
    struct stat st;
    // Without a drawing context (ground queries only) there is nothing to draw trees with.
    bool const drawing = glGetString(GL_VERSION) != nullptr;
    if (Tzx::use_forest && drawing && ::stat(forest_cfg.c_str(), &st) == 0) {
        // The reader gets the generator once it has initialised. One that fails is deleted and
        // forest_ goes back to null, which is what redraw tests.
        forest_ = new TzxForestGen(this);
        if (forest_->initialize(scene_, forest_cfg.c_str())) {
            reader->forest_gen_ = forest_;
            Kbx::logDebug() << "Forest file: " << forest_cfg << " - initialized" << Kbx::endl;
        } else {
            delete forest_;
            forest_ = nullptr;
        }
    }

    // Starts the interval that cacheCleanup waits out before its first pass.
    cleanup_time_ = KbxTime(KbxTime::localTime());
    return true;
}

// Nothing is changed when the config cannot be read. The size is stored halved, 512 giving 256,
// because prefetchTexture compares it with half a tile's edge on screen.
bool TzxTerrain::initTextures(std::string const& tex_file) {
    Tzx::TexConfig config;
    if (!Tzx::readTexConfig(tex_file, config)) return false;
    tex_path_ = config.path;
    tex_half_size_ = config.size * 0.5;
    Tzx::use_textures = true;
    return true;
}

// Replaces the grid and starts a new tree. Points come row by row from lat0, each row running from
// lon0, and there must be exactly (nlat + 1) * (nlon + 1) of them. Both checks come before
// anything is released, so a false return leaves the former grid in use. With has_tin the cell
// table is made as well, for a terrain that gets its reader from startReader.
bool TzxTerrain::initGrid(Tzx::HeaderInfo const& h, std::vector<Tzx::GridPoint> const& points, bool has_tin) {
    if (!Tzx::checkGridHeader(h)) return false;
    // Widened before the multiplication, so that a large grid does not overflow int.
    std::size_t const count = std::size_t(h.nlat + 1) * (h.nlon + 1);
    if (points.size() != count) {
        Kbx::logError() << "TzxTerrain: " << points.size() << " grid points for " << count << Kbx::endl;
        return false;
    }
    // The search record may hold a tile of the old tree, and findTriangle would ask that tile
    // first.
    if (search_triangle_) search_triangle_->releaseTile();
    if (auto* root = dynamic_cast<TzxQuadTile*>(root_tile_.get())) root->releaseChildren();
    root_tile_ = nullptr;
    version_major_ = h.version_major;
    version_minor_ = h.version_minor;
    lat_min_ = h.lat0;
    lon_min_ = h.lon0;
    dlat_ = h.dlat;
    dlon_ = h.dlon;
    num_levels_ = h.num_levels;
    nlat_ = h.nlat;
    nlon_ = h.nlon;
    // Cells have a vertex on both edges, so there is one more row and one more column of vertices
    // than of cells.
    rows_ = nlat_ + 1;
    cols_ = nlon_ + 1;
    lat_max_ = nlat_ * dlat_ + lat_min_;
    lon_max_ = nlon_ * dlon_ + lon_min_;
    // Half the north-south edge of a cell in metres: degrees divided by degrees per metre. Texture
    // choice, ray steps and the noise's tile size are all scaled by it.
    half_spacing_ = dlat_ / Tzx::meters_to_deg * 0.5;
    // Centre of the grid at height zero. Vertices are stored as float offsets from it, because a
    // float holding a distance of some 6.4 million metres from the earth's centre resolves no
    // better than half a metre.
    origin_ = TzxTools::geoToXYZ((lat_min_ + lat_max_) / 2, (lon_min_ + lon_max_) / 2, 0.0);
    vertices_.assign(count, TzxVertex());
    for (std::size_t i = 0; i < count; ++i) {
        // Row and column from the running index: with 5 columns, i = 7 is row 1, column 2.
        double const lat = static_cast<double>(i / cols_) * dlat_ + lat_min_;
        double const lon = static_cast<double>(i % cols_) * dlon_ + lon_min_;
        Tzx::GridPoint const& g = points[i];
        AmxPoint3d const p = TzxTools::geoToXYZ(lat, lon, g.elevation);
        TzxVertex& v = vertices_[i];
        v.x = static_cast<float>(p.x - origin_.x);
        v.y = static_cast<float>(p.y - origin_.y);
        v.z = static_cast<float>(p.z - origin_.z);
        v.elevation = g.elevation;
        v.radius = g.radius;
        v.error = g.error;
    }
    has_tin_ = has_tin;
    tin_grid_.assign(has_tin ? std::size_t(nlat_) * nlon_ : 0, nullptr);
    // Built after the vertices are in place: recalcBSphere looks up the root's centre vertex among
    // them.
    root_tile_ = new TzxQuadTile(this, nullptr, 4);
    recalcBSphere();
    return true;
}

// Gives a grid set up by initGrid a reader for its TIN file. The old reader is stopped first, so
// after a false return there is none at all. has_tin_ and tin_grid_ are left alone: initGrid must
// have been called with has_tin for the cell table to exist.
bool TzxTerrain::startReader(std::string const& base, TzxDataReaderThread* thread) {
    stopReader();
    KbxRef<TzxTerrainReader> reader(new TzxTerrainReader(this));
    if (!reader->openTinFile(base)) return false;
    data_reader_ = reader;
    reader_ = reader.get();
    reader_thread_ = thread ? thread : new TzxDataReaderThread;
    reader_thread_->addReader(reader.get());
    return true;
}

namespace {

// With their requests gone, tiles waiting for them are idle again, so they
// may load later or be released.
void forgetRequests(TzxTile* tile) {
    // Goes through the whole tree below the tile, as quad tiles pass the call on to their
    // children. A null child is passed over.
    if (!tile) return;
    if (tile->texture_ && tile->texture_->state_ == TzxTexture::REQUESTED)
        tile->texture_->state_ = TzxTexture::NOT_LOADED;
    if (auto* tin = dynamic_cast<TzxTinTile*>(tile)) {
        // State 1 is waiting, 0 nothing loaded, 2 has data. A tile waiting for level 2 with level
        // 0 loaded goes back to 2 and keeps what it has; one with loaded level -1 goes back to 0.
        if (tin->load_state_ == 1) tin->load_state_ = tin->loaded_level_ < 0 ? 0 : 2;
    } else if (auto* quad = dynamic_cast<TzxQuadTile*>(tile)) {
        for (KbxRef<TzxTile> const& c : quad->children_) forgetRequests(c.get());
    }
}

}  // namespace

// Can be called at any time, and a second call does nothing. The reader is closed before the tiles
// are reset, so that it is no longer working on requests whose tiles are being marked idle.
void TzxTerrain::stopReader() {
    if (!data_reader_) return;
    if (reader_ == data_reader_.get()) reader_ = nullptr;
    data_reader_->close();
    reader_thread_ = nullptr;
    data_reader_ = nullptr;
    forgetRequests(root_tile_.get());
}

// Cells are numbered row by row: with 10 columns, row 2, column 3 is slot 23. The second range
// check covers a terrain without TIN data, whose table is empty.
TzxTinTile* TzxTerrain::tinTile(int row, int col) const {
    if (row < 0 || col < 0 || row >= nlat_ || col >= nlon_) return nullptr;
    std::size_t const i = std::size_t(row) * nlon_ + col;
    return i < tin_grid_.size() ? tin_grid_[i] : nullptr;
}

int TzxTerrain::frameNumber() const { return scene_ ? scene_->frame_ : 0; }

NyxTextureManager* TzxTerrain::textureManager() const { return scene_ ? &scene_->texture_manager_ : nullptr; }

// ---- tile models ----------------------------------------------------------------

namespace {

// The merged models of a cell go into cubes of this edge (m), each drawn or
// culled as one.
constexpr double merged_cell = 300.0;

}  // namespace

// Made on first need, so a factory that is to replace the default has to be set before the first
// model is asked for.
TzxTileModelFactory* TzxTerrain::getTileModelFactory() {
    if (!tile_model_factory_) {
        std::fputs("Creating default tile model factory\n", stderr);
        tile_model_factory_ = new TzxTileModelFactory;
    }
    return tile_model_factory_.get();
}

// Makes the model for an id once and returns that same model to later callers, whatever position
// or angles they pass. The id names the placed model while the file names its shape, so several
// ids may use one file. Returns null when the file cannot be loaded, and caches nothing then, so
// the next call tries again.
KbxRef<TzxTileModel> TzxTerrain::getTileModel(int id, std::string const& file, double lat, double lon, double alt,
                                              double rx, double ry, double rz, bool rel_gnd, Tzx::Coosys coosys) {
    auto const cached = tile_models_.find(id);
    if (cached != tile_models_.end()) return cached->second;
    if (rel_gnd) {
        // Height above the ground becomes absolute height: alt 12 over ground at 430 gives 442.
        // Off the terrain alt is used as it stands. This is worked out once per id, from the
        // ground as it is known at that moment.
        double const h = calcElevation(lat, lon, 0.0);
        if (h != no_data) alt += h;
    }
    AmxPoint3d const position = TzxTools::geoToXYZ(lat, lon, alt);
    std::string const path = data_dir_ + "/models/" + file;
    std::string const textures = data_dir_ + "/models/textures";
    auto load = [&] {
        NyxNativeIO io;
        return KbxRef<NyxNode>(io.load(scene_, path.c_str(), textures.c_str(), textureManager()).get());
    };
    // Cache by file name, next to the cache by id: it holds the loaded tree and whether that tree
    // may be shared.
    auto known = model_files_.find(file);
    if (known == model_files_.end()) {
        // A file that failed is tried again next time, as a missing model is.
        ModelFile f;
        f.node = load();
        if (!f.node) return {};
        f.mergeable = TzxTileModelBatch::isMergeable(f.node.get());
        known = model_files_.emplace(file, f).first;
    }
    ModelFile& from = known->second;
    // A shared tree hangs under a transform of each model's own: reached
    // by several paths, it is culled under each model's matrix.
    bool const shared = from.mergeable && Tzx::merge_tile_models;
    KbxRef<NyxNode> node;
    // The first model that does not share takes the cached tree itself, and later ones load copies
    // of their own. With merging off, three ids for one file mean one cached tree and two further
    // loads. Shared use does not mark the tree as taken.
    if (shared || !from.taken) {
        node = from.node;
        from.taken = from.taken || !shared;
    } else {
        node = load();
        if (!node) return {};
    }
    // Any system other than the earth's needs a matrix even at zero angles, since the model's axes
    // then differ from the earth's.
    bool const turned = rx != 0.0 || ry != 0.0 || rz != 0.0 || coosys != Tzx::COOSYS_EARTH;
    if (shared && !turned) {
        KbxRef<NyxTransform> transform(new NyxTransform(scene_, AmxTransform3f()));
        transform->addChild(node.get());
        node = transform.get();
    } else if (turned) {
        // Angles are in degrees. With rz = 90 and the others zero, the first column of R is (0, 1,
        // 0): the model's x axis turns onto y.
        double const cx = std::cos(rx * Amx::deg_to_rad), sx = std::sin(rx * Amx::deg_to_rad);
        double const cy = std::cos(ry * Amx::deg_to_rad), sy = std::sin(ry * Amx::deg_to_rad);
        double const cz = std::cos(rz * Amx::deg_to_rad), sz = std::sin(rz * Amx::deg_to_rad);
        // R = Rz(rz) Rx(rx) Ry(ry), applied to model coordinates.
        double const R[3][3] = {{cy * cz - sy * sx * sz, -sz * cx, sy * cz + sx * sz * cy},
                                {cy * sz + sy * sx * cz, cz * cx, sy * sz - sx * cz * cy},
                                {-sy * cx, sx, cy * cx}};
        double M[3][3];
        if (coosys == Tzx::COOSYS_SURFACE) {
            // The local frame's rows are its axes in earth coordinates: its
            // inverse is its transpose.
            AmxTransform3f local;
            TzxTools::calcEarthToLocal(lat, lon, local);
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) {
                    double v = 0.0;
                    // m_ is stored by columns, so m_[r * 4 + k] is row k, column r. Read this way
                    // round it is already the transpose, and M becomes local-to-earth times R.
                    for (int k = 0; k < 3; ++k) v += double(local.m_[r * 4 + k]) * R[k][c];
                    M[r][c] = v;
                }
        } else {
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) M[r][c] = R[r][c];
        }
        // Back to column order, in float. The matrix carries the rotation alone; the position goes
        // to the factory in double.
        AmxTransform3f m;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) m.m_[c * 4 + r] = static_cast<float>(M[r][c]);
        m.flags_ = AmxTransform3f::ROTATION;
        KbxRef<NyxTransform> transform(new NyxTransform(scene_, m));
        transform->addChild(node.get());
        node = transform.get();
    }
    KbxRef<TzxTileModel> model(getTileModelFactory()->createTileModel(position, node.get()));
    // Stored once everything has succeeded; the early returns above leave no entry behind.
    tile_models_[id] = model;
    return model;
}

// Turns the entries read with a tile into models and, with merging on, joins the static ones into
// one batch. A tile without entries is left as it is, so the load paths can call this after each
// read. An entry whose file fails is dropped from this tile.
void TzxTerrain::placeTileModels(TzxTinTile* tile) {
    if (!tile || tile->model_entries_.empty()) return;
    // The entries are taken out before any model is made, so no later call places them twice. The
    // clear makes sure of an empty list, which a move alone does not promise.
    std::vector<TzxTileModelEntry> const entries = std::move(tile->model_entries_);
    tile->model_entries_.clear();
    for (TzxTileModelEntry const& e : entries) {
        KbxRef<TzxTileModel> m = getTileModel(e.id, e.file, e.lat, e.lon, e.alt, e.rx, e.ry, e.rz, e.rel_gnd, e.coosys);
        if (m) tile->tile_models_.push_back(m);
    }
    if (!Tzx::merge_tile_models) return;
    // The static models the cell lists first are merged; one another cell
    // merged already draws from there, or by itself where that cell is not
    // drawn.
    std::vector<KbxRef<TzxTileModel>> kept, merged;
    std::vector<TzxTileModelBatch::Item> items;
    AmxPoint3d sum(0, 0, 0);
    for (KbxRef<TzxTileModel> const& m : tile->tile_models_) {
        if (!m->merged_ && m->isStatic() && TzxTileModelBatch::isMergeable(m->node_.get())) {
            merged.push_back(m);
            items.push_back({m->position_, m->node_.get()});
            sum += m->position_;
        } else {
            kept.push_back(m);
        }
    }
    // A single model gains nothing from a batch; it stays in the tile's list as it was.
    if (merged.size() < 2) return;
    // Mean of the positions, so the batch's offsets stay small: models at x = 100 and x = 300 are
    // built around 200.
    AmxPoint3d const ref = sum / double(merged.size());
    KbxRef<NyxNode> node = TzxTileModelBatch::build(scene_, ref, items, merged_cell);
    // Without a batch the models go on being drawn one by one, which is why merged_ is set further
    // down and not while collecting.
    if (!node) return;
    KbxRef<TzxTileModel> batch(new TzxTileModel(ref, node.get()));
    for (KbxRef<TzxTileModel> const& m : merged) m->merged_ = true;
    kept.insert(kept.begin(), batch);
    tile->tile_models_ = std::move(kept);
    // The merged models leave the drawing list, where the batch now stands first, but the tile
    // keeps references to them here.
    tile->merged_models_.insert(tile->merged_models_.end(), merged.begin(), merged.end());
}

// ---- per-frame work -----------------------------------------------------------

void TzxTerrain::recalcBSphere() {
    bsphere_dirty_ = false;
    if (!root_tile_) return;
    // Relative to curr_origin_, so the sphere has to be worked out again whenever that origin or
    // the grid changes. The difference is taken in double, before the large parts could cost a
    // float its precision.
    AmxVector3d const c = origin_ - curr_origin_;
    TzxVertex const& z = vertices_[root_tile_->centreVertex()];
    bs_center_ = AmxPoint3f(static_cast<float>(c.x + z.x), static_cast<float>(c.y + z.y), static_cast<float>(c.z + z.z));
    // The root's radius already takes in the grid's radius at its centre.
    bs_radius_ = root_tile_->radius_;
}

void TzxTerrain::refine(NyxCamera const& camera, AmxTransform3f const& modelview) {
    if (!root_tile_) return;
    AmxTransform3f inv = modelview;
    inv.inverse();
    // The inverse of the modelview holds the eye point in its last column. It is relative to
    // curr_origin_, and adding that gives earth coordinates, by which the reader orders its queue.
    cam_pos_ = AmxPoint3d(inv.m_[12] + curr_origin_.x, inv.m_[13] + curr_origin_.y, inv.m_[14] + curr_origin_.z);
    float const h = static_cast<float>(camera.viewport_[3]);
    // Pixels per radian of the vertical view angle, divided by pix_scale_. A height of 1000 with
    // top equal to near gives a full angle of pi / 2, so about 637, and 318 for a pix_scale_ of 2.
    float const k = static_cast<float>(h / (2.0 * std::atan2(camera.getTop(), camera.getNear())) / pix_scale_);
    // The root starts as neither wholly inside nor outside the view, so no result of the last
    // frame carries over.
    root_tile_->frustum_state_ = NyxCamera::INTERSECTING;
    root_tile_->refine(camera, modelview, k);
}

// For each enabled object the light's view is set first, then the tree is searched for tiles its
// shadow meets, and just those with a hit get a projection and a map. The pixel buffer is switched
// on when the first map needs it, stays on for the rest and is switched off once at the end.
void TzxTerrain::updateShadows(bool use_pbuffer) {
    if (!root_tile_) return;
    // Framebuffer objects take precedence: with them in use no pixel buffer is enabled, whatever
    // the caller asked.
    if (Tzx::use_fbo && NyxGL::hasFBO()) use_pbuffer = false;
    bool pbuffer = false;
    // The list may change while a map renders: its length is read each time.
    for (std::size_t i = 0; i < shadow_objects_.size(); ++i) {
        // Holds a reference, so the object outlives its own removal from the list during this
        // pass.
        KbxRef<TzxShadowObject> so = shadow_objects_[i];
        if (!so || !so->enabled_) continue;
        so->calcLightView();
        int hits = 0;
        root_tile_->shadow(so.get(), 2, hits);
        if (hits == 0) continue;
        so->calcProjection();
        // A kept map is drawn once, but the projection above it is still brought up to date.
        if (so->keep_map_ && so->map_valid_) continue;
        if (use_pbuffer && !pbuffer && scene_) pbuffer = scene_->enablePBuffer();
        so->calcShadowMap();
    }
    if (pbuffer) scene_->disablePBuffer();
}

void TzxTerrain::removeShadowObject(TzxShadowObject* shadow) {
    for (auto it = shadow_objects_.begin(); it != shadow_objects_.end(); ++it)
        if (it->get() == shadow) {
            // Erasing invalidates the iterator, so the loop must end here. An object that is not
            // in the list is ignored.
            shadow_objects_.erase(it);
            return;
        }
}

// The order matters: refine sets cam_pos_, which the next step hands to the reader for its
// priorities, and finished data goes in before render so that it shows in this frame. With
// do_refine_ off the last camera position stays in force.
void TzxTerrain::redraw(NyxCamera const& camera, AmxTransform3f const& modelview) {
    if (do_refine_) refine(camera, modelview);
    if (do_shadows_) updateShadows(true);
    processFinishedData(Tzx::finished_data_budget);
    // All terrains share the group's noise program: each sets its own tile size.
    if (Tzx::use_terrain_noise && group_ && group_->noise_program_) {
        for (NyxUniform& u : group_->noise_program_->uniforms_)
            if (u.name_ == "TileRadius") {
                u.initf(1);
                u.fvalues_.assign(1, static_cast<float>(half_spacing_));
                u.changed_ = true;
                break;
            }
    }
    if (root_tile_) {
        NyxContext* ctx = NyxContext::getCurrent();
        if (ctx) ctx->setActiveTextureUnit(0);
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
        // Both count this frame's drawing only.
        Tzx::triangle_count = 0;
        Tzx::debug_count = 0;
        // Saved because the tiles may change the texture matrix, which must not reach whatever is
        // drawn after the terrain.
        glMatrixMode(GL_TEXTURE);
        glPushMatrix();
        glMatrixMode(GL_MODELVIEW);
        root_tile_->render(camera, modelview);
        // The last tile may have left the noise on.
        tzxRemoveTileNoise();
        glMatrixMode(GL_TEXTURE);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        // The tiles' arrays live in the tiles: the context must not keep them as bound.
        if (ctx) {
            ctx->applyVertexArray(nullptr);
            ctx->applyNormalArray(nullptr);
            ctx->applyColorArray(nullptr);
            ctx->disableTexCoordArray(0);
        } else {
            glDisableClientState(GL_VERTEX_ARRAY);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
    }
    if (forest_ && Tzx::draw_forest) forest_->redraw(camera, modelview);
    // Comes after all drawing, so nothing released here is still to be drawn in this frame.
    cacheCleanup();
}

// Takes in at most one finished request and tells whether there was one. Models of tiles loaded by
// ground queries are placed first, even without a reader.
bool TzxTerrain::processFinishedData() {
    placeModelsLoadedBeside();
    if (!data_reader_) return false;
    data_reader_->syncInputQueues(frameNumber(), cam_pos_);
    KbxRef<TzxDataRequest> request = data_reader_->getFinishedData();
    if (!request) return false;
    applyFinished(*request);
    return true;
}

// Applies finished requests until the time is spent and returns how many. The clock is read
// between requests, so the first is taken even with a budget of zero and the last may run over: at
// 3 ms each, a budget of 5 ms takes two. The queues are synchronised once, by the first call.
int TzxTerrain::processFinishedData(double seconds) {
    double const t0 = KbxTime::epoch();
    if (!processFinishedData()) return 0;
    int taken = 1;
    // The reader serves the nearest first, so the list is taken in order.
    while (KbxTime::epoch() - t0 < seconds) {
        KbxRef<TzxDataRequest> request = data_reader_->getFinishedData();
        if (!request) break;
        applyFinished(*request);
        ++taken;
    }
    return taken;
}

void TzxTerrain::placeModelsLoadedBeside() {
    if (models_to_place_.empty()) return;
    // Taken out as a whole: a tile added meanwhile waits for the next call, and the references
    // keep these tiles alive while their models load.
    std::vector<KbxRef<TzxTinTile>> const tiles = std::move(models_to_place_);
    models_to_place_.clear();
    for (KbxRef<TzxTinTile> const& t : tiles) placeTileModels(t.get());
}

void TzxTerrain::applyFinished(TzxDataRequest& request) {
    switch (request.type_) {
        case TzxDataRequest::TILE: {
            auto& r = static_cast<TzxTileDataRequest&>(request);
            // The data goes in before the models are placed, so that a model set relative to the
            // ground can be measured on this tile's own surface.
            r.apply();
            r.tile_->load_state_ = 2;
            placeTileModels(r.tile_);
            break;
        }
        case TzxDataRequest::TEXTURE: finishTexture(request); break;
        default: request.finish(); break;
    }
}

void TzxTerrain::finishTexture(TzxDataRequest& request) {
    auto& r = static_cast<TzxTexDataRequest&>(request);
    TzxTexture* texture = r.tile_->texture_.get();
    if (!Tzx::use_textures) {
        // Dropped; the tile must not stay marked as waiting for it, or it
        // could never be released.
        if (texture && texture->state_ == TzxTexture::REQUESTED) texture->state_ = TzxTexture::NOT_LOADED;
        return;
    }
    double const t0 = KbxTime::epoch();
    TzxTerrainReader::finishTexRequest(r, textureManager());
    double const t = KbxTime::epoch() - t0;
    if (t > 0.1) Kbx::logDebug() << "texure upload spike: t = " << t << Kbx::endl;
}

// Asks the tree to release old data, at intervals and once more than half the memory limit is in
// use. With a limit of 100, 50 does nothing, 60 uses an age of 300 seconds and 120 one of 150.
// While memory is low the clock is not restarted, so the pass comes as soon as the half is
// exceeded.
void TzxTerrain::cacheCleanup() {
    if (cleanup_time_.elapsed() <= 20000) return;
    if (!(memsize_ > max_memsize_ * 0.5)) return;
    if (!root_tile_) return;
    double const t0 = KbxTime::epoch();
    int const age = memsize_ > max_memsize_ ? 150 : 300;
    // Used here as the counter for the log line below; redraw sets it back to zero before drawing.
    Tzx::debug_count = 0;
    long const t_limit = static_cast<long>(std::time(nullptr)) - age;
    // Clamped before the conversion, as a negative limit would wrap to a huge unsigned time.
    root_tile_->cleanup(static_cast<std::uint32_t>(std::max(0L, t_limit)));
    cleanup_time_.restart();
    int const p = static_cast<int>(memsize_ * 100.0 / max_memsize_);
    Kbx::logDebug() << "TzxTerrain: cleanup, t_limit = " << t_limit << ", memsize = " << memsize_ << "(" << p << "%)"
                    << ", num = " << Tzx::debug_count << ", t = " << (KbxTime::epoch() - t0) << Kbx::endl;
}

int TzxTerrain::getInputQueueSize() const { return data_reader_ ? data_reader_->getInputQueueSize() : 0; }

int TzxTerrain::getOutputQueueSize() const { return data_reader_ ? data_reader_->getOutputQueueSize() : 0; }

// Draws the given range in degrees as a flat map. It takes in one finished request per call, so a
// map that is redrawn fills in even if the 3D view is not drawn. The reader's priorities then
// still follow the camera position of the last refine.
void TzxTerrain::drawMap2D(double lat_min, double lon_min, double lat_max, double lon_max, int width, int height) {
    processFinishedData();
    if (!root_tile_) return;
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    NyxContext* ctx = NyxContext::getCurrent();
    // With a context the changes go through it, so that its own record of the state stays true;
    // plain GL calls are for running without one. Both branches must be undone by the matching pop
    // below.
    if (ctx) {
        ctx->pushState();
        ctx->disable(GL_LIGHTING);
        ctx->disable(GL_DEPTH_TEST);
        ctx->disable(GL_CULL_FACE);
    } else {
        glPushAttrib(GL_ENABLE_BIT);
        glDisable(GL_LIGHTING);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
    }
    root_tile_->traverseMap2D(lat_min, lon_min, lat_max, lon_max, width, height);
    if (ctx)
        ctx->popState();
    else
        glPopAttrib();
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

void TzxTerrain::clearTextures() {
    if (root_tile_) root_tile_->clearTextures();
}

// ---- ground queries -------------------------------------------------------------

bool TzxTerrain::findTriangle(double lat, double lon, TzxSearchTriangle& tri) const {
    // Neighbouring queries mostly fall into the same tile, so the one in the record is asked
    // first. If it does not hold the point it is released and the search starts at the root. False
    // means the point is off the terrain.
    if (auto* cached = dynamic_cast<TzxTile*>(tri.tile_.get())) {
        if (cached->findTriangle(lat, lon, tri)) return true;
    }
    tri.releaseTile();
    return root_tile_ && root_tile_->findTriangle(lat, lon, tri);
}

double TzxTerrain::calcElevation(double lat, double lon, double resolution) const {
    // The record is shared by all callers of this method and changes although the method is const,
    // so calls must not overlap; the methods that take a record of the caller's avoid this. Its
    // resolution can just get finer: after a call at 5, one at 20 still searches at 5. The tile is
    // released on such a change because it was found for the coarser value.
    TzxSearchTriangle& tri = *search_triangle_;
    if (resolution < tri.resolution_) {
        tri.resolution_ = static_cast<float>(resolution);
        tri.releaseTile();
    }
    return findTriangle(lat, lon, tri) ? tri.height_ : no_data;
}

// Loads what is missing before it answers. With a resolution of 5, a tile error of 3 is answered
// at once, while one of 12 makes this thread read finer levels and search again. The second answer
// is the best there is and is not checked again: a tile without finer levels gives its finest.
double TzxTerrain::calcElevationGuaranteed(double lat, double lon, TzxSearchTriangle& tri) const {
    if (!findTriangle(lat, lon, tri)) return no_data;
    double const r = tri.resolution_;
    if (tri.tile_error_ > r) {
        const_cast<TzxTerrain*>(this)->prefetchTile(lat, lon, r, 0);
        tri.releaseTile();
        if (!findTriangle(lat, lon, tri)) return no_data;
    }
    return tri.height_;
}

// Like calcElevationGuaranteed, for a thread that shares the tree with the frame. The mutex is
// taken here and may be let go during a read, so nothing learnt under it earlier can be relied on
// afterwards. then is called in all cases, before the return and with the mutex held, and is told
// whether anything was read.
double TzxTerrain::calcElevationBeside(double lat, double lon, TzxSearchTriangle& tri, KbxMutex& mutex,
                                       std::function<void(bool)> const& then) const {
    KbxMutex::Behind lock(mutex);
    bool loaded = false;
    double const elevation = calcElevationLettingGo(lat, lon, tri, mutex, loaded);
    then(loaded);
    return elevation;
}

// The mutex must be held on entry and is held again on return. The search is repeated after a load
// because the tree may have changed while the mutex was free.
double TzxTerrain::calcElevationLettingGo(double lat, double lon, TzxSearchTriangle& tri, KbxMutex& mutex,
                                          bool& loaded) const {
    loaded = false;
    if (!findTriangle(lat, lon, tri)) return no_data;
    double const r = tri.resolution_;
    if (tri.tile_error_ > r) {
        loaded = const_cast<TzxTerrain*>(this)->loadLettingGo(lat, lon, r, mutex);
        tri.releaseTile();
        if (!findTriangle(lat, lon, tri)) return no_data;
    }
    return tri.height_;
}

// Follows the ray in earth-centred metres, sampling its height above the ground until the sign
// changes, then narrows the place down. A false return means no sample up to max_dist was at or
// below the ground.
bool TzxTerrain::intersectRay(AmxPoint3d const& origin, AmxVector3d const& dir, double max_dist,
                              AmxPoint3d& hit) const {
    double const len = dir.length();
    // Written as negations so that NaN is refused as well.
    if (!(len > 0.0) || !(max_dist > 0.0)) return false;
    AmxVector3d const u(dir.x / len, dir.y / len, dir.z / len);
    // A record of its own, so calcElevation's is not disturbed, and samples close together start
    // from the tile found last.
    TzxSearchTriangle tri(0.0f);
    // Height above the ground at distance s along the ray; no_data off the terrain.
    auto above = [&](double s) {
        AmxPoint3d const p(origin.x + u.x * s, origin.y + u.y * s, origin.z + u.z * s);
        double const r = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
        if (!(r > 0.0)) return no_data;
        double const lat = std::asin(p.z / r) * Amx::rad_to_deg;
        double const lon = std::atan2(p.y, p.x) * Amx::rad_to_deg;
        if (!findTriangle(lat, lon, tri)) return no_data;
        // The earth is taken as a sphere, as in the conversion of latitude and longitude above, so
        // height is the distance from the centre less the radius and the ground.
        return r - Tzx::earth_radius - tri.height_;
    };
    // An eighth of half a cell: a half spacing of 800 m gives steps of 100 m. The lower bound of 1
    // m keeps a fine grid from taking needlessly many samples.
    double const step = std::max(1.0, half_spacing_ / 8.0);
    double s0 = 0.0, h0 = above(0.0);
    // A ray that starts on or under the ground hits where it starts.
    if (h0 != no_data && h0 <= 0.0) {
        hit = origin;
        return true;
    }
    // The last step is cut to fit, so the end of the ray is tested too: step 100 and length 250
    // give samples at 100, 200 and 250.
    for (double s1 = std::min(step, max_dist);; s1 = std::min(s1 + step, max_dist)) {
        double const h1 = above(s1);
        if (h1 != no_data && h1 <= 0.0 && h0 != no_data) {
            // Halve the bracket down to a centimetre.
            double a = s0, b = s1;
            // a stays on the side above the ground or off the terrain, b on the side at or below
            // it. A bracket of 100 m takes 14 halvings. The hit is taken at b, so it lies on the
            // ground or within a centimetre past it.
            while (b - a > 0.01) {
                double const m = 0.5 * (a + b);
                double const hm = above(m);
                if (hm != no_data && hm <= 0.0)
                    b = m;
                else
                    a = m;
            }
            hit = AmxPoint3d(origin.x + u.x * b, origin.y + u.y * b, origin.z + u.z * b);
            return true;
        }
        if (h1 != no_data && h1 <= 0.0) {
            // Entered the terrain below the ground: the edge is the hit.
            hit = AmxPoint3d(origin.x + u.x * s1, origin.y + u.y * s1, origin.z + u.z * s1);
            return true;
        }
        if (s1 >= max_dist) return false;
        s0 = s1;
        h0 = h1;
    }
}

TzxTile* TzxTerrain::findExistingTile(double lat, double lon, double resolution) {
    if (!root_tile_ || !root_tile_->contains(lat, lon)) return nullptr;
    return root_tile_->findExistingTile(lat, lon, static_cast<float>(resolution));
}

// ---- synchronous loading ----------------------------------------------------------

int TzxTerrain::nearestLevel(std::vector<float> const& e, double t) {
    // Expects errors falling from level 0 on, and picks the level whose error is nearest to t, not
    // the first one below it. With errors 40, 20, 10, t = 26 gives level 1, t = 34 gives 0 and t =
    // 5 gives 2. A tie such as t = 30 goes to the coarser level. An empty list gives 0.
    int const n = static_cast<int>(e.size());
    if (n == 0 || t > e[0]) return 0;
    for (int k = 1; k < n; ++k)
        if (t > e[k]) return (e[k - 1] - t) > (t - e[k]) ? k : k - 1;
    return n - 1;
}

// Metres along the sphere from the tile's centre, the mean of two opposite corners, to the point.
// One degree of arc counts as 111195 m. Rounding can push the cosine slightly past 1, where acos
// has no value, hence the early return and the clamp.
double TzxTerrain::tileDistance(TzxTile const* tile, double lat, double lon) const {
    double const lat_c = (latOf(tile->corners_[0]) + latOf(tile->corners_[3])) / 2 * Amx::deg_to_rad;
    double const lon_c = (lonOf(tile->corners_[0]) + lonOf(tile->corners_[3])) / 2 * Amx::deg_to_rad;
    double const la = lat * Amx::deg_to_rad, lo = lon * Amx::deg_to_rad;
    double const c = std::sin(lat_c) * std::sin(la) + std::cos(la) * std::cos(lat_c) * std::cos(lo - lon_c);
    if (c >= 1.0) return 0.0;
    return std::acos(std::max(-1.0, c)) * Amx::rad_to_deg * 111195.0;
}

// Keeps the reader thread from working while this thread reads the file or changes load states.
// Without a reader the pair does nothing. The reader must not be replaced between the two calls,
// or the wrong one would be unlocked.
void TzxTerrain::lockReader() {
    if (data_reader_) data_reader_->lockReaderThread();
}

void TzxTerrain::unlockReader() {
    if (data_reader_) data_reader_->unlockReaderThread();
}

// Gets the reader's lock without making the frame wait. The mutex is held on entry and on return,
// but may have been free in between, so tiles must be looked up afterwards.
void TzxTerrain::lockReaderBeside(KbxMutex& mutex) {
    if (!data_reader_) return;
    while (!data_reader_->tryLockReaderThread()) {
        // A pass is under way: waited for with the mutex let go.
        mutex.unlock();
        lockReader();
        // Tried, not waited for: another thread may hold the mutex while waiting for the reader,
        // and each would then wait for the other. If the mutex is free but others queue for it,
        // both locks are given up and the loop starts again behind them.
        if (mutex.tryLock()) {
            if (mutex.waiting() == 0) return;
            mutex.unlock();
        }
        unlockReader();
        mutex.lockBehind();
    }
}

// Loads the tile at a point finely enough for the tolerance and returns whether anything was read.
// The reader's lock is held throughout the read, the mutex just before and after it. All that
// passes between the two halves goes through the tile's outside_read_.
bool TzxTerrain::loadLettingGo(double lat, double lon, double tolerance, KbxMutex& mutex) {
    lockReaderBeside(mutex);
    TzxTinTile* t = tinTileAt(lat, lon);
    // Another call may have finished its read and still be waiting for the mutex. Taking its
    // result now keeps the same levels from being read twice.
    if (t) takeReadBeside(t);
    if (!t || !data_reader_ || t->broken() ||
        !(t->loaded_level_ < 0 || t->loaded_level_ < nearestLevel(t->level_errors_, tolerance))) {
        unlockReader();
        return false;
    }
    // As loadTo, its reads made with the mutex let go. Meanwhile the tile
    // looks busy loading to the frame: it queues nothing for it and keeps
    // it, and a synchronous load there takes this read over first.
    int pending = 0;
    // The queued request is withdrawn, and pending receives the level it was for, so that this
    // read covers it too. A value below zero means the head has to be read as well.
    if (t->load_state_ == 1) data_reader_->deleteTileRequest(t, pending);
    TzxTinTile::OutsideRead& o = t->outside_read_;
    o = TzxTinTile::OutsideRead{};
    o.pending = true;
    o.state = t->load_state_;
    bool const head = pending < 0 || o.state == 0 || t->loaded_level_ < 0;
    // Tracked in a local, because the tile's own loaded_level_ changes when the read is taken over
    // under the mutex.
    int loaded_level = t->loaded_level_;
    t->load_state_ = 1;
    // Keeps the tile alive in case the tree drops it while the mutex is free.
    KbxRef<TzxTinTile> hold(t);
    mutex.unlock();

    if (head) {
        o.head_bytes = data_reader_->loadTileData(t, 0);
        // Where taking the head over will leave the loaded level.
        if (o.head_bytes >= 0 && !t->levels_.empty()) loaded_level = std::max(loaded_level, 0);
    }
    if (!t->levels_.empty()) {
        int const last = static_cast<int>(t->levels_.size()) - 1;
        // The finer of what the tolerance and the withdrawn request need, but no finer than the
        // file has. With errors 40, 20, 10, tolerance 12 gives level 2, and a pending level 1 does
        // not lower it.
        int const target = std::min(last, std::max(nearestLevel(t->level_errors_, tolerance), pending));
        if (target > loaded_level) {
            int const bytes = data_reader_->loadTileData(t, target);
            if (bytes > 0) {
                o.level = target;
                o.level_bytes = bytes;
            }
        }
    }
    bool const read = o.head_bytes > 0 || o.level_bytes > 0;
    // Let go before the mutex is taken again: the frame may wait for the
    // reader's thread under it.
    unlockReader();
    mutex.lockBehind();
    takeReadBeside(t);
    // Under the mutex: this may be the tile's last reference.
    hold = nullptr;
    return read;
}

// Completes a read made with the mutex free and returns whether there was one to take. The flag is
// cleared first, so it is applied once, whoever comes first. The read itself must be over: a
// caller either holds the reader's lock, which the reading thread keeps until then, or is that
// thread.
bool TzxTerrain::takeOutsideRead(TzxTinTile* tile) {
    TzxTinTile::OutsideRead& o = tile->outside_read_;
    if (!o.pending) return false;
    o.pending = false;
    tile->load_state_ = o.state;
    // The head goes in before the finer level, in the order in which they were read.
    if (o.head_bytes >= 0) {
        tile->takeReadLevels(0, o.head_bytes);
        tile->load_state_ = 2;
    }
    if (o.level_bytes > 0) {
        tile->takeReadLevels(o.level, o.level_bytes);
        tile->load_state_ = 2;
    }
    return true;
}

void TzxTerrain::takeReadBeside(TzxTinTile* tile) {
    // Making a model first loads its file: tens of ms the frame would
    // wait for the mutex, and not this thread's work.
    if (takeOutsideRead(tile) && !tile->model_entries_.empty()) models_to_place_.emplace_back(tile);
}

// Levels count from 0, so a tile with 3 levels is complete at loaded level 2. One whose levels are
// not known yet is not complete.
bool TzxTerrain::isComplete(TzxTinTile const* t) {
    return t->load_state_ == 2 && !t->levels_.empty() && t->loaded_level_ >= static_cast<int>(t->levels_.size()) - 1;
}

// The caller holds the reader's lock, as for loadToTolerance; the prefetch methods take it.
void TzxTerrain::loadAllLevels(TzxTinTile* tile) {
    if (!data_reader_ || tile->broken()) return;
    loadAll(tile);
    placeTileModels(tile);
}

void TzxTerrain::loadAll(TzxTinTile* tile) {
    takeOutsideRead(tile);
    int pending = 0;
    if (tile->load_state_ == 1) data_reader_->deleteTileRequest(tile, pending);
    if (!tile->levels_.empty() && tile->loaded_level_ >= static_cast<int>(tile->levels_.size()) - 1) return;
    // A level past the last asks for all that remain. The level count is read after the call, as
    // it may become known just through this read.
    int const bytes = data_reader_->loadTileData(tile, 999);
    if (bytes > 0) {
        tile->takeReadLevels(static_cast<int>(tile->levels_.size()) - 1, bytes);
        tile->load_state_ = 2;
    } else if (tile->load_state_ != 2) {
        // Nothing more to read (or a damaged record): not waiting for anything.
        tile->load_state_ = tile->loaded_level_ < 0 && bytes < 0 ? 0 : 2;
    }
}

void TzxTerrain::loadToTolerance(TzxTinTile* tile, double tolerance) {
    if (!data_reader_ || tile->broken()) return;
    loadTo(tile, tolerance);
    placeTileModels(tile);
}

// Reads in two steps: the level errors the tolerance is compared with are known once the head is
// in, so level 0 comes first and the target level is chosen after it.
void TzxTerrain::loadTo(TzxTinTile* tile, double tolerance) {
    takeOutsideRead(tile);
    int pending = 0;
    if (tile->load_state_ == 1) data_reader_->deleteTileRequest(tile, pending);
    if (pending < 0 || tile->load_state_ == 0 || tile->loaded_level_ < 0) {
        int const bytes = data_reader_->loadTileData(tile, 0);
        // Zero bytes count as success for the head, unlike the finer level below, where they mean
        // there is nothing to take.
        if (bytes >= 0) {
            tile->takeReadLevels(0, bytes);
            tile->load_state_ = 2;
        }
    }
    if (tile->levels_.empty()) return;
    int const last = static_cast<int>(tile->levels_.size()) - 1;
    int const target = std::min(last, std::max(nearestLevel(tile->level_errors_, tolerance), pending));
    if (target > tile->loaded_level_) {
        int const bytes = data_reader_->loadTileData(tile, target);
        if (bytes > 0) {
            tile->takeReadLevels(target, bytes);
            tile->load_state_ = 2;
        }
    }
}

TzxTinTile* TzxTerrain::prefetchTile(TzxTinTile* tile) {
    if (!tile) return nullptr;
    lockReader();
    loadAllLevels(tile);
    unlockReader();
    return tile;
}

TzxTinTile* TzxTerrain::prefetchTile(TzxTinTile* tile, double tolerance) {
    if (!tile) return nullptr;
    lockReader();
    loadToTolerance(tile, tolerance);
    unlockReader();
    return tile;
}

// Turns the camera's view into a tolerance in metres: the size of a pixel at the tile's near edge
// times pix_scale_. At 12000 m from the centre with radius 2000, 2 * top / near = 1, lod_scale_ 1
// and 1000 pixels, a pixel is 10 m, and a pix_scale_ of 2 allows 20 m. Within the radius the
// tolerance is 0, which selects the finest level.
TzxTinTile* TzxTerrain::prefetchTile(TzxTinTile* tile, double lat, double lon, NyxCamera const& camera) {
    if (!tile) return nullptr;
    double const x = std::max(0.0, tileDistance(tile, lat, lon) - tile->radius_);
    // An unset viewport counts as one pixel high, to avoid a division by zero.
    float const h = camera.viewport_[3] > 0 ? static_cast<float>(camera.viewport_[3]) : 1.0f;
    float const m = static_cast<float>(x * camera.lod_scale_ * (2.0 * camera.getTop() / camera.getNear()) / h);
    return prefetchTile(tile, m * pix_scale_);
}

// Null outside the grid, and also where the tree ends in a quad tile because there is no TIN data.
TzxTinTile* TzxTerrain::tinTileAt(double lat, double lon) {
    if (!root_tile_) return nullptr;
    return dynamic_cast<TzxTinTile*>(root_tile_->findTile(lat, lon));
}

// Loads the square of cells around the point completely: r = 1 covers 3 x 3. Stepping by the cell
// size meets each cell once, and places off the grid are skipped. The result is the middle tile,
// or null if there is none. The reader stays locked out for the whole square.
TzxTinTile* TzxTerrain::prefetchTile(double lat, double lon, int r) {
    TzxTinTile* centre = nullptr;
    lockReader();
    for (int i = -r; i <= r; ++i)
        for (int j = -r; j <= r; ++j) {
            TzxTinTile* t = tinTileAt(lat + i * dlat_, lon + j * dlon_);
            if (t && !isComplete(t)) loadAllLevels(t);
            if (i == 0 && j == 0) centre = t;
        }
    unlockReader();
    return centre;
}

TzxTinTile* TzxTerrain::prefetchTile(double lat, double lon, double tolerance, int r) {
    TzxTinTile* centre = nullptr;
    lockReader();
    for (int i = -r; i <= r; ++i)
        for (int j = -r; j <= r; ++j) {
            TzxTinTile* t = tinTileAt(lat + i * dlat_, lon + j * dlon_);
            // Tiles already at the level nearest to the tolerance are left alone, so repeated
            // calls for the same place read nothing.
            if (t && (t->loaded_level_ < 0 || t->loaded_level_ < nearestLevel(t->level_errors_, tolerance)))
                loadToTolerance(t, tolerance);
            if (i == 0 && j == 0) centre = t;
        }
    unlockReader();
    return centre;
}

// Loads right away the texture a tile needs at this distance. It first climbs to the coarsest
// ancestor that is still sharp enough, then on from there until a texture can be had.
void TzxTerrain::prefetchTexture(TzxTile* tile, double lat, double lon, NyxCamera const& camera) {
    if (!tile) return;
    lockReader();
    double const d = tileDistance(tile, lat, lon);
    float const h = camera.viewport_[3] > 0 ? static_cast<float>(camera.viewport_[3]) : 1.0f;
    float const m =
        static_cast<float>((d - tile->radius_) * camera.lod_scale_ * (2.0 * camera.getTop() / camera.getNear()) / h);
    // Half the tile's edge in pixels: each level towards the root doubles the edge, and m is
    // metres per pixel. On the finest level with half spacing 800, m = 10 and tex_scale_ 1 this is
    // 80.
    double const u = std::ldexp(1.0, (num_levels_ - 1 - tile->level_) & 31) * half_spacing_ * tex_scale_ / m;
    if (tile->level_ > 0) {
        double v = tex_half_size_;
        // A parent's texture spreads over twice the edge, so half as many texels fall on this
        // tile. With u = 80 and a half size of 256 the loop passes 256 and 128 and stops at 64,
        // two levels up. It ends at the root at the latest.
        while (u < v) {
            tile = tile->parent();
            v /= 2;
            if (tile->level_ < 1) break;
        }
    }
    for (TzxTile* t = tile; t; t = t->parent()) {
        if (!t->texture_) {
            std::string name;
            // Without a valid path the name is left empty, and the texture then counts as missing
            // without a file being tried.
            if (!Tzx::formatTexPath(tex_path_, t->level_, t->row_, t->col_, name)) name.clear();
            t->texture_ = new TzxTexture(name);
        }
        TzxTexture& tex = *t->texture_;
        tex.checkEvicted();
        // A request already queued is pushed through first. The state is read again below, and the
        // file is loaded here if that did not bring it to LOADED.
        if (tex.state_ == TzxTexture::REQUESTED && data_reader_) data_reader_->forceTextureRequest(t);
        if (tex.state_ != TzxTexture::LOADED) {
            KbxRef<NyxImage> image = tex.file_.empty() ? KbxRef<NyxImage>() : TzxTerrainReader::loadTextureData(tex.file_);
            if (image)
                TzxTerrainReader::uploadTexture(tex, *image, textureManager());
            else
                tex.state_ = TzxTexture::MISSING;
        }
        // The first texture that is there ends the climb; a missing one sends the search on to the
        // parent, whose texture covers the same ground more coarsely.
        if (tex.state_ != TzxTexture::MISSING) break;
    }
    unlockReader();
}
