/*
 * Queues a terrain's tile, texture and tree requests, and does the file reading and GL upload
 * behind them. A request's process() calls back into loadTileData, loadTextureData, or
 * loadForestData followed by buildTrees, which fill the tile or an image. Texture pixels reach GL
 * separately: finishTexRequest passes the image to uploadTexture, which needs a current GL
 * context. The TIN file must be open before tile data can load, and the forest steps do nothing
 * until a forest generator is set.
 */
#include "requests/TzxTerrainReader.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <GL/gl.h>
#include <GL/glext.h>

#include <map>

#include "KbxLogger.h"
#include "KbxThread.h"
#include "KbxUtil.h"
#include "NyxGL.h"
#include "NyxImageIO.h"
#include "NyxPBuffer.h"
#include "NyxTexture2D.h"
#include "TzxTerrain.h"
#include "forest/TzxForestGen.h"
#include "forest/TzxTreeTile.h"
#include "requests/TzxTileDataRequest.h"
#include "requests/TzxTreeDataRequest.h"
#include "requests/TzxTreeElevRequest.h"
#include "tiles/TzxTexture.h"
#include "tiles/TzxTile.h"
#include "tiles/TzxTinTile.h"

TzxTerrainReader::TzxTerrainReader(TzxTerrain* terrain) : terrain_(terrain) {}

TzxTerrainReader::~TzxTerrainReader() = default;

// The access checks run only after a failed open and serve the message alone; the index is tested
// first, so at most one missing file is named.
bool TzxTerrainReader::openTinFile(std::string const& base) {
    if (tin_.open(base, terrain_->nlat_, terrain_->nlon_)) return true;
    // Name the file that is missing; an index that does not fit is logged by its reader.
    std::string const idx = base + ".idx", tin = base + ".tin";
    if (::access(idx.c_str(), R_OK) != 0)
        std::fprintf(stderr, "couldn't find index file: %s\n", idx.c_str());
    else if (::access(tin.c_str(), R_OK) != 0)
        std::fprintf(stderr, "couldn't find TIN file: %s\n", tin.c_str());
    return false;
}

void TzxTerrainReader::addRequest(TzxTinTile* tile, int level) {
    addRequest(KbxRef<TzxDataRequest>(new TzxTileDataRequest(tile, level)));
}

void TzxTerrainReader::addTexRequest(TzxTile* tile) { addRequest(KbxRef<TzxDataRequest>(new TzxTexDataRequest(tile))); }

void TzxTerrainReader::addTreeRequest(TzxTinTile* tile) {
    addRequest(KbxRef<TzxDataRequest>(new TzxTreeDataRequest(tile)));
}

void TzxTerrainReader::addTreeElevRequest(TzxTreeElevRequest* request) { addRequest(KbxRef<TzxDataRequest>(request)); }

namespace {

// The cast is valid for texture requests only, so this matcher must be passed together with the
// TEXTURE type.
TzxDataReader::Match texOf(TzxTile const* tile) {
    return [tile](TzxDataRequest const& r) { return static_cast<TzxTexDataRequest const&>(r).tile_ == tile; };
}

}  // namespace

void TzxTerrainReader::cancelTexRequest(TzxTile* tile) {
    removeRequest(TzxDataRequest::TEXTURE, texOf(tile), nullptr, true);
}

// Hands the removed request to the caller, with whatever image it holds; the result is null when
// the tile has none queued.
KbxRef<TzxTexDataRequest> TzxTerrainReader::takeTexRequest(TzxTile* tile) {
    KbxRef<TzxDataRequest> r = removeRequest(TzxDataRequest::TEXTURE, texOf(tile));
    return KbxRef<TzxTexDataRequest>(static_cast<TzxTexDataRequest*>(r.get()));
}

// Returns the removed request's level through level, which is left untouched when nothing was
// queued. The tile becomes idle either way: load state 0 if it still has no level loaded,
// otherwise 2.
bool TzxTerrainReader::deleteTileRequest(TzxTinTile* tile, int& level) {
    Where where = NOWHERE;
    KbxRef<TzxDataRequest> r = removeRequest(
        TzxDataRequest::TILE,
        [tile](TzxDataRequest const& q) { return static_cast<TzxTileDataRequest const&>(q).tile_ == tile; }, &where);
    if (!r) return false;
    auto* request = static_cast<TzxTileDataRequest*>(r.get());
    // Its data is in the tile already: finish what the frame would have done.
    if (where == FINISHED) request->apply();
    // Read after apply(), because process() may have lowered level_ to what the record really
    // holds.
    level = request->level_;
    tile->load_state_ = tile->loaded_level_ < 0 ? 0 : 2;
    return true;
}

