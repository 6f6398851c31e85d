/*
 * Joins several terrain data sets into one render group and one ground surface. Terrains opened
 * from files are attached to one shared reader thread, then take over the group's detail settings
 * and shadow objects and widen its limits. A query for a point goes to the first terrain in
 * insertion order whose area holds it, while a ray is tested against every terrain and the nearest
 * hit wins. A caller's search record can move between terrains, so a tile cached from another one
 * is dropped before the record is used. Prefetching loads tiles outwards from a point until the
 * radius or the memory budget is reached.
 */
#include "TzxTerrainGroup.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "KbxLogger.h"
#include "KbxMutex.h"
#include "NyxNoiseTexture2D.h"
#include "NyxProgram.h"
#include "NyxScene.h"
#include "NyxShader.h"
#include "TzxDataReaderThread.h"
#include "TzxGeo.h"
#include "TzxProgressCallback.h"
#include "TzxSceneryBlocks.h"
#include "TzxSearchTriangle.h"
#include "TzxTerrain.h"
#include "objects/TzxShadowObject.h"
#include "tiles/TzxTinTile.h"

namespace {

// The shader's text, compiled at its first use with a GL context; null when
// the file does not read or is no shader file (NyxShader's rule).
KbxRef<NyxShader> shaderFromFile(std::string const& path, std::uint32_t type) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return nullptr;
    std::uintmax_t const size = std::filesystem::file_size(path, ec);
    // The size sets the buffer allocated below, so an empty file or one above the limit is refused
    // before any memory is taken for it. A file of exactly max_file_size still passes.
    if (ec || size == 0 || size > static_cast<std::uintmax_t>(NyxShader::max_file_size)) return nullptr;
    std::string text(static_cast<size_t>(size), '\0');
    std::ifstream in(path, std::ios::binary);
    // A file cut while it is read has lost its end: no shader.
    if (!in.read(text.data(), static_cast<std::streamsize>(text.size()))) return nullptr;
    KbxRef<NyxShader> shader(new NyxShader);
    shader->source_ = text;
    shader->type_ = type;
    shader->filename_ = path;
    shader->dirty_ = true;
    return shader;
}

// Only one of i and f is used, chosen by is_int; the other is ignored. The value and changed_ must
// be set before push_back, which is handed the finished local u.
void addUniform(NyxProgram& program, char const* name, int i, float f, bool is_int) {
    NyxUniform u(&program, name);
    if (is_int) {
        u.initi(1);
        u.ivalues_[0] = i;
    } else {
        u.initf(1);
        u.fvalues_[0] = f;
    }
    u.changed_ = true;
    program.uniforms_.push_back(u);
}

}  // namespace

TzxTerrainGroup::TzxTerrainGroup(NyxScene* scene) : NyxGroup(scene), reader_thread_(new TzxDataReaderThread) {
    name_ = "(TerrainGroup)";
}

// The exit flag and the join come before the terrain references are dropped, so the shared thread
// is no longer working on requests that point into their tiles.
TzxTerrainGroup::~TzxTerrainGroup() {
    if (reader_thread_) {
        reader_thread_->setExitFlag();
        reader_thread_->join();
    }
    terrains_.clear();
    reader_thread_ = nullptr;
}

// Returns true on every path: noise is optional, and a shader that cannot be read costs only a
// warning. In that case noise_program_ is not set here, although the noise texture and its state
// have already been made.
bool TzxTerrainGroup::initialize() {
    if (!Tzx::use_terrain_noise || !Nyx::use_shaders) return true;
    NyxTextureManager* manager = scene_ ? &scene_->texture_manager_ : nullptr;
    noise_texture_ = new NyxNoiseTexture2D(manager, 1024, NyxImage::RGBA_32);
    noise_texture_->makeNoise(1, 4, 0.5, 0);
    noise_texture_->makeNoise(1, 8, 0.25, 1);
    noise_texture_->makeNoise(1, 16, 0.125, 2);
    noise_texture_->makeNoise(1, 32, 0.625, 3);
    noise_texture_->setWrap(GL_REPEAT, GL_REPEAT);
    noise_state_.setTexture(noise_texture_.get(), 1);
    noise_state_.enableTexture(GL_TEXTURE_2D, 1);

    KbxRef<NyxShader> vertex = shaderFromFile(Tzx::shader_dir + "/noise_vertex.glsl", GL_VERTEX_SHADER);
    if (!vertex) {
        Kbx::logWarning() << "Couldn't open tile noise vertex shader!" << Kbx::endl;
        return true;
    }
    KbxRef<NyxShader> fragment = shaderFromFile(Tzx::shader_dir + "/noise_fragment.glsl", GL_FRAGMENT_SHADER);
    if (!fragment) {
        Kbx::logWarning() << "Couldn't open tile noise fragment shader!" << Kbx::endl;
        return true;
    }
    noise_program_ = new NyxProgram;
    noise_program_->addShader(vertex.get());
    noise_program_->addShader(fragment.get());
    addUniform(*noise_program_, "ColorTex", 0, 0.0f, true);
    // The value 1 matches the index under which noise_state_ holds the noise texture; changing one
    // means changing the other.
    addUniform(*noise_program_, "NoiseTex", 1, 0.0f, true);
    addUniform(*noise_program_, "TileRadius", 0, 2000.0f, false);
    return true;
}

