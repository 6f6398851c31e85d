#include "requests/TzxTinFile.h"

#include <algorithm>

#include "KbxFileUtil.h"
#include "KbxLogger.h"
#include "TzxGridFile.h"
#include "TzxTerrain.h"
#include "tiles/TzxTinTile.h"

TzxTinFile::~TzxTinFile() { close(); }

void TzxTinFile::close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    offsets_.clear();
    sorted_.clear();
    size_ = 0;
}

bool TzxTinFile::open(std::string const& base, int nlat, int nlon) {
    close();
    FILE* idx = std::fopen((base + ".idx").c_str(), "rb");
    FILE* tin = std::fopen((base + ".tin").c_str(), "rb");
    bool ok = idx && tin;
    if (ok) {
        long const tin_size = Kbx::bytesLeft(tin);
        // readIndex uses the cell counts of a header alone.
        Tzx::HeaderInfo h;
        h.nlat = nlat;
        h.nlon = nlon;
        ok = tin_size >= 0 && Tzx::readIndex(idx, h, tin_size, offsets_);
        size_ = tin_size;
    }
    if (idx) std::fclose(idx);
    if (!ok) {
        if (tin) std::fclose(tin);
        offsets_.clear();
        return false;
    }
    file_ = tin;
    sorted_ = offsets_;
    std::sort(sorted_.begin(), sorted_.end());
    return true;
}

long TzxTinFile::recordSize(std::size_t cell) const {
    if (cell >= offsets_.size()) return 0;
    auto const next = std::upper_bound(sorted_.begin(), sorted_.end(), offsets_[cell]);
    long const end = next == sorted_.end() ? size_ : static_cast<long>(*next);
    return end - static_cast<long>(offsets_[cell]);
}

bool TzxTinFile::loadTile(TzxTinTile& tile, int level, int& bytes) {
    bytes = 0;
    if (!file_) return false;
    std::size_t const cell = std::size_t(tile.row_) * tile.terrain_->nlon_ + tile.col_;
    if (cell >= offsets_.size()) return false;
    if (tile.levels_.empty() && tile.level_errors_.empty() && !tile.broken()) {
        if (!tile.load(file_, static_cast<long>(offsets_[cell]), recordSize(cell))) return false;
    }
    if (level < 0) return !tile.broken();
    int const b = tile.loadLevel(file_, level);
    if (b < 0) return false;
    bytes = b;
    return true;
}

bool tzxOpenTerrainFiles(TzxTerrain& terrain, std::string const& base, TzxTinFile& tin) {
    FILE* grd = std::fopen((base + ".grd").c_str(), "rb");
    if (!grd) {
        Kbx::logError() << "couldn't open Grid file: " << base << ".grd" << Kbx::endl;
        return false;
    }
    Tzx::HeaderInfo h;
    std::vector<Tzx::GridPoint> points;
    bool const ok = h.read(grd) && Tzx::readGrid(grd, h, points);
    std::fclose(grd);
    if (!ok) return false;
    bool const has_tin = tin.open(base, h.nlat, h.nlon);
    return terrain.initGrid(h, points, has_tin);
}

TzxLocalReader::~TzxLocalReader() = default;

void TzxLocalReader::addRequest(TzxTinTile* tile, int level) { pending_.emplace_back(tile, level); }

void TzxLocalReader::addTexRequest(TzxTile* tile) {
    if (tile->texture_) tile->texture_->state_ = TzxTexture::MISSING;
}

int TzxLocalReader::serve() {
    auto queue = std::move(pending_);
    pending_.clear();
    for (auto& [ref, level] : queue) {
        auto* tile = static_cast<TzxTinTile*>(ref.get());
        int bytes = 0;
        if (file_.loadTile(*tile, level, bytes)) tile->takeReadLevels(level, bytes);
        tile->load_state_ = 2;
    }
    return static_cast<int>(queue.size());
}