// Returns the bytes the levels added, 0 when only the head was wanted or the record has no levels,
// and -1 on failure.
int TzxTerrainReader::loadTileData(TzxTinTile* tile, int level) {
    int bytes = 0;
    // The record head first: it tells how many levels there are.
    if (!tin_.loadTile(*tile, -1, bytes)) return -1;
    // Clamped to the last level present: asking for level 5 of a record with 3 levels loads level
    // 2, and -1 stays -1.
    level = std::min(level, static_cast<int>(tile->levels_.size()) - 1);
    if (level < 0) return 0;
    return tin_.loadTile(*tile, level, bytes) ? bytes : -1;
}

namespace {

// A forest map of the tile: "<forest dir>/trees<row><col>.<ext>"; null when
// missing or when the name would not fit the 256 characters it is built in.
FILE* openForestMap(std::string const& dir, int row, int col, char const* ext) {
    char name[256];
    // Row 3, column 12 and "map" give "trees003012.map". snprintf returns the length it needed, so
    // 256 or more means the name was cut.
    int const n = std::snprintf(name, sizeof name, "%s/trees%03d%03d.%s", dir.c_str(), row, col, ext);
    if (n < 0 || n >= static_cast<int>(sizeof name)) {
        Kbx::logError() << "TzxDataReader::loadForestData() failed - forest path too long: " << dir << Kbx::endl;
        return nullptr;
    }
    return std::fopen(name, "rb");
}

}  // namespace

// Fills tree_tiles_ from two optional files: the polygon map creates sub-tiles, then the raster
// map adds to those or creates the ones still lacking. Missing or damaged files are not a failure;
// what was read before the damage is kept and the result is true.
bool TzxTerrainReader::loadForestData(TzxTinTile* tile) {
    tile->tree_tiles_.clear();
    if (!forest_gen_) return true;
    int const rows = forest_gen_->tile_rows_, cols = forest_gen_->tile_cols_;
    if (rows <= 0 || cols <= 0) return true;
    double const lat0 = tile->latS(), lon0 = tile->lonW();
    // Height and width of one sub-tile: a tile 1 degree high with 4 rows gives 0.25, so row 2
    // starts half a degree north of lat0.
    double const h = (tile->latN() - lat0) / rows, w = (tile->lonE() - lon0) / cols;
    auto make = [&](int r, int c) {
        return KbxRef<TzxTreeTile>(
            new TzxTreeTile(forest_gen_, tile, lat0 + r * h, lon0 + c * w, lat0 + r * h + h, lon0 + c * w + w));
    };
    // A sub-tile outside the division would place trees off the tile.
    auto inRange = [&](int r, int c) { return r < rows && c < cols; };
    // Plain pointers suffice here because tree_tiles_ holds a reference to every sub-tile entered.
    std::map<int, TzxTreeTile*> by_key;
    if (FILE* f = openForestMap(forest_gen_->forest_dir_, tile->row_, tile->col_, "pmap")) {
        std::uint16_t r = 0, c = 0;
        while (Kbx::freadLE(&r, 2, 1, f) == 1 && Kbx::freadLE(&c, 2, 1, f) == 1) {
            // A record outside the division is still read into a temporary sub-tile, since only
            // reading it moves the file on to the next record.
            KbxRef<TzxTreeTile> tt = make(r, c);
            bool const whole = tt->loadPolyMap(f);
            bool const keep = whole || !tt->polys_.empty();
            if (keep && inRange(r, c)) {
                tile->tree_tiles_.push_back(tt);
                // The key is unique only while c < cols, which inRange has checked: with 4
                // columns, row 2 and column 3 give 11.
                by_key[r * cols + c] = tt.get();
            }
            // A record cut short leaves the file at no record start.
            if (!whole) {
                Kbx::logError() << "TzxDataReader::loadForestData() - polygon map of tile " << tile->row_ << ", "
                                << tile->col_ << " cut short" << Kbx::endl;
                break;
            }
        }
        std::fclose(f);
    }
    FILE* f = openForestMap(forest_gen_->forest_dir_, tile->row_, tile->col_, "map");
    if (!f) return true;
    std::uint16_t r = 0, c = 0;
    // Running out of data at the row number is the normal end of the file; running out at the
    // column number means a broken record.
    while (Kbx::freadLE(&r, 2, 1, f) == 1) {
        if (Kbx::freadLE(&c, 2, 1, f) != 1) {
            Kbx::logError() << "TzxDataReader::loadForestData() failed - missing st_col!" << Kbx::endl;
            break;
        }
        auto const known = inRange(r, c) ? by_key.find(r * cols + c) : by_key.end();
        if (known != by_key.end()) {
            // A negative result leaves the file at no known record start, so reading stops; the
            // sub-tile keeps its polygons.
            if (known->second->readRasterMap(f) < 0) break;
            continue;
        }
        KbxRef<TzxTreeTile> tt = make(r, c);
        int const got = tt->readRasterMap(f);
        if (got < 0) break;
        // A raster without trees (got is 0) adds no sub-tile, but reading goes on with the next
        // record.
        if (got > 0 && inRange(r, c)) tile->tree_tiles_.push_back(tt);
    }
    std::fclose(f);
    return true;
}