bool TzxTerrainGroup::addTerrainFile(std::string const& base, int block_lat, int block_lon, int block_number) {
    KbxRef<TzxTerrain> terrain(new TzxTerrain(scene_));
    Kbx::logDebug() << "Initialize " << base << Kbx::endl;
    // Passing the group's thread keeps the terrain from starting one of its own. On failure the
    // terrain has not been added yet, so the group stays as it was.
    if (!terrain->initialize(base, reader_thread_.get())) return false;
    addTerrain(terrain.get(), block_lat, block_lon, block_number);
    return true;
}

void TzxTerrainGroup::addTerrain(TzxTerrain* terrain, int block_lat, int block_lon, int block_number) {
    if (!terrain) return;
    for (KbxRef<TzxTerrain> const& t : terrains_) {
        if (t->block_lat_ != block_lat || t->block_lon_ != block_lon) continue;
        if (t->block_number_ > block_number) return;
        break;
    }
    // The settings are copied once, here. Changing the group's fields afterwards does not by
    // itself reach terrains already added.
    terrain->pix_scale_ = pix_scale_;
    terrain->tex_scale_ = tex_scale_;
    terrain->do_refine_ = do_refine_;
    terrain->do_shadows_ = do_shadows_;
    terrain->block_lat_ = block_lat;
    terrain->block_lon_ = block_lon;
    terrain->block_number_ = block_number;
    for (KbxRef<TzxShadowObject> const& so : shadow_objects_) terrain->shadow_objects_.push_back(so);
    terrains_.emplace_back(terrain);
    addChild(terrain);
    // Must follow the insertion into terrains_, since the limits are worked out from that list.
    calcLimits();
    terrain->group_ = this;
}

int TzxTerrainGroup::addScenery(std::string const& dir) {
    std::size_t const before = terrains_.size();
    bool any = false;
    for (Tzx::SceneryBlock const& b : Tzx::findSceneryBlocks(dir)) {
        Kbx::logDebug() << "Add terrain " << b.base << Kbx::endl;
        if (addTerrainFile(b.base, b.lat, b.lon, b.number)) any = true;
    }
    // Only when no block could be opened, or none was found, is the directory tried as a single
    // data set named "terrain", placed as block 0, 0 with number 0.
    if (!any && !addTerrainFile(dir + "/terrain", 0, 0, 0)) {
        Kbx::logError() << "Couldn't open any of the terrains in " << dir << Kbx::endl;
        return 0;
    }
    // Counts the growth of the list rather than successful opens, because addTerrain may turn away
    // a terrain that opened correctly.
    return static_cast<int>(terrains_.size() - before);
}

void TzxTerrainGroup::calcLimits() {
    // The starting values lie outside any latitude or longitude, so the first terrain replaces all
    // four. With no terrains the minimum stays above the maximum, which describes an empty area.
    lat_min_ = lon_min_ = 999.0;
    lat_max_ = lon_max_ = -999.0;
    for (KbxRef<TzxTerrain> const& t : terrains_) {
        lat_min_ = std::min(lat_min_, t->lat_min_);
        lon_min_ = std::min(lon_min_, t->lon_min_);
        lat_max_ = std::max(lat_max_, t->lat_max_);
        lon_max_ = std::max(lon_max_, t->lon_max_);
    }
}

// Terrain edges are inclusive, so a point on a shared border belongs to whichever terrain was
// added first.
TzxTerrain* TzxTerrainGroup::getTerrain(double lat, double lon) const {
    for (KbxRef<TzxTerrain> const& t : terrains_)
        if (t->contains(lat, lon)) return t.get();
    return nullptr;
}

namespace {

// A tile cached by an earlier answer from another terrain would answer for a
// point the first terrain holding it should answer.
void dropForeignTile(TzxSearchTriangle& tri, TzxTerrain const* terrain) {
    auto const* tile = dynamic_cast<TzxTile const*>(tri.tile_.get());
    // A cached tile that is not a TzxTile at all also counts as foreign; an empty record is left
    // alone.
    if (tri.tile_ && (!tile || tile->terrain_ != terrain)) tri.releaseTile();
}

}  // namespace

