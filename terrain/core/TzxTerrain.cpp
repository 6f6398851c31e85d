#include "TzxTerrain.h"

#include "KbxLogger.h"
#include "NyxScene.h"
#include "TzxDataReaderThread.h"
#include "TzxGeo.h"
#include "TzxQuadTile.h"
#include "TzxTerrainReader.h"
#include "TzxTinTile.h"
#include "TzxTools.h"

TzxTerrain::TzxTerrain(NyxScene* scene) : scene_(scene) {}

TzxTerrain::~TzxTerrain() {
    stopReader();
    closing_ = true;
    if (auto* root = dynamic_cast<TzxQuadTile*>(root_tile_.get())) root->releaseChildren();
    root_tile_ = nullptr;
}

bool TzxTerrain::initGrid(Tzx::HeaderInfo const& h, std::vector<Tzx::GridPoint> const& points, bool has_tin) {
    if (!Tzx::checkGridHeader(h)) return false;
    std::size_t const count = std::size_t(h.nlat + 1) * (h.nlon + 1);
    if (points.size() != count) {
        Kbx::logError() << "TzxTerrain: " << points.size() << " grid points for " << count << Kbx::endl;
        return false;
    }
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
    rows_ = nlat_ + 1;
    cols_ = nlon_ + 1;
    lat_max_ = nlat_ * dlat_ + lat_min_;
    lon_max_ = nlon_ * dlon_ + lon_min_;
    half_spacing_ = dlat_ / Tzx::meters_to_deg * 0.5;
    origin_ = TzxTools::geoToXYZ((lat_min_ + lat_max_) / 2, (lon_min_ + lon_max_) / 2, 0.0);
    vertices_.assign(count, TzxVertex());
    for (std::size_t i = 0; i < count; ++i) {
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
    root_tile_ = new TzxQuadTile(this, nullptr, 4);
    return true;
}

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
    if (!tile) return;
    if (tile->texture_ && tile->texture_->state_ == TzxTexture::REQUESTED)
        tile->texture_->state_ = TzxTexture::NOT_LOADED;
    if (auto* tin = dynamic_cast<TzxTinTile*>(tile)) {
        if (tin->load_state_ == 1) tin->load_state_ = tin->loaded_level_ < 0 ? 0 : 2;
    } else if (auto* quad = dynamic_cast<TzxQuadTile*>(tile)) {
        for (KbxRef<TzxTile> const& c : quad->children_) forgetRequests(c.get());
    }
}

}  // namespace

void TzxTerrain::stopReader() {
    if (!data_reader_) return;
    if (reader_ == data_reader_.get()) reader_ = nullptr;
    data_reader_->close();
    reader_thread_ = nullptr;
    data_reader_ = nullptr;
    forgetRequests(root_tile_.get());
}

TzxTinTile* TzxTerrain::tinTile(int row, int col) const {
    if (row < 0 || col < 0 || row >= nlat_ || col >= nlon_) return nullptr;
    std::size_t const i = std::size_t(row) * nlon_ + col;
    return i < tin_grid_.size() ? tin_grid_[i] : nullptr;
}

int TzxTerrain::frameNumber() const { return scene_ ? scene_->frame_ : 0; }