// Needs the sub-tiles from loadForestData. It yields after each one so that a tile with many does
// not hold up other threads.
bool TzxTerrainReader::buildTrees(TzxTinTile* tile) {
    for (KbxRef<TzxTreeTile> const& tt : tile->tree_tiles_) {
        tt->buildTrees(tile);
        KbxThread::yield();
    }
    return true;
}

// Uses no reader state, so a texture request can call it without a reader. Null means no image
// reader was found or the load failed.
KbxRef<NyxImage> TzxTerrainReader::loadTextureData(std::string const& name) {
    KbxRef<NyxImageIO> io(NyxImageIO::create(name.c_str(), nullptr));
    KbxRef<NyxImage> image(new NyxImage);
    if (!io || !io->load(*image)) return {};
    return image;
}

namespace {

// A tile texture counts the levels the GL generates against its manager too.
class TileTexture : public NyxTexture2D {
public:
    using NyxTexture2D::NyxTexture2D;
    void addBytes(int bytes) { countBytes(bytes, false); }
};

}  // namespace

// Returns the new GL name, or 0 with the texture marked MISSING when there are no pixels or GL has
// no matching format. The caller's 2D texture binding is put back afterwards.
std::uint32_t TzxTerrainReader::uploadTexture(TzxTexture& texture, NyxImage const& image,
                                              NyxTextureManager* manager) {
    unsigned long internal_format = 0, pixel_format = 0, pixel_type = 0;
    // A cut stream leaves no pixels: never send a buffer that was not filled.
    if (!image.hasPixels() || !NyxTexture::getGLFormat(image.format(), internal_format, pixel_format, pixel_type)) {
        texture.state_ = TzxTexture::MISSING;
        return 0;
    }
    KbxRef<TileTexture> tex(new TileTexture(manager, image.format()));
    tex->pinned_ = texture.resident_;
    tex->reload_pending_ = false;  // no file of its own: the upload below is all it has
    tex->target_ = GL_TEXTURE_2D;
    tex->wrap_s_ = tex->wrap_t_ = GL_CLAMP_TO_EDGE;
    tex->mag_filter_ = GL_LINEAR;
    // A mipmap filter on a texture with only its base level would leave it incomplete for GL, so
    // it is chosen only when mipmaps are in use.
    tex->min_filter_ = use_mipmaps_ ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR;
    tex->anisotropy_ = NyxGL::getAnisotropicFilter();
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    tex->applyTexParameters();
    if (!use_mipmaps_ && NyxImage::isDXT(image.format()) && image.numMipmaps() > 1) {
        // Unfiltered levels would only cost card memory.
        unsigned char const* level0 = image.getData(0);
        // Copies the base level into an image of its own, so the upload sees a single level.
        NyxImage const one(std::vector<unsigned char>(level0, level0 + image.levelSize(0)), image.width(),
                           image.height(), image.format());
        tex->applyTexImage2D(GL_TEXTURE_2D, one, NyxImage::UNDEF);
    } else {
        tex->applyTexImage2D(GL_TEXTURE_2D, image, NyxImage::UNDEF);
    }
    glBindTexture(GL_TEXTURE_2D, GLuint(bound));
    // Levels the GL generates count a third more.
    if (use_mipmaps_ && NyxGL::hasGenerateMipmaps() && image.numMipmaps() == 1) tex->addBytes(int(tex->bytes_ * 0.33));
    tex->gl_name_ = name;
    texture.texture_ = tex.get();
    texture.state_ = TzxTexture::LOADED;
    return name;
}

// Acts only while the texture is still waiting, so a texture dropped or settled in the meantime is
// not overwritten.
void TzxTerrainReader::finishTexRequest(TzxTexDataRequest& request, NyxTextureManager* manager) {
    TzxTexture* texture = request.tile_->texture_.get();
    if (!texture || texture->state_ != TzxTexture::REQUESTED) return;
    if (request.image_)
        uploadTexture(*texture, *request.image_, manager);
    else
        texture->state_ = TzxTexture::MISSING;
}

// Finishes the request here instead of leaving it to the frame; false when the tile had no texture
// request.
bool TzxTerrainReader::forceTextureRequest(TzxTile* tile) {
    KbxRef<TzxDataRequest> r = forceRequest(TzxDataRequest::TEXTURE, texOf(tile));
    if (!r) return false;
    finishTexRequest(static_cast<TzxTexDataRequest&>(*r), terrain_->textureManager());
    return true;
}

// Detaching comes first because tile requests read through tin_.
void TzxTerrainReader::close() {
    detach();
    tin_.close();
}