// Outside every terrain the result is false and tri is left untouched, including any tile it has
// cached.
bool TzxTerrainGroup::findTriangle(double lat, double lon, TzxSearchTriangle& tri) const {
    TzxTerrain* terrain = getTerrain(lat, lon);
    if (!terrain) return false;
    dropForeignTile(tri, terrain);
    return terrain->findTriangle(lat, lon, tri);
}

double TzxTerrainGroup::calcElevation(double lat, double lon, double resolution) const {
    TzxTerrain* terrain = getTerrain(lat, lon);
    return terrain ? terrain->calcElevation(lat, lon, resolution) : no_data;
}

double TzxTerrainGroup::calcElevationGuaranteed(double lat, double lon, TzxSearchTriangle& tri) const {
    TzxTerrain* terrain = getTerrain(lat, lon);
    if (!terrain) return no_data;
    dropForeignTile(tri, terrain);
    return terrain->calcElevationGuaranteed(lat, lon, tri);
}

double TzxTerrainGroup::calcElevationBeside(double lat, double lon, TzxSearchTriangle& tri, KbxMutex& mutex,
                                            std::function<void(bool)> const& then) const {
    // The lock is taken before the terrain is chosen and lasts until return.
    // calcElevationLettingGo expects the mutex held exactly once, which is why it is called here
    // instead of the terrain's own calcElevationBeside.
    KbxMutex::Behind lock(mutex);
    bool loaded = false;
    double elevation = no_data;
    if (TzxTerrain* terrain = getTerrain(lat, lon)) {
        dropForeignTile(tri, terrain);
        elevation = terrain->calcElevationLettingGo(lat, lon, tri, mutex, loaded);
    }
    // Runs with the mutex still held, and also when no terrain holds the point; loaded is then
    // false and the elevation is no_data.
    then(loaded);
    return elevation;
}

bool TzxTerrainGroup::intersectRay(AmxPoint3d const& origin, AmxVector3d const& dir, double max_dist,
                                   AmxPoint3d& hit) const {
    bool found = false;
    double best = max_dist;
    for (KbxRef<TzxTerrain> const& t : terrains_) {
        AmxPoint3d p;
        // Passing best as the range shortens the search after each hit: with max_dist 10000 and a
        // first hit at 4000, the next terrain is searched only to 4000. On equal distances the
        // earlier terrain keeps the hit.
        if (!t->intersectRay(origin, dir, best, p)) continue;
        double const d = (p - origin).length();
        if (found && d >= best) continue;
        best = d;
        hit = p;
        found = true;
    }
    return found;
}

// The counter is static and shared by all terrains, so it also includes any that are outside this
// group.
std::int64_t TzxTerrainGroup::loadedBytes() const { return TzxTerrain::memsize_; }

TzxTile* TzxTerrainGroup::findExistingTile(double lat, double lon, double resolution) {
    TzxTerrain* terrain = getTerrain(lat, lon);
    return terrain ? terrain->findExistingTile(lat, lon, resolution) : nullptr;
}

TzxTinTile* TzxTerrainGroup::prefetchTile(double lat, double lon, int r) {
    TzxTerrain* terrain = getTerrain(lat, lon);
    return terrain ? terrain->prefetchTile(lat, lon, r) : nullptr;
}

TzxTinTile* TzxTerrainGroup::prefetchTile(double lat, double lon, double tolerance, int r) {
    TzxTerrain* terrain = getTerrain(lat, lon);
    return terrain ? terrain->prefetchTile(lat, lon, tolerance, r) : nullptr;
}

std::int64_t TzxTerrainGroup::textureBytes() const {
    return scene_ ? scene_->texture_manager_.getUsedBytes() : 0;
}

// Reports whichever budget is fuller: 15 of 30 MB of tiles and 8 of 10 MB of textures give 0.8.
// The result is not clamped and can exceed 1.
float TzxTerrainGroup::progress(std::int64_t mem_limit, std::int64_t tex_mem_limit) const {
    // A budget of nothing is full from the start.
    auto share = [](std::int64_t used, std::int64_t limit) {
        return limit > 0 ? static_cast<float>(used) / static_cast<float>(limit) : 1.0f;
    };
    return std::max(share(TzxTerrain::memsize_, mem_limit), share(textureBytes(), tex_mem_limit));
}

TzxTinTile* TzxTerrainGroup::prefetchArea(double lat, double lon, std::int64_t mem_limit, std::int64_t tex_mem_limit,
                                          double radius, NyxCamera const& camera, TzxProgressCallback* callback) {
    if (callback) callback->update(0.0f);
    if (terrains_.empty()) return nullptr;

    TzxTerrain* centre = nullptr;
    TzxTinTile* tile = nullptr;
    for (KbxRef<TzxTerrain> const& t : terrains_) {
        if (!t->contains(lat, lon) || !t->root_tile_) continue;
        // Unlike getTerrain, this goes on to the next terrain when one holds the point but has no
        // TIN tile there.
        if ((tile = dynamic_cast<TzxTinTile*>(t->root_tile_->findTile(lat, lon)))) {
            centre = t.get();
            break;
        }
    }
    if (!tile) return nullptr;
    // The centre tile is loaded with all its levels whatever mem_limit says; the tiles around it
    // are loaded only to the tolerance that suits their distance.
    if (!TzxTerrain::isComplete(tile)) centre->prefetchTile(tile);
    if (textureBytes() < tex_mem_limit) centre->prefetchTexture(tile, lat, lon, camera);
    if (callback) callback->update(progress(mem_limit, tex_mem_limit));

    double const cell = centre->dlat_ / Tzx::meters_to_deg;
    // A radius of 5000 m with 1000 m cells gives 6, so the loop below runs rings 1 to 5.
    double wanted = cell > 0.0 ? radius / cell + 1.0 : 1.0;
    if (!(wanted >= 1.0)) wanted = 1.0;  // a negative radius or none at all: the centre alone
    // The cap at the longer grid side is applied while the value is still a double, so a huge
    // radius cannot overflow the conversion to int.
    int const max_tiles = static_cast<int>(std::min(wanted, double(std::max(centre->nlat_, centre->nlon_))));
    Kbx::logDebug() << "tile size = " << cell << "m, max_tiles = " << max_tiles << Kbx::endl;

    double const dlat = centre->dlat_, dlon = centre->dlon_;
    for (int i = 1; i < max_tiles; ++i) {
        for (int j = -i; j <= i; ++j) {
            for (int k = -i; k <= i; ++k) {
                // Keeps only the border of the square, as its inside was covered by smaller rings:
                // for i = 2, 16 of the 25 cells remain. Going outwards this way spends the budget
                // on the nearest tiles first.
                if (std::abs(j) != i && std::abs(k) != i) continue;
                double const plat = lat + j * dlat, plon = lon + k * dlon;
                for (KbxRef<TzxTerrain> const& t : terrains_) {
                    if (!t->contains(plat, plon) || !t->root_tile_) continue;
                    auto* ring = dynamic_cast<TzxTinTile*>(t->root_tile_->findTile(plat, plon));
                    if (!ring) continue;
                    // Distance is measured from the centre (lat, lon), not from the cell's own
                    // point, so detail falls off with each ring.
                    if (!TzxTerrain::isComplete(ring)) t->prefetchTile(ring, lat, lon, camera);
                    if (textureBytes() < tex_mem_limit) t->prefetchTexture(ring, lat, lon, camera);
                    break;
                }
                if (callback) callback->update(progress(mem_limit, tex_mem_limit));
                // Checked after each cell, so the last load may overshoot the limit. A full
                // texture budget only skips further textures; it does not end the prefetch.
                if (TzxTerrain::memsize_ >= mem_limit) return tile;
            }
        }
    }
    std::fprintf(stderr, "Prefetch area done, mem = %lld\n", static_cast<long long>(TzxTerrain::memsize_));
    return tile;
}

void TzxTerrainGroup::drawMap2D(double lat_min, double lon_min, double lat_max, double lon_max, int width,
                                int height) {
    for (KbxRef<TzxTerrain> const& t : terrains_) t->drawMap2D(lat_min, lon_min, lat_max, lon_max, width, height);
}

void TzxTerrainGroup::clearTextures() {
    for (KbxRef<TzxTerrain> const& t : terrains_) t->clearTextures();
}

int TzxTerrainGroup::getInputQueueSize() const {
    int n = 0;
    for (KbxRef<TzxTerrain> const& t : terrains_) n += t->getInputQueueSize();
    return n;
}

int TzxTerrainGroup::getOutputQueueSize() const {
    int n = 0;
    for (KbxRef<TzxTerrain> const& t : terrains_) n += t->getOutputQueueSize();
    return n;
}

// Only asks the thread to stop and returns without waiting; the join is in the destructor.
void TzxTerrainGroup::stopReaderThread() {
    if (reader_thread_ && reader_thread_->isRunning()) reader_thread_->setExitFlag();
}
